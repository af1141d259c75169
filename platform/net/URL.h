// Absolute URLs: parsing, components, query items, relative resolution and building.
//
// A URL is kept in its escaped (percent-encoded) form, exactly as it was given or built; accessors that say
// "decoded" undo the percent-encoding of one component. Scheme and host are lower-cased; nothing else is
// normalised. In particular a path is never rewritten: "%2E%2E" stays "%2E%2E" (it is an escaped text, not a
// dot segment), and paths built with `appendingPathComponent` are sent exactly as built. Only a *relative
// reference* resolved with `resolving` has its literal "." and ".." segments removed, as RFC 3986 says.
//
// Invalid input (no scheme, characters that may not appear in a URL, a broken "%" escape, a bad port, an
// unterminated IPv6 literal) gives an empty optional, never an exception.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace net {

struct QueryItem {
    std::string name;
    std::optional<std::string> value;  // nothing for "name" without "="
    friend bool operator==(const QueryItem&, const QueryItem&) = default;
};

class URL {
public:
    URL() = default;  // the empty URL: no scheme, absoluteString() ""
    bool empty() const { return scheme_.empty(); }

    // An absolute URL ("scheme:..."), or nothing.
    static std::optional<URL> parse(std::string_view text);
    // `reference` (absolute, or relative such as "a/b?c", "/x", "../y", "//host/p") resolved against `base`.
    static std::optional<URL> resolve(std::string_view reference, const URL& base);
    std::optional<URL> resolving(std::string_view reference) const { return resolve(reference, *this); }

    const std::string& scheme() const { return scheme_; }  // lower-case, e.g. "https"
    bool hasAuthority() const { return hasAuthority_; }
    const std::string& user() const { return user_; }  // escaped; empty when absent
    const std::optional<std::string>& password() const { return password_; }
    const std::string& host() const { return host_; }  // lower-case; IPv6 without brackets
    std::optional<int> port() const { return port_; }  // as written
    int effectivePort() const;                         // the port, or the scheme's default (-1: none)
    const std::string& path() const { return path_; }  // escaped, as given ("" or "/..." with authority)
    const std::optional<std::string>& query() const { return query_; }        // escaped, without "?"
    const std::optional<std::string>& fragment() const { return fragment_; }  // escaped, without "#"

    // Path segments without the leading "/" ("/a/b%20c/" gives "a", "b%20c", ""); "" or "/" gives none.
    std::vector<std::string> rawPathComponents() const;
    // The same, percent-decoded.
    std::vector<std::string> pathComponents() const;
    std::string lastPathComponent() const;  // decoded; "" when there is none
    // Items of the query split on "&" and "=", names and values decoded ("+" stays "+"). No query: none.
    std::vector<QueryItem> queryItems() const;

    // A copy with `rawComponent` (already escaped by the caller, used as is) added below the path:
    // "/a" + "b" -> "/a/b", "/a/" + "b" -> "/a/b", "" + "b" -> "/b". Query and fragment are kept.
    URL appendingPathComponent(std::string_view rawComponent) const;
    // A copy whose query is made of `items`, each name and value escaped for a query (nothing: no query).
    URL settingQueryItems(const std::vector<QueryItem>& items) const;
    URL settingQuery(std::optional<std::string> escapedQuery) const;
    URL removingFragment() const;

    std::string absoluteString() const;
    // The request target: path (or "/") and query, without the fragment.
    std::string pathAndQuery() const;
    // "host" or "host:port" as written in the URL (IPv6 in brackets).
    std::string hostAndPort() const;

    friend bool operator==(const URL& a, const URL& b) { return a.absoluteString() == b.absoluteString(); }

    // Percent-decoding of one component; a text with a broken escape is given back as it stands.
    static std::string percentDecode(std::string_view text);
    // Escapes every byte outside the unreserved characters and `keep` as "%XX" (upper-case hex).
    static std::string percentEncode(std::string_view text, std::string_view keep = {});

private:
    static bool parseInto(std::string_view text, URL& out, bool requireScheme);

    std::string scheme_;
    bool hasAuthority_ = false;
    std::string user_;
    std::optional<std::string> password_;
    std::string host_;
    std::optional<int> port_;
    std::string path_;
    std::optional<std::string> query_;
    std::optional<std::string> fragment_;
};

}  // namespace net
