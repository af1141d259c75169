/*
 * Sends one JSON document to the backend and sorts what comes back into an answer or a failure.
 * post() builds the address from the escaped components, hands the request to the object's own
 * HTTP session and logs the exchange before judging it. finish() then stores the outcome under the
 * lock and tells the observers. handleError() decides whether a failure asks for a new session or
 * becomes a report counted against the endpoint. A shared_ptr must own the object, as make()
 * arranges, before post() is called.
 */
#include "Vello/VelloPoster.h"

#include "Vello/AnswerDelivery.h"
#include "Vello/BackendURL.h"
#include "Vello/ErrorReporter.h"
#include "Vello/RequestHelpers.h"
#include "Vello/Session.h"
#include "Vello/StringVelloRetriever.h"
#include "Vello/VelloLogger.h"
#include "Vello/VelloRetriever.h"
#include "base/Clock.h"
#include "base/NotificationCenter.h"

namespace murvel {

VelloPoster::VelloPoster(std::vector<std::string> query, base::Data content)
    : urlSession_(net::HttpSession::make("VelloPoster")),
      queryComponents_(std::move(query)),
      content_(std::move(content)) {}

std::optional<net::URL> VelloPoster::backendURL() const {
    return BackendURL::currentURL();
}

// Each component is escaped before the slashes are added. Empty components in the middle stay,
// unlike in VelloRetriever::joinedPath(): "a", "", "b" gives "a//b".
std::optional<net::URL> VelloPoster::postURL() const {
    auto base = backendURL();
    if (!base) return std::nullopt;
    std::string path;
    for (const auto& component : queryComponents_) {
        if (!path.empty()) path += '/';
        path += stringByAddingPercentEscapesForNonASCIICharacters(component);
    }
    return base->resolving(path);
}

std::string VelloPoster::headerListFromResponse(const net::Response& response) {
    return VelloRetriever::headerListFromResponse(response);
}

std::optional<base::Data> VelloPoster::response() const {
    std::lock_guard guard(lock_);
    return response_;
}

std::optional<RequestFailure> VelloPoster::failure() const {
    std::lock_guard guard(lock_);
    return failure_;
}

// Exactly one of the two fields holds a value afterwards. On an answer the failure passed in is
// ignored, which is why the caller gives an empty one.
void VelloPoster::finish(std::optional<base::Data> answer, RequestFailure failure) {
    {
        std::lock_guard guard(lock_);
        response_ = answer;
        if (answer)
            failure_.reset();
        else
            failure_ = std::move(failure);
    }
    // Called after the lock is released: an observer reading response() or failure() on this
    // thread would otherwise deadlock on the non-recursive mutex.
    didChange("response");
}

void VelloPoster::postWithCompletion(Completion completion) {
    // The observation is set up before post(), so that the outcome cannot be published before the
    // completion listens.
    if (completion)
        completionObservation_ = deliverOnAnswerQueue(
            shared_from_this(), shared_from_this(),
            [completion = std::move(completion)](VelloPoster& poster, const std::shared_ptr<VelloPoster>&) {
                auto answer = poster.response();
                completion(answer.has_value(), answer);
            });
    post();
}

void VelloPoster::post() {
    if (StringVelloRetriever::isDemoMode()) {
        // Demo mode writes nothing: no credential (a push token either) reaches the demo account or the own
        // one.
        urlSession_->callbackQueue()->async([self = shared_from_this()] { self->finish(std::nullopt, {}); });
        return;
    }
    auto url = postURL();
    if (!url) {
        finish(std::nullopt, {});
        return;
    }
    net::Request request;
    request.method = "POST";
    request.url = std::move(*url);
    request.headers.set("X-Tarvik-Version", "13");
    request.headers.set("Content-Type", "application/json");
    request.body = content_;
    const double sent = base::Clock::current().now();
    // The task holds the poster until its answer has been handled.
    auto self = shared_from_this();
    urlSession_->dataTask(request, [self, request, sent](net::Result result) {
        base::Data body = result.response ? result.response->body : base::Data();
        VelloLogger::logResponse(result.response, body, request, request.body, sent, result.error);
        if (!result.error && result.response && result.response->status == 200) {
            self->sessionFailureCount_ = 0;
            self->finish(body, {});
            return;
        }
        if (!(result.error && isInternetConnectivityError(&*result.error)))
            self->handleError(result.error, result.response, body, request.url);
        // Without a response the owner finds status 0 and an empty body in failure().
        self->finish(std::nullopt, {result.response ? result.response->status : 0, body});
    });
}

void VelloPoster::handleError(const std::optional<base::Error>& error,
                              const std::optional<net::Response>& response, const base::Data& data,
                              const net::URL& url, base::SourceLocation where) {
    // The counter is compared before it is raised, so the values 0 to 5 pass and six 404s in a row
    // post the notification; the seventh falls through to the report. A 200 sets it back to 0.
    // Nothing is sent again here: the owner gets a failure, and a new sending is up to it.
    if (!error && response && response->status == 404 && sessionFailureCount_ <= 5) {
        ++sessionFailureCount_;
        base::NotificationCenter::defaultCenter().post(
            Session::InvalidSessionNotification,
            base::NotificationSender(std::shared_ptr<const VelloPoster>(shared_from_this())));
        return;
    }
    std::optional<base::Array> attachments;
    if (!data.empty()) {
        std::string type = "application/octet-stream";
        if (response)
            if (auto contentType = response->headers.value("Content-Type")) type = *contentType;
        attachments = base::Array{
            base::Dictionary{{"data", data}, {"contentType", type}, {"filename", "response.data"}}};
    }
    const std::string masked = VelloLogger::maskedURLString(url);
    std::string message;
    if (!error && response)
        message = "HTTP POST to " + masked + " failed with status " + std::to_string(response->status) +
                  "\n" + headerListFromResponse(*response);
    else if (error && response)
        message = "HTTP POST to " + masked + " failed with status " + std::to_string(response->status) +
                  ", error " + error->toString() + "\n" + headerListFromResponse(*response);
    else if (error)
        message = "HTTP POST to " + masked + " failed with error " + error->toString();
    else
        message = "HTTP POST to " + masked + " failed";
    ErrorReporter::reportError(nullptr, std::move(attachments), std::move(message), where);
    // Every failure reported here also counts against the endpoint, a status such as 400 included.
    BackendURL::countConnectionErrorWithURL(url);
}

}  // namespace murvel
