// One token request of an OAuth 1.0a flow (temporary credential or access token): the signed URL is sent on
// the flow's session and the answer's form-encoded body is read into its fields. A transport error or a
// status other than 200 is a failure described as "Failed with <error>, <status>, <body>".
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/Value.h"
#include "net/HttpSession.h"

namespace murvel {

struct OAuth1TokenAnswer {
    std::optional<base::Dictionary> fields;  // nothing after a failure
    std::string body;                        // the answer's text
    std::string failure;                     // why, when there are no fields
};

// Sends `method` `signedURL` (built by oauth1::signedURL) and calls `completion` once on the session's
// callback queue.
net::HttpSession::TaskId sendOAuth1TokenRequest(const std::shared_ptr<net::HttpSession>& session,
                                                const std::string& method, const std::string& signedURL,
                                                std::function<void(OAuth1TokenAnswer)> completion);

// The fields of a form-encoded text ("a=1&b=2"), names and values percent-decoded, "+" read as a space; a
// repeated name keeps its last value.
base::Dictionary formFields(std::string_view text);

}  // namespace murvel
