/*
 * Runs posted tasks in one of two modes. In threaded mode the main queue holds its tasks until
 * runMainQueueTasks runs them, a serial queue hands its list to one pool worker at a time, and a
 * concurrent queue turns each task into a pool job. In deterministic mode async puts tasks for all
 * queues in one FIFO, from which runOneDeterministic takes them. runTask records the queue in a
 * thread-local, which is how isCurrent and sync recognise a queue's own work. Posting and
 * finishing tasks moves an activity count that waitForActivity sleeps on. At shutdown, close comes
 * before waitUntilIdle.
 */
#include "base/DispatchQueue.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <thread>
#include <utility>
#include <vector>

#include "base/Assert.h"
#include "base/Clock.h"

namespace base {

namespace {

thread_local DispatchQueue* tlsCurrent = nullptr;

// Marks the calling thread as running `queue`'s work for the scope's lifetime.
class CurrentScope {
public:
    // Scopes nest: when a task syncs onto another queue on the same thread, the outer queue is
    // current again once the inner scope ends.
    explicit CurrentScope(DispatchQueue* queue) : previous_(std::exchange(tlsCurrent, queue)) {}
    ~CurrentScope() { tlsCurrent = previous_; }
    CurrentScope(const CurrentScope&) = delete;
    CurrentScope& operator=(const CurrentScope&) = delete;

private:
    DispatchQueue* previous_;
};

// The main thread is the one that initialises the program (static initialisation runs on it), unless the main
// run loop is attached to another thread.
std::atomic<std::thread::id>& mainThreadId() {
    static std::atomic<std::thread::id> id{std::this_thread::get_id()};
    return id;
}
// Makes the first call happen during static initialisation; otherwise the id could be that of
// whichever thread asked first.
[[maybe_unused]] const bool mainThreadNoted = (mainThreadId(), true);

std::atomic<bool> closed{false};

struct Activity {
    std::mutex mutex;
    std::condition_variable changed;
    std::uint64_t count = 0;
};
// Never destroyed, because detached workers may still signal while static destructors run.
Activity& activity() {
    static auto* state = new Activity;
    return *state;
}

struct Deterministic {
    std::atomic<bool> on{false};
    std::mutex mutex;
    std::deque<std::pair<std::shared_ptr<DispatchQueue>, Task>> fifo;
};
Deterministic& deterministic() {
    static auto* state = new Deterministic;
    return *state;
}

// Worker threads shared by every queue. A job that finds no idle worker gets a new thread, so blocking work
// never starves the rest; a worker idle for a moment ends. Its free memory goes back to the system when it
// ends (see cmake/MimallocArena.cpp), where a worker kept waiting holds what its last jobs let go of: what
// reading a page of records or decoding a picture took for a while stayed resident between bursts of work.
// The moment still spans the gaps within a burst, so a burst runs on the threads it started.
class WorkerPool {
    static constexpr auto kIdleBeforeEnd = std::chrono::milliseconds(100);

public:
    static WorkerPool& shared() {
        static auto* pool = new WorkerPool;  // lives as long as the detached workers that use it
        return *pool;
    }

    // Compares waiting jobs with idle workers, as a woken worker stays in idle_ until it holds the
    // lock again. With two idle workers, two quick jobs each wake one, and a third makes three
    // against two and starts a thread. closed is read under the lock, so after close() no job can
    // slip in behind the swap in closeAndWait().
    void submit(Task job) {
        std::unique_lock lock(mutex_);
        if (closed.load()) return;
        jobs_.push_back(std::move(job));
        if (jobs_.size() <= idle_) {
            lock.unlock();
            wake_.notify_one();
            return;
        }
        std::thread([this] { work(); }).detach();
    }

private:
    void work() {
        std::unique_lock lock(mutex_);
        for (;;) {
            if (jobs_.empty()) {
                ++idle_;
                bool got = wake_.wait_for(lock, kIdleBeforeEnd, [this] { return !jobs_.empty(); });
                --idle_;
                if (!got) return;
            }
            Task job = std::move(jobs_.front());
            jobs_.pop_front();
            ++running_;
            lock.unlock();
            // The job runs and is released unlocked, because either may post work and come back to
            // submit(), which takes the same mutex. running_ still counts it while its captures
            // are destroyed.
            job();
            job = nullptr;
            lock.lock();
            --running_;
            if (running_ == 0) idle_changed_.notify_all();
        }
    }

public:
    // Drops the jobs not yet started, then waits for the running ones.
    bool closeAndWait(double seconds) {
        std::deque<Task> dropped;
        std::unique_lock lock(mutex_);
        dropped.swap(jobs_);
        bool idle = idle_changed_.wait_for(lock, std::chrono::duration<double>(seconds),
                                           [this] { return running_ == 0; });
        lock.unlock();
        dropped.clear();  // their captures are released outside the lock
        return idle;
    }

private:
    std::condition_variable idle_changed_;
    std::size_t running_ = 0;

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Task> jobs_;
    std::size_t idle_ = 0;
};

struct Latch {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    std::exception_ptr error;
};

}  // namespace

DispatchQueue::DispatchQueue(Private, Kind kind, std::string label) : kind_(kind), label_(std::move(label)) {}

DispatchQueue::~DispatchQueue() = default;

std::shared_ptr<DispatchQueue> DispatchQueue::main() {
    static const auto* queue =
        new std::shared_ptr<DispatchQueue>(std::make_shared<DispatchQueue>(Private{}, Kind::Main, "main"));
    return *queue;
}

std::shared_ptr<DispatchQueue> DispatchQueue::global() {
    static const auto* queue = new std::shared_ptr<DispatchQueue>(
        std::make_shared<DispatchQueue>(Private{}, Kind::Concurrent, "global"));
    return *queue;
}

std::shared_ptr<DispatchQueue> DispatchQueue::serial(std::string label) {
    return std::make_shared<DispatchQueue>(Private{}, Kind::Serial, std::move(label));
}

void DispatchQueue::close() {
    closed.store(true);
}

bool DispatchQueue::isClosed() {
    return closed.load();
}

bool DispatchQueue::waitUntilIdle(double seconds) {
    return WorkerPool::shared().closeAndWait(seconds);
}

void DispatchQueue::async(Task task) {
    MURVEL_ASSERT(task, "a queue needs a task");
    if (closed.load()) return;
    auto& det = deterministic();
    if (det.on.load()) {
        {
            std::lock_guard lock(det.mutex);
            det.fifo.emplace_back(shared_from_this(), std::move(task));
        }
        signalActivity();
        return;
    }
    switch (kind_) {
        case Kind::Main: {
            {
                std::lock_guard lock(mutex_);
                pending_.push_back(std::move(task));
            }
            signalActivity();
            return;
        }
        case Kind::Serial: {
            bool startWorker = false;
            {
                std::lock_guard lock(mutex_);
                pending_.push_back(std::move(task));
                // Only the caller that turns draining_ from false to true starts a worker. Three
                // tasks posted before that worker begins yield one pool job, which runs all three
                // in order. The captured self keeps the queue alive meanwhile.
                startWorker = !std::exchange(draining_, true);
            }
            if (startWorker)
                WorkerPool::shared().submit([self = shared_from_this()] { self->drainOnWorker(); });
            return;
        }
        case Kind::Concurrent:
            WorkerPool::shared().submit([self = shared_from_this(), task = std::move(task)]() mutable {
                self->runTask(task);
                signalActivity();
            });
            return;
    }
}

void DispatchQueue::asyncAfter(double seconds, Task task) {
    Clock::currentShared()->schedule(seconds, shared_from_this(), std::move(task));
}

void DispatchQueue::runTask(Task& task) {
    CurrentScope scope(this);
    task();
}

void DispatchQueue::drainOnWorker() {
    for (;;) {
        Task task;
        {
            std::lock_guard lock(mutex_);
            if (closed.load()) pending_.clear();
            if (pending_.empty()) {
                // Cleared under the same lock that found the queue empty, so a task posted just
                // after sees false and starts a new worker. Cleared later, that task could be left
                // with none.
                draining_ = false;
                return;
            }
            task = std::move(pending_.front());
            pending_.pop_front();
        }
        runTask(task);
        // Lets go of the captures before signalling, so a thread woken by the signal finds them
        // released.
        task = nullptr;
        signalActivity();
    }
}

// Takes one of four ways: inline for the queue's own work, pumped here on the deterministic main
// thread, directly on the calling thread for a threaded concurrent queue, or posted and waited
// for. The last blocks until the task has run, so a caller waiting on the main queue needs the
// main thread to be serving it.
void DispatchQueue::sync(Task task) {
    MURVEL_ASSERT(task, "a queue needs a task");
    if (isCurrent()) {
        task();
        return;
    }
    auto& det = deterministic();
    bool onMainThread = std::this_thread::get_id() == mainThreadId().load();
    if (det.on.load() && onMainThread) {
        // Everything runs on this thread: run this queue's earlier tasks, then the task, here and now.
        std::vector<Task> earlier;
        bool wasBusy = false;
        {
            std::lock_guard lock(det.mutex);
            if (kind_ != Kind::Concurrent) {
                for (auto it = det.fifo.begin(); it != det.fifo.end();) {
                    if (it->first.get() == this) {
                        earlier.push_back(std::move(it->second));
                        it = det.fifo.erase(it);
                    } else {
                        ++it;
                    }
                }
                // Marks the queue busy so that a nested pump skips its later tasks. The old value
                // is put back afterwards, as the queue may already be busy further up the stack: a
                // task of A syncs to B, whose task syncs to A.
                wasBusy = std::exchange(busy_, true);
            }
        }
        struct Restore {
            DispatchQueue* queue;
            bool wasBusy;
            ~Restore() {
                if (queue->kind_ == Kind::Concurrent) return;
                std::lock_guard lock(deterministic().mutex);
                queue->busy_ = wasBusy;
            }
        } restore{this, wasBusy};
        for (auto& t : earlier) runTask(t);
        runTask(task);
        return;
    }
    if (kind_ == Kind::Concurrent && !det.on.load()) {
        runTask(task);
        return;
    }
    if (closed.load()) return;  // nothing would run it
    auto latch = std::make_shared<Latch>();
    // The task can be captured by reference because this frame waits for it to finish. The latch
    // is shared instead, since the waiter may see finished and return before notify_all() is
    // called.
    async([latch, &task] {
        try {
            task();
        } catch (...) {
            latch->error = std::current_exception();
        }
        {
            std::lock_guard lock(latch->mutex);
            latch->finished = true;
        }
        latch->done.notify_all();
    });
    std::unique_lock lock(latch->mutex);
    latch->done.wait(lock, [&] { return latch->finished; });
    if (latch->error) std::rethrow_exception(latch->error);
}

bool DispatchQueue::isCurrent() const {
    if (tlsCurrent == this) return true;
    return kind_ == Kind::Main && tlsCurrent == nullptr &&
           std::this_thread::get_id() == mainThreadId().load();
}

// Deterministic mode runs the other queues' tasks on the main thread too, so there the current
// queue decides, and those tasks get false as they would on a worker.
bool DispatchQueue::isMainThread() {
    if (std::this_thread::get_id() != mainThreadId().load()) return false;
    if (!isDeterministic()) return true;
    return tlsCurrent == nullptr || tlsCurrent->kind_ == Kind::Main;
}

void DispatchQueue::setMainThreadToCurrent() {
    mainThreadId().store(std::this_thread::get_id());
}

// Turning the mode on makes the calling thread the main one. The signal wakes threads in
// waitForActivity() so that they can look again under the new mode.
void DispatchQueue::setDeterministicForTesting(bool on) {
    if (on) setMainThreadToCurrent();
    deterministic().on.store(on);
    signalActivity();
}

bool DispatchQueue::isDeterministic() {
    return deterministic().on.load();
}

std::size_t DispatchQueue::discardPendingForTesting() {
    auto& det = deterministic();
    std::size_t count = 0;
    for (;;) {
        // Swapped out so that the tasks are destroyed without the lock; a capture's destructor may
        // call async(), which takes it.
        std::deque<std::pair<std::shared_ptr<DispatchQueue>, Task>> dropped;
        {
            std::lock_guard lock(det.mutex);
            dropped.swap(det.fifo);
        }
        if (dropped.empty()) return count;
        count += dropped.size();
        // Destroying the tasks may post more work; the loop drops that too.
    }
}

bool DispatchQueue::runOneDeterministic() {
    auto& det = deterministic();
    std::shared_ptr<DispatchQueue> queue;
    Task task;
    {
        std::lock_guard lock(det.mutex);
        // Takes the oldest task whose queue is free. If a task of A pumps while the FIFO holds A2
        // then B1, A is busy, so B1 runs and A2 keeps its place.
        for (auto it = det.fifo.begin(); it != det.fifo.end(); ++it) {
            if (it->first->kind_ == Kind::Concurrent || !it->first->busy_) {
                queue = std::move(it->first);
                task = std::move(it->second);
                det.fifo.erase(it);
                if (queue->kind_ != Kind::Concurrent) queue->busy_ = true;
                break;
            }
        }
    }
    if (!queue) return false;
    // Clears busy_ even when the task throws. It is declared after queue and so destroyed first,
    // while the queue is still held.
    struct Release {
        DispatchQueue* queue;
        ~Release() {
            if (queue->kind_ == Kind::Concurrent) return;
            std::lock_guard lock(deterministic().mutex);
            queue->busy_ = false;
        }
    } release{queue.get()};
    queue->runTask(task);
    task = nullptr;
    return true;
}

// Takes the lock afresh for each task, so tasks can post to the main queue as they run; what they
// post runs in this same call.
bool DispatchQueue::runMainQueueTasks() {
    if (std::this_thread::get_id() != mainThreadId().load()) return false;
    auto queue = main();
    bool ran = false;
    for (;;) {
        Task task;
        {
            std::lock_guard lock(queue->mutex_);
            if (queue->pending_.empty()) return ran;
            task = std::move(queue->pending_.front());
            queue->pending_.pop_front();
        }
        queue->runTask(task);
        ran = true;
    }
}

bool DispatchQueue::drainPosted() {
    if (isDeterministic()) {
        bool ran = false;
        while (runOneDeterministic()) ran = true;
        return ran;
    }
    return runMainQueueTasks();
}

std::uint64_t DispatchQueue::activityCount() {
    auto& a = activity();
    std::lock_guard lock(a.mutex);
    return a.count;
}

void DispatchQueue::signalActivity() {
    auto& a = activity();
    {
        std::lock_guard lock(a.mutex);
        ++a.count;
    }
    a.changed.notify_all();
}

// Read activityCount() before looking for work, then pass it as seen. A signal that arrives in
// between has already moved the count, so the wait returns at once instead of missing it.
void DispatchQueue::waitForActivity(std::uint64_t seen, double timeoutSeconds) {
    auto& a = activity();
    std::unique_lock lock(a.mutex);
    auto changed = [&] { return a.count != seen; };
    // An infinite timeout cannot be turned into a clock deadline, so it joins the negative ones
    // and waits without one.
    if (timeoutSeconds < 0 || std::isinf(timeoutSeconds)) {
        a.changed.wait(lock, changed);
    } else {
        a.changed.wait_for(lock, std::chrono::duration<double>(timeoutSeconds), changed);
    }
}

}  // namespace base
