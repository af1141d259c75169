/*
 * Builds errors in the URL-loading domain, picks out those that mean the network or host could not
 * be reached, and renders an error as one line of text.
 */
#include "base/Error.h"

namespace base {

Error Error::url(long code, std::string description) {
    Error e;
    e.domain = URLDomain;
    e.code = code;
    e.description = std::move(description);
    return e;
}

bool Error::isConnectivityError() const {
    // Codes have meaning only within their domain: -1001 counts as a time-out under URLDomain and
    // nowhere else.
    if (!isURLError()) return false;
    switch (code) {
        case TimedOut:
        case CannotFindHost:
        case CannotConnectToHost:
        case NetworkConnectionLost:
        case DNSLookupFailed:
        case NotConnectedToInternet:
            return true;
        default:
            return false;
    }
}

std::string Error::toString() const {
    return "Error Domain=" + domain + " Code=" + std::to_string(code) + " \"" + description + "\"";
}

}  // namespace base
