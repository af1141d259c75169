// The request log: one line group per backend exchange, with identifiers and secrets of the path masked.
//
// So far only the masking exists (error reports use it); the daily log files, the folding of repeated
// errors and the free-form messages come with the log itself, and until then an exchange is not written.
#pragma once

#include <optional>
#include <string>

#include "base/Error.h"
#include "base/Value.h"
#include "net/Transport.h"

namespace murvel {

class VelloLogger {
public:
    static void logResponse(const std::optional<net::Response>& response, const base::Data& responseData,
                            const net::Request& request, const base::Data& requestData, double requestDate,
                            const std::optional<base::Error>& error);

    // The URL as absolute text with the session, account and user ids of a backend path written as eight
    // asterisks and their last four characters, and passwords and PIN answers as eight asterisks.
    static std::string maskedURLString(const net::URL& url);
    static std::string maskedId(std::string_view id);
};

}  // namespace murvel
