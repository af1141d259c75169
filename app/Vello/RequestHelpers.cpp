#include "Vello/RequestHelpers.h"

#include <array>
#include <stdexcept>

#include "base/Json.h"

namespace murvel {

namespace {

using ByteSet = std::array<bool, 256>;

ByteSet makeSet(std::string_view extra) {
    ByteSet set{};
    for (int c = '0'; c <= '9'; ++c) set[c] = true;
    for (int c = 'A'; c <= 'Z'; ++c) set[c] = true;
    for (int c = 'a'; c <= 'z'; ++c) set[c] = true;
    for (char c : extra) set[static_cast<unsigned char>(c)] = true;
    return set;
}

const ByteSet& pathComponentSet() {
    static const ByteSet set = makeSet("!$()*-.@_");
    return set;
}

const ByteSet& unreservedSet() {
    static const ByteSet set = makeSet("-._~");
    return set;
}

std::string escape(std::string_view text, const ByteSet& allowed) {
    // One pass into a buffer large enough for the worst case, then cut to size: filters escape about a third
    // of their bytes, and this is on the path of every filtered request.
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    out.resize(text.size() * 3);
    char* o = out.data();
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        if (allowed[byte]) {
            *o++ = c;
        } else {
            o[0] = '%';
            o[1] = hex[byte >> 4];
            o[2] = hex[byte & 0x0F];
            o += 3;
        }
    }
    out.resize(static_cast<std::size_t>(o - out.data()));
    return out;
}

}  // namespace

std::string stringByAddingPercentEscapesForNonASCIICharacters(std::string_view text) {
    if (text == "." || text == "..") return text.size() == 1 ? "%2E" : "%2E%2E";
    return escape(text, pathComponentSet());
}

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
        if (error) *error = base::Error{"NSCocoaErrorDomain", 3840, jsonError.message, {}};
        return std::nullopt;
    }
    if (const auto* a = value->getArray()) return base::Value(nonNullArray(*a));
    if (const auto* d = value->getDictionary()) return base::Value(nonNullDictionary(*d));
    return value;
}

base::Data httpJSONBody(const base::Value& value) {
    std::string error;
    auto json = base::Json::write(value, &error);
    if (!json) throw std::invalid_argument("JSON body cannot be written: " + error);
    return base::Data(escape(*json, unreservedSet()));
}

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
