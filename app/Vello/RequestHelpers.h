// Small helpers shared by the backend client and its callers: the path-component escaper, JSON null removal,
// the JSON body of record uploads, the "+" clean-up of built URLs and the connectivity-error test.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/Error.h"
#include "base/Text.h"
#include "base/Value.h"

namespace murvel {

// Escapes `text` into exactly one URL path component (base::percentEscapePathComponent).
inline std::string stringByAddingPercentEscapesForNonASCIICharacters(std::string_view text) {
    return base::percentEscapePathComponent(text);
}

// Parses JSON bytes and removes every null from the result, recursively. Nothing (and `error` set) when the
// bytes are not JSON. `allowFragments` admits a top-level value that is not an array or an object.
std::optional<base::Value> nonNullJSONObjectWithData(std::string_view data, bool allowFragments = false,
                                                     base::Error* error = nullptr);
// Copies without nulls, recursively (nested arrays and dictionaries are cleaned too).
base::Array nonNullArray(const base::Array& array);
base::Dictionary nonNullDictionary(const base::Dictionary& dictionary);
// A copy without the keys whose value is null, top level only.
base::Dictionary nonNullObjectsAndKeys(const base::Dictionary& dictionary);

// The request body of a record upload: `value` as compact JSON, percent-escaped (only ASCII letters, digits
// and - . _ ~ stay). Throws std::invalid_argument when the value cannot be written as JSON.
base::Data httpJSONBody(const base::Value& value);

// The absolute URL text with every "+" written "%2B" (a server would read "+" in a query as a space).
std::string cleanURL(std::string_view absoluteURL);

// True for the failures that mean "the backend could not be reached" (time-out, no host, no connection,
// lost connection, offline, TLS handshake failure, proxy failures, and a few socket errors).
bool isInternetConnectivityError(const base::Error* error);

}  // namespace murvel
