// Errors as (domain, code, description, user info), the way the platform reports failures.
#pragma once

#include <string>

#include "base/Value.h"

namespace base {

struct Error {
    std::string domain;
    long code = 0;
    std::string description;
    Dictionary userInfo;

    // The URL-loading domain and the codes this application tells apart.
    static constexpr const char* URLDomain = "NSURLErrorDomain";
    enum URLCode : long {
        Unknown = -1,
        Cancelled = -999,
        BadURL = -1000,
        TimedOut = -1001,
        UnsupportedURL = -1002,
        CannotFindHost = -1003,
        CannotConnectToHost = -1004,
        NetworkConnectionLost = -1005,
        DNSLookupFailed = -1006,
        HTTPTooManyRedirects = -1007,
        ResourceUnavailable = -1008,
        NotConnectedToInternet = -1009,
        BadServerResponse = -1011,
        CannotDecodeContentData = -1016,
        CannotParseResponse = -1017,
        DataLengthExceedsMaximum = -1103,
        SecureConnectionFailed = -1200,
        ServerCertificateUntrusted = -1202,
        ClientCertificateRejected = -1205,
    };

    static Error url(long code, std::string description = {});
    bool isURLError() const { return domain == URLDomain; }
    // Connectivity failures: time-out, host not found, cannot connect, connection lost, offline.
    bool isConnectivityError() const;

    std::string localizedDescription() const { return description; }
    // "Error Domain=<domain> Code=<code> \"<description>\""
    std::string toString() const;
};

}  // namespace base
