/*
 * Splits URL text into escaped components, checks their characters, and puts them together again.
 * parseInto() does the checking for both parse(), which demands a scheme, and resolve(), which
 * also takes relative references and fills their gaps from the base. The components stay escaped
 * inside the object, and decoding happens only in the accessors that split a path or query, after
 * the split. The building methods change a copy and leave the original alone, without running the
 * parser's checks again.
 */
#include "net/URL.h"

#include <charconv>

#include "base/Text.h"

namespace net {

namespace {

// Plain ASCII ranges, because the <cctype> functions depend on the locale and are undefined for
// negative char values. Bytes above 127 match none of these tests, so unescaped UTF-8 is rejected.
bool isAlpha(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
bool isHex(char c) {
    return base::hexDigitValue(c) >= 0;
}
bool isUnreserved(char c) {
    return isAlpha(c) || isDigit(c) || c == '-' || c == '.' || c == '_' || c == '~';
}
bool isSubDelim(char c) {
    switch (c) {
        case '!':
        case '$':
        case '&':
        case '\'':
        case '(':
        case ')':
        case '*':
        case '+':
        case ',':
        case ';':
        case '=':
            return true;
        default:
            return false;
    }
}

// True when every character of `text` is unreserved, a sub-delimiter, one of `extra`, or a complete "%XX".
bool validComponent(std::string_view text, std::string_view extra) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '%') {
            // Both hex digits must lie inside the text: "%41" passes, while "%4" fails because i +
            // 2 is 2 and so is the size.
            if (i + 2 >= text.size() || !isHex(text[i + 1]) || !isHex(text[i + 2])) return false;
            i += 2;
        } else if (!isUnreserved(c) && !isSubDelim(c) && extra.find(c) == std::string_view::npos) {
            return false;
        }
    }
    return true;
}

// Changes ASCII letters only, so the result does not depend on the locale.
std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// RFC 3986, 5.2.4: removes literal "." and ".." segments (escaped dots are not dot segments).
std::string removeDotSegments(std::string_view input) {
    std::string out;
    while (!input.empty()) {
        if (input.starts_with("../")) {
            input.remove_prefix(3);
        } else if (input.starts_with("./")) {
            input.remove_prefix(2);
        } else if (input.starts_with("/./")) {
            input.remove_prefix(2);
        } else if (input == "/.") {
            input = "/";
        } else if (input.starts_with("/../") || input == "/..") {
            // Steps up one level by dropping the last segment from the output. For "/a/b/../c" the
            // output is "/a/b" when "/../c" is left; the input becomes "/c", the output "/a", and
            // the result "/a/c". With nothing left to drop the output stays empty, so "/../x"
            // gives "/x".
            input = input.size() == 3 ? std::string_view("/") : input.substr(3);
            auto slash = out.rfind('/');
            out.erase(slash == std::string::npos ? 0 : slash);
        } else if (input == "." || input == "..") {
            input = {};
        } else {
            // Moves one segment with its leading slash, up to but not including the next slash.
            // That slash must stay in the input, since the dot tests above look for it.
            std::size_t next = input.find('/', input[0] == '/' ? 1 : 0);
            if (next == std::string_view::npos) next = input.size();
            out.append(input.substr(0, next));
            input.remove_prefix(next);
        }
    }
    return out;
}

}  // namespace

// Fills `out` as it goes, so after a false return it may hold half a URL; both callers then
// discard it.
bool URL::parseInto(std::string_view text, URL& out, bool requireScheme) {
    // Scheme: ALPHA *( ALPHA / DIGIT / "+" / "-" / "." ) ":" before any "/", "?" or "#".
    std::size_t colon = text.find(':');
    std::size_t delimiter = text.find_first_of("/?#");
    // A colon after the first delimiter belongs to a later part: in "a/b:c" the slash is at 1 and
    // the colon at 3, so there is no scheme. With no delimiter at all, npos is larger than any
    // colon position.
    bool hasScheme = colon != std::string_view::npos && colon > 0 && colon < delimiter && isAlpha(text[0]);
    if (hasScheme) {
        for (std::size_t i = 1; i < colon; ++i) {
            char c = text[i];
            if (!isAlpha(c) && !isDigit(c) && c != '+' && c != '-' && c != '.') {
                hasScheme = false;
                break;
            }
        }
    }
    if (hasScheme) {
        out.scheme_ = lower(text.substr(0, colon));
        text.remove_prefix(colon + 1);
    } else if (requireScheme) {
        return false;
    }

    // The fragment is cut off before the query, because a fragment may itself contain "?": "a#b?c"
    // has the fragment "b?c" and no query.
    if (auto hash = text.find('#'); hash != std::string_view::npos) {
        std::string_view fragment = text.substr(hash + 1);
        if (!validComponent(fragment, ":@/?")) return false;
        out.fragment_ = std::string(fragment);
        text = text.substr(0, hash);
    }
    if (auto question = text.find('?'); question != std::string_view::npos) {
        std::string_view query = text.substr(question + 1);
        if (!validComponent(query, ":@/?")) return false;
        out.query_ = std::string(query);
        text = text.substr(0, question);
    }

    if (text.starts_with("//")) {
        text.remove_prefix(2);
        std::size_t end = text.find('/');
        if (end == std::string_view::npos) end = text.size();
        std::string_view authority = text.substr(0, end);
        text.remove_prefix(end);
        out.hasAuthority_ = true;

        // Splits at the last "@". An earlier one stays in the user information, where
        // validComponent() refuses it, so "a@b@host" is invalid instead of ambiguous.
        if (auto at = authority.rfind('@'); at != std::string_view::npos) {
            std::string_view userinfo = authority.substr(0, at);
            if (!validComponent(userinfo, ":")) return false;
            // The first colon ends the user name, and later ones belong to the password: "u:p:q"
            // gives "u" and "p:q".
            if (auto c = userinfo.find(':'); c != std::string_view::npos) {
                out.user_ = std::string(userinfo.substr(0, c));
                out.password_ = std::string(userinfo.substr(c + 1));
            } else {
                out.user_ = std::string(userinfo);
            }
            authority.remove_prefix(at + 1);
        }

        std::string_view portText;
        if (authority.starts_with("[")) {
            auto close = authority.find(']');
            if (close == std::string_view::npos) return false;
            std::string_view literal = authority.substr(1, close - 1);
            if (literal.empty()) return false;
            for (char c : literal)
                if (!isHex(c) && c != ':' && c != '.') return false;
            out.host_ = lower(literal);
            std::string_view after = authority.substr(close + 1);
            if (!after.empty()) {
                if (after[0] != ':') return false;
                portText = after.substr(1);
            }
        } else {
            // An IPv6 address without brackets does not get through: "::1" splits into the host
            // ":" and the port "1", and a host may not contain a colon.
            auto c = authority.rfind(':');
            std::string_view host = authority;
            if (c != std::string_view::npos) {
                host = authority.substr(0, c);
                portText = authority.substr(c + 1);
            }
            if (!validComponent(host, "")) return false;
            out.host_ = lower(host);
        }
        // An empty port, as in "host:", counts as no port.
        if (!portText.empty()) {
            int port = 0;
            auto [ptr, ec] = std::from_chars(portText.data(), portText.data() + portText.size(), port);
            // The whole text must be used up: "80x" stops early and "99999" is out of range, so
            // both fail.
            if (ec != std::errc() || ptr != portText.data() + portText.size() || port < 0 || port > 65535)
                return false;
            out.port_ = port;
        }
        if (out.host_.empty() && (out.scheme_ == "http" || out.scheme_ == "https")) return false;
    }

    if (!validComponent(text, ":@/")) return false;
    if (out.hasAuthority_ && !text.empty() && text[0] != '/') return false;
    out.path_ = std::string(text);
    return true;
}

std::optional<URL> URL::parse(std::string_view text) {
    URL url;
    if (!parseInto(text, url, true)) return std::nullopt;
    return url;
}

// Takes from the base whatever the reference leaves out, in the order scheme, authority, path,
// query. Once the reference supplies one of these, the later ones come from it too, even when
// absent there.
std::optional<URL> URL::resolve(std::string_view reference, const URL& base) {
    URL ref;
    if (!parseInto(reference, ref, false)) return std::nullopt;
    if (!ref.scheme_.empty()) return ref;  // absolute: taken as it stands

    URL target = base;
    // The base's fragment is never inherited, not even by an empty reference.
    target.fragment_ = ref.fragment_;
    if (ref.hasAuthority_) {
        target.hasAuthority_ = true;
        target.user_ = ref.user_;
        target.password_ = ref.password_;
        target.host_ = ref.host_;
        target.port_ = ref.port_;
        target.path_ = removeDotSegments(ref.path_);
        target.query_ = ref.query_;
        // parseInto() could not apply this rule to the reference, which had no scheme; the one
        // inherited from the base now decides.
        if (target.host_.empty() && (target.scheme_ == "http" || target.scheme_ == "https"))
            return std::nullopt;
        return target;
    }
    if (ref.path_.empty()) {
        // An empty but present query counts: "?" replaces the base's query with an empty one,
        // while "" or "#x" keeps it.
        if (ref.query_) target.query_ = ref.query_;
        return target;
    }
    if (ref.path_[0] == '/') {
        target.path_ = removeDotSegments(ref.path_);
    } else {
        std::string merged;
        if (base.hasAuthority_ && base.path_.empty()) {
            merged.append("/").append(ref.path_);
        } else {
            // The reference replaces everything after the base's last slash: "/a/b/c" with "../d"
            // becomes "/a/b/../d", and then "/a/d".
            auto slash = base.path_.rfind('/');
            merged =
                (slash == std::string::npos ? std::string() : base.path_.substr(0, slash + 1)) + ref.path_;
        }
        target.path_ = removeDotSegments(merged);
    }
    target.query_ = ref.query_;
    return target;
}

int URL::effectivePort() const {
    // An explicit port wins, even when it equals the scheme's default.
    if (port_) return *port_;
    if (scheme_ == "https") return 443;
    if (scheme_ == "http") return 80;
    return -1;
}

std::vector<std::string> URL::rawPathComponents() const {
    std::vector<std::string> parts;
    std::string_view path = path_;
    // Only one leading slash is dropped, so "//a" gives an empty segment and then "a".
    if (path.starts_with("/")) path.remove_prefix(1);
    if (path.empty()) return parts;
    while (true) {
        auto slash = path.find('/');
        parts.emplace_back(path.substr(0, slash));
        if (slash == std::string_view::npos) break;
        path.remove_prefix(slash + 1);
    }
    return parts;
}

std::vector<std::string> URL::pathComponents() const {
    auto parts = rawPathComponents();
    // Decoding comes after the split, so an escaped slash does not divide a segment: "/a%2Fb/c"
    // gives "a/b" and "c".
    for (auto& p : parts) p = percentDecode(p);
    return parts;
}

std::string URL::lastPathComponent() const {
    auto parts = rawPathComponents();
    return parts.empty() ? std::string() : percentDecode(parts.back());
}

std::vector<QueryItem> URL::queryItems() const {
    std::vector<QueryItem> items;
    if (!query_ || query_->empty()) return items;
    std::string_view rest = *query_;
    while (true) {
        auto amp = rest.find('&');
        std::string_view piece = rest.substr(0, amp);
        QueryItem item;
        // Only the first "=" separates, so "a=b=c" has the value "b=c". An empty piece, as between
        // the signs in "a&&b", still gives an item with an empty name and no value.
        if (auto eq = piece.find('='); eq != std::string_view::npos) {
            item.name = percentDecode(piece.substr(0, eq));
            item.value = percentDecode(piece.substr(eq + 1));
        } else {
            item.name = percentDecode(piece);
        }
        items.push_back(std::move(item));
        if (amp == std::string_view::npos) break;
        rest.remove_prefix(amp + 1);
    }
    return items;
}

URL URL::appendingPathComponent(std::string_view rawComponent) const {
    URL url = *this;
    // Adds a slash only where the path does not already end in one, so the component starts a new
    // segment.
    if (url.path_.empty() || url.path_.back() != '/') url.path_ += '/';
    url.path_.append(rawComponent);
    return url;
}

URL URL::settingQueryItems(const std::vector<QueryItem>& items) const {
    if (items.empty()) return settingQuery(std::nullopt);
    // What a query may hold unescaped, except the separators "&", "=" and "#".
    constexpr std::string_view keep = "!$'()*+,;:@/?";
    std::string query;
    for (const auto& item : items) {
        if (!query.empty()) query += '&';
        // Separators inside a name or value are escaped, as is "%", so queryItems() gets the same
        // text back: "50%&" is written as "50%25%26". An item without a value gets no "=", which
        // sets it apart from one with an empty value.
        query += percentEncode(item.name, keep);
        if (item.value) {
            query += '=';
            query += percentEncode(*item.value, keep);
        }
    }
    return settingQuery(std::move(query));
}

URL URL::settingQuery(std::optional<std::string> escapedQuery) const {
    URL url = *this;
    // Stored as given, so the text must already be escaped; nullopt removes the query, while ""
    // leaves a bare "?".
    url.query_ = std::move(escapedQuery);
    return url;
}

URL URL::removingFragment() const {
    URL url = *this;
    url.fragment_.reset();
    return url;
}

std::string URL::hostAndPort() const {
    std::string out;
    // The parser lets a colon into a host only from a bracketed literal, so a colon here means the
    // brackets must come back: "::1" with port 8080 gives "[::1]:8080".
    if (host_.find(':') != std::string::npos)
        out.append("[").append(host_).append("]");
    else
        out = host_;
    if (port_) out.append(":").append(std::to_string(*port_));
    return out;
}

std::string URL::absoluteString() const {
    std::string out = scheme_;
    out += ':';
    if (hasAuthority_) {
        out += "//";
        if (!user_.empty() || password_) {
            out += user_;
            if (password_) out.append(":").append(*password_);
            out += '@';
        }
        out += hostAndPort();
    }
    out += path_;
    if (query_) out.append("?").append(*query_);
    if (fragment_) out.append("#").append(*fragment_);
    return out;
}

std::string URL::pathAndQuery() const {
    std::string out = path_.empty() ? std::string("/") : path_;
    if (query_) out.append("?").append(*query_);
    return out;
}

std::string URL::percentDecode(std::string_view text) {
    return base::percentDecodeBytes(text).value_or(std::string(text));
}

std::string URL::percentEncode(std::string_view text, std::string_view keep) {
    return base::percentEncode(text, base::AsciiSet::unreserved().plus(keep));
}

}  // namespace net
