// The root of the backend request objects. A request object serves one exchange: its caller makes it,
// configures it (body, handlers, observers of "response" or "items"), keeps it and calls fetch(). The object
// turns its request path into a request against the current endpoint, sends it on an HTTP session of its
// own, sorts the answer (success, cancelled by the backend, superseded, connectivity failure, error), counts
// failures against the endpoint, and sends itself again when the session changes: a read whenever it
// changes, a write (changesBackend) only when it did not get its answer for want of a valid session.
//
// Answers, handlers and observer calls run on the session's serial callback queue; the retry after a
// transport failure (1 s, doubling up to MaxConnectionRetryDelay, until an answer comes) and the delayed
// "InvalidSession" run on the main queue. The completion holds the object weakly: an object released before
// its answer never hears of it.
//
// Subclasses give the path (requestPath) and the meaning of a 200 answer (retrieveData). Objects are made
// through the subclasses' factories, which register them for the session notifications.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>
#include "base/SourceLocation.h"

#include "Vello/RequestFailure.h"
#include "base/Error.h"
#include "base/KeyValueObservable.h"
#include "base/NotificationCenter.h"
#include "net/HttpSession.h"

namespace murvel {

class VelloRetriever : public base::KeyValueObservable, public std::enable_shared_from_this<VelloRetriever> {
protected:
    struct Token {};  // only the factories of the family make request objects

public:
    // Posted when a request found the backend unresponsive (a connectivity failure or a time-out), and when
    // a request was cancelled.
    static constexpr const char* BackendUnresponsiveNotification = "ConnectivityBackendUnresponsive";
    static constexpr const char* BackendCancelledNotification = "ConnectivityBackendCancelled";

    explicit VelloRetriever(Token);
    virtual ~VelloRetriever();

    // The bytes as text; beyond 100 bytes the first 100 and "... (%d more characters)".
    static std::string truncatedTraceData(const base::Data& data);

    virtual void fetch();
    virtual void reload() { fetch(); }
    // The path below the backend base URL; nothing when no request can be made.
    virtual std::optional<std::string> requestPath() = 0;
    // The body of a 200 answer and its "Content-Type".
    virtual void retrieveData(const base::Data& data, const std::optional<std::string>& contentType) = 0;
    virtual std::optional<net::URL> backendURL() const;
    // True when the failure is handled (nothing reported), false when it was reported.
    virtual bool handleError(const std::optional<base::Error>& error,
                             const std::optional<net::Response>& response, const net::URL& url,
                             const base::Data& data,
                             base::SourceLocation where = base::SourceLocation::current());
    // "UpdatedCredentials" and "UpdatedSession".
    virtual void updatedCredentials(const std::string& notificationName);

    bool isGET() const { return !postBody_.has_value(); }
    std::optional<net::URL> requestUrl();
    static std::string headerListFromResponse(const net::Response& response);

    bool didReceiveData() const { return didReceiveData_.load(); }
    // The backend gave this request its answer: a 200, or a failure that is not an expired session, a
    // cancellation or a transport failure. Cleared when it is sent again.
    bool wasAnswered() const { return answered_.load(); }
    // The request got no answer and waits for the next session to go again: it was not sent for want of a
    // session, was refused for its session, or its endpoint was switched under it.
    bool awaitsSession() const { return awaitingSession_.load(); }
    // A request that changes something on the backend (a removal, an edit) rather than reading: once
    // answered it is never sent again by a change of session, which would do it a second time.
    virtual bool changesBackend() const { return false; }
    // Whether a 404 answer means that the session is not (or no longer) valid: the body is empty or reads
    // "invalid session" (in any case). A 404 with another body is the command's own answer, such as "No such
    // provider".
    static bool meansInvalidSession(long status, std::string_view body);
    // Why the last sending got no answer (see Vello/RequestFailure.h); nothing after an answer, and while the
    // request is under way.
    std::optional<RequestFailure> failure() const;
    // The request carries the session id (a command made with sessionPath()): a 404 that means an invalid
    // session is settled here, by a new sign-in and a second sending, and never reaches the error handler.
    bool carriesSession() const { return carriesSession_.load(); }
    bool isDisabled() const { return disabled_.load(); }
    void setDisabled(bool disabled) { disabled_.store(disabled); }
    std::int64_t sessionFailureCount() const { return sessionFailureCount_.load(); }
    std::int64_t timeoutCount() const { return timeoutCount_.load(); }
    // The longest wait before a request that failed in transport is sent again.
    static constexpr double MaxConnectionRetryDelay = 60;
    const std::optional<base::Data>& postBody() const { return postBody_; }
    void setPostBody(std::optional<base::Data> body) { postBody_ = std::move(body); }
    const std::shared_ptr<net::HttpSession>& urlSession() const { return urlSession_; }

protected:
    // Registers for the session notifications; the factories call it once the object is owned.
    void registerForNotifications();
    template <class T>
    static std::shared_ptr<T> adopt(std::shared_ptr<T> retriever) {
        retriever->registerForNotifications();
        return retriever;
    }
    // A request with a body that the changed credentials disabled for good: tell the caller it failed.
    virtual void requestDisabled() {}
    // A request that could not be sent (no backend address): tell the caller it failed, as after an error.
    virtual void failWithoutAnswer() {}
    // A failure of this request, settled for its owner: a session the backend refused is renewed and the
    // request sent again (its owner never hears of the refusal); any other failure goes to `handler`, which
    // says who tells the person, and is recorded as failure().
    enum class Settled {
        told,      // nothing reported (the owner tells, or a counted time-out): the owner hears of it
        reported,  // reported as unexpected: the owner hears of it
        waits,     // the request waits for a new session and is sent again: the owner hears nothing yet
    };
    Settled settleFailure(const FailureHandler& handler, const std::optional<base::Error>& error,
                          const std::optional<net::Response>& response, const net::URL& url,
                          const base::Data& data, base::SourceLocation where);
    // A failure without an answer (no backend address, a disabled request): recorded with status 0, and
    // `handler` told of it (nothing is reported either way).
    void settleFailureWithoutAnswer(const FailureHandler& handler);
    void recordFailure(std::optional<RequestFailure> failure);
    // Posts "InvalidSession" with this object as sender.
    void postInvalidSession();
    // command, session id and parameters joined as path components: runs of "/" collapse, a trailing "/"
    // is dropped. Nothing (and "InvalidSession" posted) when there is no session id.
    std::optional<std::string> sessionPath(const std::string& command, const std::vector<std::string>& rest);
    static std::string joinedPath(const std::vector<std::string>& components);
    // The components joined with "/", as they are.
    static std::string joined(const std::vector<std::string>& components);

    std::vector<base::ObserverToken> observerTokens_;

private:
    static void handleAnswer(const std::weak_ptr<VelloRetriever>& weak, const net::Request& request,
                             double sent, net::Result result);

    std::atomic<bool> didReceiveData_{false};
    std::atomic<bool> answered_{false};
    std::atomic<bool> awaitingSession_{false};
    std::atomic<bool> disabled_{false};
    std::atomic<bool> carriesSession_{false};
    mutable std::mutex failureLock_;
    std::optional<RequestFailure> failure_;
    std::shared_ptr<net::HttpSession> urlSession_;
    std::atomic<std::int64_t> sessionFailureCount_{0};
    std::atomic<std::int64_t> timeoutCount_{0};
    std::atomic<int> connectionRetries_{0};  // transport failures since the last answer
    std::optional<base::Data> postBody_;
    bool registered_ = false;
};

}  // namespace murvel
