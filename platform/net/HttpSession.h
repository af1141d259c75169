// An HTTP session: sends requests through a Transport and runs every completion on the session's own serial
// callback queue.
//
// Sessions are ephemeral: nothing (cookies, cache, credentials) is kept between requests or written to disk.
// TLS peers are always verified (system trust store, plus the extra CA file when one is set). A session made
// without a transport takes the process's default one (see Transport::setDefault), so tests can script every
// session the application makes. Tasks keep what they need alive: a completion still runs when the session
// object has been released before the answer.
#pragma once

#include <memory>
#include <string>

#include "base/DispatchQueue.h"
#include "net/Transport.h"

namespace net {

class HttpSession {
public:
    using TaskId = Transport::TaskId;

    explicit HttpSession(std::string label = "net.HttpSession",
                         std::shared_ptr<Transport> transport = nullptr);
    ~HttpSession();
    HttpSession(const HttpSession&) = delete;
    HttpSession& operator=(const HttpSession&) = delete;

    static std::shared_ptr<HttpSession> make(std::string label = "net.HttpSession",
                                             std::shared_ptr<Transport> transport = nullptr) {
        return std::make_shared<HttpSession>(std::move(label), std::move(transport));
    }

    // Made on first use (a session used only synchronously has none).
    std::shared_ptr<base::DispatchQueue> callbackQueue() const;
    const std::shared_ptr<Transport>& transport() const;

    // Starts `request`; `completion` runs once on the callback queue (with Cancelled when the session was
    // invalidated or the task cancelled).
    TaskId dataTask(Request request, Completion completion);
    TaskId send(std::string method, const URL& url, HttpHeaders headers, base::Data body,
                Completion completion);
    TaskId get(const URL& url, HttpHeaders headers, Completion completion);
    TaskId post(const URL& url, base::Data body, HttpHeaders headers, Completion completion);
    TaskId put(const URL& url, base::Data body, HttpHeaders headers, Completion completion);
    TaskId deleteResource(const URL& url, HttpHeaders headers, Completion completion);
    void cancel(TaskId task);

    // Sends `request` with `timeout` as its time-out (seconds without progress; 0 keeps the request's own)
    // and waits for its end. Does not use the callback queue, so it may be called from any queue, the
    // session's own included, but not from the transport's thread.
    Result sendSynchronously(Request request, double timeout);

    // Cancels every running task (their completions run with Cancelled); later tasks complete with Cancelled
    // at once.
    void invalidateAndCancel();
    bool isInvalidated() const;

    // The extra CA file trusted besides the system store, set from the settings ("" for none).
    static void setExtraCAFile(std::string path);
    static std::string extraCAFile();

    struct State;

private:
    TaskId start(Request request, Completion completion);  // completion on the transport's thread
    std::shared_ptr<State> state_;
};

}  // namespace net
