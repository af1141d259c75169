/*
 * Helpers for building requests and reading answers: they strip nulls from JSON, encode bodies and
 * URLs, and sort out connectivity errors. The two recursive filters call each other to reach
 * nested containers, and nonNullJSONObjectWithData applies them to parsed text. No state is kept
 * between calls.
 */
#include "Vello/RequestHelpers.h"

#include <stdexcept>

#include "base/Json.h"
#include "base/Text.h"

namespace murvel {

// Works at every depth: [1, null, [null, 2]] becomes [1, [2]]. Later elements move up, so indexes
// may differ from the source, and a container left without elements stays as an empty one.
base::Array nonNullArray(const base::Array& array) {
    base::Array result;
    result.reserve(array.size());
    for (const auto& element : array) {
        if (element.isNull()) continue;
        if (const auto* a = element.getArray())
            result.push_back(nonNullArray(*a));
        else if (const auto* d = element.getDictionary())
            result.push_back(nonNullDictionary(*d));
        else
            result.push_back(element);
    }
    return result;
}

base::Dictionary nonNullDictionary(const base::Dictionary& dictionary) {
    base::Dictionary result;
    result.reserve(dictionary.size());
    for (const auto& [key, value] : dictionary) {
        if (value.isNull()) continue;
        if (const auto* a = value.getArray())
            result.set(key, nonNullArray(*a));
        else if (const auto* d = value.getDictionary())
            result.set(key, nonNullDictionary(*d));
        else
            result.set(key, value);
    }
    return result;
}

// Filters the top level only; nulls inside nested arrays and dictionaries stay, unlike in
// nonNullDictionary.
base::Dictionary nonNullObjectsAndKeys(const base::Dictionary& dictionary) {
    std::vector<base::Dictionary::Entry> entries;
    entries.reserve(dictionary.size());
    for (const auto& entry : dictionary)
        if (!entry.second.isNull()) entries.push_back(entry);
    return base::Dictionary(std::move(entries));
}

std::optional<base::Value> nonNullJSONObjectWithData(std::string_view data, bool allowFragments,
                                                     base::Error* error) {
    base::JsonOptions options;
    options.allowFragments = allowFragments;
    base::JsonError jsonError;
    auto value = base::Json::parse(data, &jsonError, options);
    if (!value) {
        // The caller's error is written only on failure, so test the returned value first.
        if (error) *error = base::Error{"NSCocoaErrorDomain", 3840, jsonError.message, {}};
        return std::nullopt;
    }
    if (const auto* a = value->getArray()) return base::Value(nonNullArray(*a));
    if (const auto* d = value->getDictionary()) return base::Value(nonNullDictionary(*d));
    // Scalars end here. If fragments are allowed, the text null comes back as a null value, not as
    // nothing.
    return value;
}

// Percent-encodes the whole JSON text, so {"a":1} becomes %7B%22a%22%3A1%7D. A value that cannot
// be written as JSON throws std::invalid_argument, which callers must expect.
base::Data httpJSONBody(const base::Value& value) {
    std::string error;
    auto json = base::Json::write(value, &error);
    if (!json) throw std::invalid_argument("JSON body cannot be written: " + error);
    return base::Data(base::percentEncode(*json, base::AsciiSet::unreserved()));
}

// Form-style decoding reads "+" as a space, so a literal plus must travel as %2B. Existing escapes
// are untouched, which makes a second pass harmless: "a+b%2B" becomes "a%2Bb%2B" and stays so.
std::string cleanURL(std::string_view absoluteURL) {
    std::string out;
    out.reserve(absoluteURL.size());
    for (char c : absoluteURL) {
        if (c == '+')
            out += "%2B";
        else
            out += c;
    }
    return out;
}

// A code counts only within its own domain: 53 matches under NSPOSIXErrorDomain but not under the
// URL domain. A null error or another domain gives false.
bool isInternetConnectivityError(const base::Error* error) {
    if (!error) return false;
    static constexpr long urlCodes[] = {-1001, -1003, -1004, -1005, -1006, -1009, -1018, -1019, -1020, -1200};
    static constexpr long posixCodes[] = {9, 22, 53, 89};
    static constexpr long cfNetworkCodes[] = {310, 311};
    auto in = [&](const auto& codes) {
        for (long code : codes)
            if (code == error->code) return true;
        return false;
    };
    if (error->domain == base::Error::URLDomain) return in(urlCodes);
    if (error->domain == "NSPOSIXErrorDomain") return in(posixCodes);
    if (error->domain == "kCFErrorDomainCFNetwork") return in(cfNetworkCodes);
    return false;
}

}  // namespace murvel
