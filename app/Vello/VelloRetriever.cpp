/*
 * Carries a backend request from its path to a settled outcome and sends it again when a new
 * session or a retry calls for it. fetch() asks the subclass for the path, clears the flags of the
 * previous sending and starts the task. handleAnswer() logs the result, then passes a 200 to
 * retrieveData(), schedules retries for connectivity failures and leaves other errors to
 * handleError(). The flags set on the way are what updatedCredentials() later reads to decide
 * whether to send again. settleFailure() lets a subclass ask the owner's handler before anything
 * is reported.
 */
#include "Vello/VelloRetriever.h"

#include <algorithm>

#include "Vello/BackendURL.h"
#include "Vello/ErrorReporter.h"
#include "Vello/RequestHelpers.h"
#include "Vello/Session.h"
#include "Vello/VelloLogger.h"
#include "base/Clock.h"
#include "base/DispatchQueue.h"
#include "base/Log.h"
#include "base/SharedSelf.h"
#include "base/Text.h"

namespace murvel {

namespace {

// A null object gives a null sender, so an answer that arrives after the object's release can
// still be announced.
base::NotificationSender senderOf(const std::shared_ptr<VelloRetriever>& self) {
    if (!self) return nullptr;
    return base::NotificationSender(std::shared_ptr<const VelloRetriever>(self));
}

bool bodyBeginsWith(const net::Response& response, std::string_view prefix) {
    return response.body.view().substr(0, prefix.size()) == prefix;
}

}  // namespace

VelloRetriever::VelloRetriever(Token) : urlSession_(net::HttpSession::make("VelloRetriever")) {}

VelloRetriever::~VelloRetriever() = default;

void VelloRetriever::registerForNotifications() {
    // Both adopt() and fetch() call this; the flag keeps a second call from adding observers that
    // would answer each notification twice.
    if (registered_) return;
    registered_ = true;
    auto weak = base::weakSelf(this);
    auto& center = base::NotificationCenter::defaultCenter();
    for (const char* name : {Session::UpdatedCredentialsNotification, Session::UpdatedSessionNotification}) {
        observerTokens_.push_back(center.addObserver(name, nullptr, [weak](const base::Notification& n) {
            if (auto self = weak.lock()) self->updatedCredentials(n.name);
        }));
    }
}

std::string VelloRetriever::truncatedTraceData(const base::Data& data) {
    // Exactly 100 bytes stay whole; 250 bytes end in "... (150 more characters)". The count is in
    // bytes, so the cut may split a multi-byte character.
    if (data.size() <= 100) return data.toString();
    return std::string(data.view().substr(0, 100)) + "... (" + std::to_string(data.size() - 100) +
           " more characters)";
}

std::optional<net::URL> VelloRetriever::backendURL() const {
    return BackendURL::currentURL();
}

// Not a plain getter: a path made with sessionPath() posts "InvalidSession" and marks the request
// as waiting when there is no session id.
std::optional<net::URL> VelloRetriever::requestUrl() {
    auto path = requestPath();
    auto base = backendURL();
    if (!path || !base) return std::nullopt;
    return base->resolving(*path);
}

std::string VelloRetriever::headerListFromResponse(const net::Response& response) {
    std::string list;
    for (const auto& [name, value] : response.headers) {
        if (!list.empty()) list += '\n';
        list += "\t" + name + ": " + VelloLogger::maskedHeaderValue(name, value);
    }
    return list;
}

bool VelloRetriever::meansInvalidSession(long status, std::string_view body) {
    // The whole body is compared: "Invalid Session" matches, "invalid session: x" does not.
    return status == 404 &&
           (body.empty() || (base::isValidUTF8(body) && base::toLower(body) == "invalid session"));
}

std::optional<RequestFailure> VelloRetriever::failure() const {
    std::lock_guard guard(failureLock_);
    return failure_;
}

void VelloRetriever::recordFailure(std::optional<RequestFailure> failure) {
    std::lock_guard guard(failureLock_);
    failure_ = std::move(failure);
}

VelloRetriever::Settled VelloRetriever::settleFailure(const FailureHandler& handler,
                                                      const std::optional<base::Error>& error,
                                                      const std::optional<net::Response>& response,
                                                      const net::URL& url, const base::Data& data,
                                                      base::SourceLocation where) {
    RequestFailure failure{response ? response->status : 0, data};
    const bool refusedSession = !error && response && meansInvalidSession(failure.status, data.view());
    // A request that carries the session waits for the new one: its owner never hears of the refusal.
    const bool askOwner = !(refusedSession && carriesSession_);
    // An owner that claims the failure ends it here: handleError() is not called, so nothing is
    // reported or counted against the endpoint.
    if (askOwner && handler && handler(failure) == FailureReport::byOwner) {
        recordFailure(std::move(failure));
        return Settled::told;
    }
    // Named with its class so that the base version runs: an override of handleError() that itself
    // calls settleFailure() would otherwise recurse without end.
    const bool reported = !VelloRetriever::handleError(error, response, url, data, where);
    if (refusedSession && !reported) return Settled::waits;
    recordFailure(std::move(failure));
    return reported ? Settled::reported : Settled::told;
}

void VelloRetriever::settleFailureWithoutAnswer(const FailureHandler& handler) {
    RequestFailure failure;
    if (handler) handler(failure);
    recordFailure(std::move(failure));
}

void VelloRetriever::postInvalidSession() {
    base::NotificationCenter::defaultCenter().post(Session::InvalidSessionNotification,
                                                   senderOf(shared_from_this()));
}

std::string VelloRetriever::joined(const std::vector<std::string>& components) {
    std::string path;
    for (std::size_t i = 0; i < components.size(); ++i) {
        if (i) path += '/';
        path += components[i];
    }
    return path;
}

std::string VelloRetriever::joinedPath(const std::vector<std::string>& components) {
    // For example "cmd", "", "a", "" is joined to "cmd//a/", collapsed to "cmd/a/" and trimmed to
    // "cmd/a".
    std::string path = joined(components);
    // Runs of "/" collapse into one and a trailing "/" is dropped, so empty components vanish.
    std::string collapsed;
    collapsed.reserve(path.size());
    for (char c : path)
        if (!(c == '/' && !collapsed.empty() && collapsed.back() == '/')) collapsed += c;
    while (collapsed.size() > 1 && collapsed.back() == '/') collapsed.pop_back();
    // The trimming loop stops at one character, so two empty components still leave "/" here.
    if (collapsed == "/") collapsed.clear();
    return collapsed;
}

std::optional<std::string> VelloRetriever::sessionPath(const std::string& command,
                                                       const std::vector<std::string>& rest) {
    auto sessionId = Session::current().sessionId();
    carriesSession_ = true;
    if (!sessionId || sessionId->empty()) {
        // Lets updatedCredentials() send even a write once a session exists. fetch() returns on
        // the missing path before it clears the flags, so the mark survives.
        awaitingSession_ = true;
        postInvalidSession();
        return std::nullopt;
    }
    std::vector<std::string> components;
    components.reserve(rest.size() + 2);
    components.push_back(command);
    // The session id comes from the backend's answer: escaped so that it is always one component.
    components.push_back(stringByAddingPercentEscapesForNonASCIICharacters(*sessionId));
    // The remaining parameters go in as given; a caller must escape any that may hold a "/".
    components.insert(components.end(), rest.begin(), rest.end());
    return joinedPath(components);
}

void VelloRetriever::fetch() {
    registerForNotifications();
    auto path = requestPath();
    if (!path) return;
    auto base = backendURL();
    auto url = base ? base->resolving(*path) : std::nullopt;
    if (!url) {
        // No backend address (or none this path resolves against): nothing is sent, and the caller hears of
        // the failure on the callback queue like of any other.
        base::Log::warning("No backend address: request not sent");
        auto weak = base::weakSelf(this);
        urlSession_->callbackQueue()->async([weak] {
            if (auto self = weak.lock()) self->failWithoutAnswer();
        });
        return;
    }

    net::Request request;
    request.url = std::move(*url);
    request.headers.set("X-Tarvik-Version", "13");
    if (postBody_) {
        request.method = "POST";
        request.body = *postBody_;
    }
    // Cleared before the task starts: a quick answer on the callback queue sets these flags, and a
    // later reset would erase it.
    didReceiveData_ = false;
    answered_ = false;
    awaitingSession_ = false;
    recordFailure(std::nullopt);
    auto weak = base::weakSelf(this);
    double sent = base::Clock::current().now();
    urlSession_->dataTask(request, [weak, request, sent](net::Result result) {
        handleAnswer(weak, request, sent, std::move(result));
    });
}

// Static and given a weak pointer, so an exchange whose object is gone is still logged and its
// connectivity failure still counts against the endpoint.
void VelloRetriever::handleAnswer(const std::weak_ptr<VelloRetriever>& weak, const net::Request& request,
                                  double sent, net::Result result) {
    auto self = weak.lock();
    base::Data body = result.response ? result.response->body : base::Data();
    VelloLogger::logResponse(result.response, body, request, request.body, sent, result.error);
    auto& center = base::NotificationCenter::defaultCenter();

    if (!result.error && result.response) {
        const auto& response = *result.response;
        if (response.status == 200) {
            if (!self) return;
            // A 200 ends every run of failures: session refusals, time-outs and the retry delay
            // all start from zero again.
            self->sessionFailureCount_ = 0;
            self->timeoutCount_ = 0;
            self->connectionRetries_ = 0;
            self->didReceiveData_ = true;
            self->answered_ = true;
            self->retrieveData(body, response.headers.value("Content-Type"));
            return;
        }
        if (response.status == 503 && bodyBeginsWith(response, "Timed out by policy:")) {
            // The request is left neither answered nor waiting, as with the superseded one below:
            // a later change of session can send a read again, but not a write.
            center.post(BackendCancelledNotification, senderOf(self));
            return;
        }
        if (response.status == 429 && bodyBeginsWith(response, "Cancelled due to overriding request")) return;
    } else if (result.error && isInternetConnectivityError(&*result.error)) {
        // A true result means the endpoint was switched; the request then waits for the sign-in
        // instead of retrying on a timer.
        if (!BackendURL::countConnectionErrorWithURL(request.url)) {
            if (self) {
                // Every kind of transport failure (no route, a cut-off answer, a malformed one) is tried
                // again after a delay that doubles each time: 1 s, 2 s, 4 s ... up to a minute.
                const int retries = self->connectionRetries_++;
                // Capping the exponent at 6 keeps the shift in range however long the outage
                // lasts: the first failure gives 1 << 0 = 1 s, the sixth 32 s, and from the
                // seventh on 1 << 6 = 64 is cut to 60.
                const double delay = std::min(MaxConnectionRetryDelay, double(1 << std::min(retries, 6)));
                std::weak_ptr<VelloRetriever> retry = self;
                base::DispatchQueue::main()->asyncAfter(delay, [retry] {
                    // A request disabled meanwhile is not sent again.
                    if (auto again = retry.lock(); again && !again->isDisabled()) again->reload();
                });
            }
            center.post(BackendUnresponsiveNotification, senderOf(self));
        } else if (self) {
            // After a switch, the sign-in it starts posts "UpdatedCredentials", which sends the request
            // again.
            self->awaitingSession_ = true;
        }
        return;
    }
    if (!self) return;
    // Refused for its session: it waits for the new one. Any other answer, a failure included, is its answer.
    if (result.response && meansInvalidSession(result.response->status, body.view()))
        self->awaitingSession_ = true;
    else if (result.response)
        self->answered_ = true;
    // The flags above are set first because handleError() may start a sign-in, whose notification
    // leads to updatedCredentials(), which reads them.
    self->handleError(result.error, result.response, request.url, body);
}

bool VelloRetriever::handleError(const std::optional<base::Error>& error,
                                 const std::optional<net::Response>& response, const net::URL& url,
                                 const base::Data& data, base::SourceLocation where) {
    auto& center = base::NotificationCenter::defaultCenter();
    if (!error && response && meansInvalidSession(response->status, data.view())) {
        // The first six refusals in a row (counter 0 to 5) ask for a sign-in at once. After that
        // the counter stays at 6 until a 200, and each refusal counts against the endpoint and
        // asks again only after 5 seconds, which slows a loop of sign-in, resend and refusal.
        if (sessionFailureCount_ <= 5) {
            ++sessionFailureCount_;
            postInvalidSession();
        } else {
            BackendURL::countConnectionErrorWithURL(url);
            center.post(BackendUnresponsiveNotification, senderOf(shared_from_this()));
            auto weak = base::weakSelf(this);
            base::DispatchQueue::main()->asyncAfter(5.0, [weak] {
                base::NotificationCenter::defaultCenter().post(Session::InvalidSessionNotification,
                                                               senderOf(weak.lock()));
            });
        }
        return true;
    }
    if (error && error->domain == base::Error::URLDomain && error->code == base::Error::TimedOut) {
        // A counted time-out also stops the reload on "UpdatedSession" until a 200 sets the
        // counter back; "UpdatedCredentials" still sends a read again.
        ++timeoutCount_;
        BackendURL::countConnectionErrorWithURL(url);
        return true;
    }

    std::optional<base::Array> attachments;
    if (!data.empty())
        attachments = base::Array{base::Dictionary{
            {"data", data}, {"mimeType", "application/octet-stream"}, {"filename", "response.data"}}};
    const std::string masked = VelloLogger::maskedURLString(url);
    std::string message;
    if (!error && response) {
        message = "Failed to retrieve data from " + masked + " with status " +
                  std::to_string(response->status) + "\n" + headerListFromResponse(*response);
    } else if (error && response) {
        message = "Failed to retrieve data from " + masked + " with status " +
                  std::to_string(response->status) + ", error " + error->toString() + "\n" +
                  headerListFromResponse(*response);
    } else if (error) {
        message = "Failed to retrieve data from " + masked + " with error " + error->toString();
    } else {
        message = "Failed to retrieve data from " + masked;
    }
    ErrorReporter::reportError(nullptr, std::move(attachments), std::move(message), where);
    BackendURL::countConnectionErrorWithURL(url);
    return false;
}

void VelloRetriever::updatedCredentials(const std::string& notificationName) {
    if (notificationName == Session::UpdatedCredentialsNotification && postBody_) {
        // exchange() returns the old value, so requestDisabled() runs once however often the
        // credentials change, unless setDisabled(false) enables the request in between.
        if (!disabled_.exchange(true)) requestDisabled();
        return;
    }
    if (disabled_) return;
    // A write goes again only when its session kept it from the backend: one the backend answered (even
    // "not found") is done, and one never sent or cut off is its owner's or the retry's to send.
    if (changesBackend() && !awaitingSession_) return;
    // Changed credentials can change what a read returns, so it goes again even after a 200.
    if (notificationName == Session::UpdatedCredentialsNotification) {
        reload();
        return;
    }
    // A new session alone only fills gaps: a read that has its data or a failure answer is left as
    // it is, one still without an answer is sent.
    if (!didReceiveData_ && !answered_ && timeoutCount_ == 0) reload();
}

}  // namespace murvel
