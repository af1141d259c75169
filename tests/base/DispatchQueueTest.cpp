/*
 * Exercises DispatchQueue and RunLoop in two modes. In deterministic mode posted work waits until
 * a thread pumps the main run loop or calls sync, and then runs on the pumping thread in a fixed
 * order, so the tests can compare exact logs. In threaded mode serial and global queues run their
 * work off the main thread, while the main queue still needs its run loop attached and pumped. The
 * teardown test in between checks that leaving deterministic mode drops unfinished work.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "base/DispatchQueue.h"
#include "base/RunLoop.h"
#include "support/ManualClockFixture.h"

namespace {

using base::DispatchQueue;
using base::RunLoop;

// --- deterministic mode
// --------------------------------------------------------------------------------------

class DeterministicQueueTest : public support::ManualClockFixture {
protected:
    // Tasks append here in the order they run. No lock is needed, since in this mode they run on
    // the thread that pumps.
    std::vector<std::string> log;
};

TEST_F(DeterministicQueueTest, RunsEveryQueueOnThePumpingThreadInPostingOrder) {
    auto a = DispatchQueue::serial("a");
    auto b = DispatchQueue::serial("b");
    auto main = DispatchQueue::main();
    // Builds a task that checks where it runs and then logs its name. The name and queue are
    // captured by copy because these parameters are gone by the time the task runs.
    auto note = [&](std::string what, const std::shared_ptr<DispatchQueue>& queue) {
        return [&, what, queue] {
            EXPECT_TRUE(queue->isCurrent()) << what;
            // All queues share one thread here, yet only a task of the main queue counts as being
            // on the main thread.
            EXPECT_EQ(DispatchQueue::isMainThread(), queue == main) << what;
            log.push_back(what);
        };
    };
    a->async(note("a1", a));
    main->async(note("m1", main));
    b->async(note("b1", b));
    a->async(note("a2", a));
    DispatchQueue::global()->async(note("g1", DispatchQueue::global()));
    // async only posts; nothing runs before the pump. Outside any task the test's thread counts as
    // the main queue.
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(main->isCurrent());
    EXPECT_FALSE(a->isCurrent());

    RunLoop::main().runUntilIdle();
    // The order is that of posting across all queues, not queue by queue: "b1" comes between "a1"
    // and "a2".
    EXPECT_EQ(log, (std::vector<std::string>{"a1", "m1", "b1", "a2", "g1"}));
}

TEST_F(DeterministicQueueTest, SyncRunsTheQueuesEarlierTasksFirstAndIsInlineOnItsOwnQueue) {
    auto a = DispatchQueue::serial("a");
    auto b = DispatchQueue::serial("b");
    a->async([&] { log.push_back("a1"); });
    b->async([&] { log.push_back("b1"); });
    // sync first runs what was already waiting on this queue, so "a1" precedes "a-sync". Work on
    // other queues stays put: "b1" runs only at the later pump.
    a->sync([&] {
        EXPECT_TRUE(a->isCurrent());
        log.push_back("a-sync");
        a->sync([&] { log.push_back("a-sync-nested"); });  // on its own queue: inline, no deadlock
    });
    EXPECT_EQ(log, (std::vector<std::string>{"a1", "a-sync", "a-sync-nested"}));
    runUntilIdle();
    EXPECT_EQ(log.back(), "b1");
}

TEST_F(DeterministicQueueTest, SyncPassesExceptionsToTheCaller) {
    auto a = DispatchQueue::serial("a");
    EXPECT_THROW(a->sync([] { throw std::runtime_error("boom"); }), std::runtime_error);
    // The exception must not leave the queue marked as busy, or this task would never run.
    a->async([&] { log.push_back("still works"); });
    runUntilIdle();
    EXPECT_EQ(log, (std::vector<std::string>{"still works"}));
}

TEST_F(DeterministicQueueTest, NestedPumpNeverEntersABusySerialQueue) {
    auto a = DispatchQueue::serial("a");
    a->async([&] {
        log.push_back("a1 start");
        // Posted to the queue that is running right now, so it has to wait until the current task
        // returns, even though the nested pump below runs "m".
        a->async([&] { log.push_back("a2"); });
        DispatchQueue::main()->async([&] { log.push_back("m"); });
        RunLoop::main().runUntilIdle();  // runs other queues' work, not a2 while a1 is running
        log.push_back("a1 end");
    });
    runUntilIdle();
    EXPECT_EQ(log, (std::vector<std::string>{"a1 start", "m", "a1 end", "a2"}));
}

TEST_F(DeterministicQueueTest, WorkFromAnotherThreadIsPumpedByRunUntil) {
    auto session = DispatchQueue::serial("session");
    std::atomic<bool> delivered{false};
    bool ranOnSession = false;
    std::thread network([&] {
        session->async([&] {
            ranOnSession = session->isCurrent();
            delivered = true;
        });
        // sync from a foreign thread waits until the pumping thread has run it
        DispatchQueue::main()->sync([&] { log.push_back("synced from network thread"); });
    });
    // Pumping has to come before the join: the other thread is blocked in sync until its block has
    // run here, so joining first would wait forever. The condition covers both tasks, and the
    // timeout ends a run that gets stuck.
    EXPECT_TRUE(RunLoop::main().runUntil([&] { return delivered.load() && log.size() == 1; }, 30));
    network.join();
    EXPECT_TRUE(ranOnSession);
}

TEST_F(DeterministicQueueTest, RunUntilGivesUpAfterItsTimeout) {
    EXPECT_FALSE(RunLoop::main().runUntil([] { return false; }, 0.01));
}

TEST_F(DeterministicQueueTest, RunReturnsAfterStop) {
    DispatchQueue::main()->async([&] {
        log.push_back("first");
        // stop is posted from inside a task, so run has to pick up work added while it is running
        // before it can return.
        DispatchQueue::main()->async([&] { RunLoop::main().stop(); });
    });
    RunLoop::main().run();
    EXPECT_EQ(log, (std::vector<std::string>{"first"}));
}

TEST(DeterministicTeardownTest, LeftOverWorkIsDroppedAtTeardown) {
    // Declared outside the block because the leftover tasks refer to it and it is read after the
    // scope has ended.
    bool ran = false;
    {
        support::ManualClockScope scope;
        DispatchQueue::serial("left over")->async([&] { ran = true; });
        DispatchQueue::main()->asyncAfter(1, [&] { ran = true; });
    }
    EXPECT_FALSE(DispatchQueue::isDeterministic());
    // Zero means that teardown itself had already emptied the queues.
    EXPECT_EQ(DispatchQueue::discardPendingForTesting(), 0u);
    EXPECT_FALSE(ran);
}

// --- threaded mode
// -------------------------------------------------------------------------------------------

struct Gate {
    std::mutex mutex;
    std::condition_variable changed;
    int count = 0;
    // The count changes under the mutex so that a waiter cannot miss it between testing the count
    // and going to sleep. Notifying after the unlock lets the woken thread take the mutex at once.
    void arrive() {
        {
            std::lock_guard lock(mutex);
            ++count;
        }
        changed.notify_all();
    }
    // False when fewer than `n` arrived within `seconds` (a queue that never ran its work).
    bool waitFor(int n, int seconds = 60) {
        // The predicate form ignores spurious wake-ups and, on timeout, returns whether the count
        // was reached after all.
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(seconds), [&] { return count >= n; });
    }
};

TEST(ThreadedQueueTest, SerialQueueRunsTasksInOrderOneAtATimeOffTheMainThread) {
    ASSERT_FALSE(DispatchQueue::isDeterministic());
    auto queue = DispatchQueue::serial("ordered");
    // The vector and the plain bools are unguarded on purpose: they rely on the queue running one
    // task at a time, and on the final sync before this thread reads them.
    std::vector<int> order;
    std::atomic<int> inside{0};
    bool overlapped = false, onMain = false, wasCurrent = true;
    for (int i = 0; i < 500; ++i) {
        queue->async([&, i] {
            // fetch_add returns the value before the addition, so anything but zero means another
            // task is still between its add and its subtract.
            if (inside.fetch_add(1) != 0) overlapped = true;
            onMain = onMain || DispatchQueue::isMainThread();
            wasCurrent = wasCurrent && queue->isCurrent();
            order.push_back(i);
            inside.fetch_sub(1);
        });
    }
    queue->sync([] {});  // waits for everything posted before it
    // A fatal check, because the loop below indexes up to 499.
    ASSERT_EQ(order.size(), 500u);
    for (int i = 0; i < 500; ++i) ASSERT_EQ(order[i], i);
    EXPECT_FALSE(overlapped);
    EXPECT_FALSE(onMain);
    EXPECT_TRUE(wasCurrent);
    EXPECT_FALSE(queue->isCurrent());
}

TEST(ThreadedQueueTest, SyncAcrossQueuesAndOnItsOwnQueueDoesNotDeadlock) {
    auto a = DispatchQueue::serial("a");
    auto b = DispatchQueue::serial("b");
    std::vector<std::string> log;
    a->sync([&] {
        log.push_back("a");
        // Queue a is still busy while b runs this block, and both the nested call on b and the
        // later one on a must run inline, as waiting for their own queue would never end.
        b->sync([&] {
            EXPECT_TRUE(b->isCurrent());
            log.push_back("b");
            b->sync([&] { log.push_back("b inline"); });
        });
        a->sync([&] { log.push_back("a inline"); });
    });
    EXPECT_EQ(log, (std::vector<std::string>{"a", "b", "b inline", "a inline"}));
}

TEST(ThreadedQueueTest, ManyQueuesAndTheGlobalQueueAllFinish) {
    // The work holds what it touches: after a failed wait, work that runs late finds it alive.
    auto gate = std::make_shared<Gate>();
    auto misplaced = std::make_shared<std::atomic<int>>(0);
    std::vector<std::shared_ptr<DispatchQueue>> queues;
    for (int i = 0; i < 100; ++i) queues.push_back(DispatchQueue::serial("q" + std::to_string(i)));
    for (auto& q : queues) {
        // The task holds its queue weakly so that it does not itself keep the queue alive. A queue
        // that is already gone counts as misplaced.
        q->async([gate, misplaced, queue = std::weak_ptr<DispatchQueue>(q)] {
            auto own = queue.lock();
            if (!own || !own->isCurrent() || DispatchQueue::isMainThread()) ++*misplaced;
            gate->arrive();
        });
    }
    for (int i = 0; i < 50; ++i) {
        DispatchQueue::global()->async([gate, misplaced] {
            if (DispatchQueue::isMainThread()) ++*misplaced;
            gate->arrive();
        });
    }
    // 100 serial tasks and 50 global ones make 150 arrivals.
    ASSERT_TRUE(gate->waitFor(150)) << gate->count << " of 150 ran";
    EXPECT_EQ(*misplaced, 0) << "work ran on the main thread or outside its own queue";
}

TEST(ThreadedQueueTest, MainQueueWorkFromOtherThreadsRunsOnTheMainThread) {
    // Makes the test's thread the main one before another thread posts to the main queue.
    RunLoop::main().attachToCurrentThread();
    int ran = 0;
    bool allOnMain = true;
    std::thread other([&] {
        for (int i = 0; i < 3; ++i) {
            // The tasks and the condition of runUntil both run on the main thread, so the counter
            // and the flag need no atomics.
            DispatchQueue::main()->async([&] {
                allOnMain = allOnMain && DispatchQueue::isMainThread() && DispatchQueue::main()->isCurrent();
                ++ran;
            });
        }
    });
    EXPECT_TRUE(RunLoop::main().runUntil([&] { return ran == 3; }, 30));
    other.join();
    EXPECT_TRUE(allOnMain);
}

TEST(ThreadedQueueTest, SystemClockHandsDueWorkToItsQueue) {
    RunLoop::main().attachToCurrentThread();
    bool ran = false;
    // Even with a delay of zero the work is not run inline; it needs the pump below.
    DispatchQueue::main()->asyncAfter(0, [&] { ran = true; });
    EXPECT_TRUE(RunLoop::main().runUntil([&] { return ran; }, 30));
}

}  // namespace
