/*
 * Passes requests to a transport and brings each result back, either on the session's serial queue
 * or to a blocked caller. Both dataTask() and sendSynchronously() go through start(), which
 * reports the outcome to Reachability and tracks running ids; the verb helpers end in dataTask().
 * The mutable state sits in a shared State that completions reach through a weak pointer, so an
 * answer may arrive after the session is gone. Its mutex is not held during transport calls or
 * completions.
 */
#include "net/HttpSession.h"

#include <condition_variable>
#include <mutex>
#include <set>

#include "net/CurlTransport.h"
#include "net/Reachability.h"

namespace net {

struct HttpSession::State {
    std::shared_ptr<Transport> transport;
    std::string label;
    std::shared_ptr<base::DispatchQueue> queue;  // made on first use, under the mutex
    mutable std::mutex mutex;
    bool invalidated = false;
    // Ids sent and not yet completed, which invalidateAndCancel() takes over to cancel them.
    std::set<TaskId> running;
};

namespace {
// What a task shares between the sender and its completion, which may run before send() returns.
struct TaskState {
    // Both fields are read and written under the session state's mutex.
    bool done = false;
    Transport::TaskId id = 0;
};
}  // namespace

HttpSession::HttpSession(std::string label, std::shared_ptr<Transport> transport)
    : state_(std::make_shared<State>()) {
    state_->transport = transport ? std::move(transport) : Transport::defaultTransport();
    state_->label = std::move(label);
}

HttpSession::~HttpSession() = default;

std::shared_ptr<base::DispatchQueue> HttpSession::callbackQueue() const {
    std::lock_guard lock(state_->mutex);
    if (!state_->queue) state_->queue = base::DispatchQueue::serial(state_->label);
    return state_->queue;
}
const std::shared_ptr<Transport>& HttpSession::transport() const {
    return state_->transport;
}

HttpSession::TaskId HttpSession::start(Request request, Completion completion) {
    auto task = std::make_shared<TaskState>();
    if (isInvalidated()) {
        // Runs the completion inside this call, before the id 0 is returned; dataTask() still
        // moves it to the callback queue.
        completion(Result::failure(base::Error::url(base::Error::Cancelled, "The session was invalidated.")));
        return 0;
    }
    std::weak_ptr<State> weakState = state_;
    std::string host = request.url.host();
    TaskId id = state_->transport->send(
        std::move(request), [weakState, task, host, completion = std::move(completion)](Result result) {
            Reachability::noteExchange(host, result);
            if (auto state = weakState.lock()) {
                // The lock ends with this block, before the completion runs, so a completion may
                // call back into the session without deadlocking on the mutex.
                std::lock_guard lock(state->mutex);
                task->done = true;
                // If the answer beat the return of send(), the id is still 0 here and nothing is
                // erased; the done flag then keeps start() from inserting an id that nobody would
                // remove.
                state->running.erase(task->id);
            }
            completion(std::move(result));
        });
    std::lock_guard lock(state_->mutex);
    task->id = id;
    if (!task->done) state_->running.insert(id);
    return id;
}

HttpSession::TaskId HttpSession::dataTask(Request request, Completion completion) {
    // The queue is made before the request starts and held by the completion, so the result can be
    // delivered even if the session has been released.
    auto queue = callbackQueue();
    return start(std::move(request), [queue, completion = std::move(completion)](Result result) mutable {
        queue->async([completion = std::move(completion), result = std::move(result)]() mutable {
            completion(std::move(result));
        });
    });
}

HttpSession::TaskId HttpSession::send(std::string method, const URL& url, HttpHeaders headers,
                                      base::Data body, Completion completion) {
    Request request;
    request.method = std::move(method);
    request.url = url;
    request.headers = std::move(headers);
    request.body = std::move(body);
    return dataTask(std::move(request), std::move(completion));
}

HttpSession::TaskId HttpSession::get(const URL& url, HttpHeaders headers, Completion completion) {
    return send("GET", url, std::move(headers), {}, std::move(completion));
}

HttpSession::TaskId HttpSession::post(const URL& url, base::Data body, HttpHeaders headers,
                                      Completion completion) {
    return send("POST", url, std::move(headers), std::move(body), std::move(completion));
}

HttpSession::TaskId HttpSession::put(const URL& url, base::Data body, HttpHeaders headers,
                                     Completion completion) {
    return send("PUT", url, std::move(headers), std::move(body), std::move(completion));
}

HttpSession::TaskId HttpSession::deleteResource(const URL& url, HttpHeaders headers, Completion completion) {
    return send("DELETE", url, std::move(headers), {}, std::move(completion));
}

void HttpSession::cancel(TaskId task) {
    state_->transport->cancel(task);
}

Result HttpSession::sendSynchronously(Request request, double timeout) {
    if (timeout > 0) request.timeout = timeout;
    struct Waiter {
        std::mutex mutex;
        std::condition_variable cv;
        std::optional<Result> result;
    };
    // Shared with the completion, so the mutex and condition variable outlive whichever side
    // finishes last.
    auto waiter = std::make_shared<Waiter>();
    start(std::move(request), [waiter](Result result) {
        std::lock_guard lock(waiter->mutex);
        waiter->result = std::move(result);
        waiter->cv.notify_all();
    });
    // The transport ends the request at its time-out, so this wait ends too.
    std::unique_lock lock(waiter->mutex);
    // The predicate covers a result that came before the wait began, as when an invalidated
    // session completes inside start().
    waiter->cv.wait(lock, [&] { return waiter->result.has_value(); });
    return std::move(*waiter->result);
}

void HttpSession::invalidateAndCancel() {
    std::set<TaskId> running;
    {
        std::lock_guard lock(state_->mutex);
        state_->invalidated = true;
        // Emptying the set under the lock and cancelling after it matters: a transport may
        // complete a task from within cancel(), and that completion takes the same mutex.
        running.swap(state_->running);
    }
    for (TaskId id : running) state_->transport->cancel(id);
}

bool HttpSession::isInvalidated() const {
    std::lock_guard lock(state_->mutex);
    return state_->invalidated;
}

void HttpSession::setExtraCAFile(std::string path) {
    CurlTransport::setExtraCAFile(std::move(path));
}
std::string HttpSession::extraCAFile() {
    return CurlTransport::extraCAFile();
}

}  // namespace net
