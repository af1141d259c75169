/*
 * Sends one command to a host and hands back a status, a parsed JSON value and an error through a
 * single completion. A status of 0 goes with failures that produced no usable answer: a bad URL, a
 * body that cannot be written as JSON, or a failed transfer.
 */
#include "services/RESTfulJSONService.h"

#include "base/Json.h"
#include "net/HttpSession.h"

namespace murvel {

RESTfulJSONService::RESTfulJSONService(std::string hostUrl)
    : hostUrl_(std::move(hostUrl)), session_(net::HttpSession::make("murvel.RESTfulJSONService")) {}

// Joins with one slash: "items" and "/items" both give the host URL followed by "/items". A host
// URL that itself ends in a slash keeps it, which doubles the slash.
std::string RESTfulJSONService::urlForParameterString(const std::string& parameterString) const {
    if (parameterString.empty()) return hostUrl_;
    if (parameterString.front() == '/') return hostUrl_ + parameterString;
    return hostUrl_ + "/" + parameterString;
}

void RESTfulJSONService::sendCommand(const std::string& method, const std::string& parameterString,
                                     const Headers& headerFields, const Body& body, Completion completion) {
    // Holds its own copy of the completion, so it outlives this call, and accepts an empty one.
    auto finish = [completion](long status, std::optional<base::Value> value,
                               std::optional<base::Error> error) {
        if (completion) completion(status, std::move(value), std::move(error));
    };
    auto url = net::URL::parse(urlForParameterString(parameterString));
    if (!url) {
        // Delivered through the session's callback queue, not called directly from here.
        auto queue = session_->callbackQueue();
        queue->async([finish] { finish(0, std::nullopt, base::Error::url(base::Error::BadURL, "bad URL")); });
        return;
    }
    net::Request request;
    request.method = method;
    request.url = *url;
    for (const auto& [name, value] : headerFields) request.headers.set(name, value);
    // A dictionary is serialized and raw data goes out as it is; a body holding neither leaves the
    // request's body untouched.
    if (const auto* dictionary = std::get_if<base::Dictionary>(&body)) {
        std::string error;
        auto text = base::Json::write(base::Value(*dictionary), &error);
        if (!text) {
            finish(0, std::nullopt, base::Error{"JSONSerialization", 1, error, {}});
            return;
        }
        request.body = base::Data::fromString(*text);
    } else if (const auto* data = std::get_if<base::Data>(&body)) {
        request.body = *data;
    }
    // The session is held by the task until it answers, so the service may be dropped meanwhile.
    session_->dataTask(std::move(request), [finish](net::Result result) {
        // An error wins even if a response came with it, and that response's status is then not
        // passed on.
        if (result.error || !result.response) {
            finish(0, std::nullopt,
                   result.error ? result.error : base::Error::url(base::Error::Unknown, "no answer"));
            return;
        }
        long status = result.response->status;
        const auto& bytes = result.response->body;
        // An empty body, as with a 204, counts as an answer without a value, not as a parse error.
        if (bytes.size() == 0) {
            finish(status, std::nullopt, std::nullopt);
            return;
        }
        base::JsonError error;
        auto value = base::Json::parse(bytes, &error);
        if (!value) {
            // The real status is kept here, and code 2 tells unreadable answers from code 1, an
            // unwritable body.
            finish(status, std::nullopt, base::Error{"JSONSerialization", 2, error.message, {}});
            return;
        }
        // The status is not judged: a 404 with a JSON body arrives with a value and no error, so
        // callers must check it.
        finish(status, std::move(value), std::nullopt);
    });
}

}  // namespace murvel
