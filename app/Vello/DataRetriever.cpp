/*
 * Runs one GET per fetch() on a session shared by the whole process and turns its result into
 * either response_ or failure_. The result is logged first, then stored under the lock, and only
 * then announced through "response", so an observer finds the outcome in place. A failure other
 * than lost connectivity also passes through handleError, which asks the owner's handler before
 * reporting anything. Set the error handler before fetch(), because the callback reads it without
 * the lock.
 */
#include "Vello/DataRetriever.h"

#include "Vello/ErrorReporter.h"
#include "Vello/RequestHelpers.h"
#include "Vello/VelloLogger.h"
#include "Vello/VelloRetriever.h"
#include "base/Clock.h"
#include "base/Text.h"

namespace murvel {

// The whole body must match, not just contain the words, and it must be valid UTF-8 before it is
// lower-cased. "Invalid Session" with 404 matches; the same body with 401 does not.
bool DataRetriever::isInvalidSession(long status, std::string_view responseData) {
    return status == 404 && base::isValidUTF8(responseData) &&
           base::toLower(responseData) == "invalid session";
}

std::shared_ptr<net::HttpSession> DataRetriever::downloadSession() {
    // One session for the process; made again only when the process's transport was replaced (tests).
    static std::mutex lock;
    // The lock covers both the check and the replacement, so simultaneous first calls share one
    // session. Callers get their own shared pointer, so a replaced session lives on while they
    // hold it.
    static std::shared_ptr<net::HttpSession> session;
    std::lock_guard guard(lock);
    if (!session || session->transport() != net::Transport::defaultTransport())
        session = net::HttpSession::make("DataRetriever");
    return session;
}

std::string DataRetriever::headerListFromResponse(const net::Response& response) {
    return VelloRetriever::headerListFromResponse(response);
}

// Returns a copy taken under the lock, since the callback queue may be storing the result
// meanwhile. An empty 200 body still gives a value; no value means unfinished or failed.
std::optional<base::Data> DataRetriever::response() const {
    std::lock_guard guard(lock_);
    return response_;
}

std::optional<RequestFailure> DataRetriever::failure() const {
    std::lock_guard guard(lock_);
    return failure_;
}

void DataRetriever::fetch() {
    net::Request request;
    request.url = url_;
    request.limitBySpeed();  // content of any size: bounded by its pace, not a total
    const double sent = base::Clock::current().now();
    // Requires the object to be owned by a shared_ptr, as make() provides; otherwise
    // shared_from_this throws.
    auto self = shared_from_this();  // the task holds the download until its answer has been handled
    downloadSession()->dataTask(request, [self, request, sent](net::Result result) {
        base::Data body = result.response ? result.response->body : base::Data();
        VelloLogger::logResponse(result.response, body, request, base::Data(), sent, result.error);
        if (!result.error && result.response && result.response->status == 200) {
            {
                std::lock_guard guard(self->lock_);
                self->response_ = std::move(body);
            }
            // Called after the lock is released, because an observer that calls response() takes
            // the same non-recursive mutex and would deadlock.
            self->didChange("response");
            return;
        }
        // Copies the body instead of moving it, as handleError still needs it below.
        RequestFailure failure{result.response ? result.response->status : 0, body};
        // A connectivity failure is only logged; any other is the error handler's or reported.
        if (!result.error || !isInternetConnectivityError(&*result.error))
            self->handleError(result.error, result.response, self->url_, body);
        {
            std::lock_guard guard(self->lock_);
            self->failure_ = std::move(failure);
        }
        self->didChange("response");
    });
}

bool DataRetriever::handleError(const std::optional<base::Error>& error,
                                const std::optional<net::Response>& response, const net::URL& url,
                                const base::Data& data, base::SourceLocation where) {
    std::optional<base::Array> attachments;
    if (!data.empty())
        attachments = base::Array{base::Dictionary{
            {"data", data}, {"mimeType", "application/octet-stream"}, {"filename", "response.data"}}};
    // The owner's handler decides first. When it answers byOwner, nothing is reported; with no
    // handler, or any other answer, the report below is made.
    if (errorHandler_ &&
        errorHandler_(RequestFailure{response ? response->status : 0, data}) == FailureReport::byOwner)
        return true;
    const std::string masked = VelloLogger::maskedURLString(url);
    std::string message;
    // The error without a response must be tested first, because the next branch dereferences the
    // response. An error with status 200 thus reports both, while a plain 503 reports the status
    // and headers only.
    if (error && !response)
        message = "Failed to retrieve data from " + masked + " with error " + error->toString();
    else if (error)
        message = "Failed to retrieve data from " + masked + " with status " +
                  std::to_string(response->status) + ", error " + error->toString() + "\n" +
                  headerListFromResponse(*response);
    else if (response)
        message = "Failed to retrieve data from " + masked + " with status " +
                  std::to_string(response->status) + "\n" + headerListFromResponse(*response);
    else
        message = "Failed to retrieve data from " + masked;
    ErrorReporter::reportError(nullptr, std::move(attachments), std::move(message), where);
    return false;
}

}  // namespace murvel
