// Port probes against real loopback ports: open, refused, silent (the time-out on the manual clock).
#include <gtest/gtest.h>

#include <optional>

#include "base/DispatchQueue.h"
#include "base/RunLoop.h"
#include "services/PortConnector.h"
#include "support/LoopbackPort.h"
#include "support/ManualClockFixture.h"

namespace murvel {
namespace {

using support::LoopbackPort;

class PortConnectorTest : public support::ManualClockFixture {
protected:
    int calls = 0;
    std::optional<bool> outcome;

    // The connector is a temporary that is gone when this statement ends, so the probe has to keep
    // itself alive until it calls back.
    void tryPort(const std::string& host, int port) {
        PortConnector(host, port).tryWithCompletion([this](bool success) {
            ++calls;
            outcome = success;
        });
    }
    // Runs the main loop because the answer arrives there. ASSERT leaves only this helper; after a
    // time-out the test goes on and its comparison with the empty outcome fails too.
    void waitForOutcome() {
        ASSERT_TRUE(base::RunLoop::main().runUntil([this] { return outcome.has_value(); }, 20));
    }
};

TEST_F(PortConnectorTest, OpenAndRefusedPortsAnswerOnceOnTheMainQueue) {
    struct Case {
        LoopbackPort::Mood mood;
        bool expected;
    };
    for (auto c : {Case{LoopbackPort::Mood::Listening, true}, Case{LoopbackPort::Mood::Refusing, false}}) {
        LoopbackPort port(c.mood);
        // Without this reset the second round would find the first outcome still set, and the wait
        // would end at once.
        calls = 0;
        outcome.reset();
        bool onMain = false;
        // Written out instead of calling tryPort because this callback must also note the queue it
        // runs on.
        PortConnector("127.0.0.1", port.port()).tryWithCompletion([&](bool success) {
            onMain = base::DispatchQueue::main()->isCurrent();
            ++calls;
            outcome = success;
        });
        waitForOutcome();
        EXPECT_EQ(outcome, c.expected);
        EXPECT_TRUE(onMain);
        // The time-out is gone with the outcome: nothing more comes.
        EXPECT_EQ(clock().scheduledCount(), 0u);
        advance(PortConnector::kTimeout + 1);
        EXPECT_EQ(calls, 1);
    }
}

TEST_F(PortConnectorTest, SilentPortFailsWhenTheTimeLimitPasses) {
    LoopbackPort port(LoopbackPort::Mood::Silent);
    tryPort("127.0.0.1", port.port());
    runUntilIdle();  // resolves and starts connecting
    // Stops 0.01 s short of the limit, so the next step of 0.01 lands on it: the failure may come
    // neither earlier nor later.
    advance(PortConnector::kTimeout - 0.01);
    EXPECT_FALSE(outcome.has_value());
    advance(0.01);
    EXPECT_EQ(outcome, false);
    // A further full time-out shows that the failure is reported once and no timer is left to
    // repeat it.
    advance(PortConnector::kTimeout);
    EXPECT_EQ(calls, 1);
}

TEST_F(PortConnectorTest, HostsAndPortsThatCannotBeTriedFail) {
    // An empty host, and ports outside 1 to 65535. The failure still comes through the callback,
    // exactly once, so callers need no separate path for bad input.
    for (auto [host, port] : {std::pair<std::string, int>{"", 143}, {"127.0.0.1", 0}, {"127.0.0.1", 70000}}) {
        calls = 0;
        outcome.reset();
        tryPort(host, port);
        runUntilIdle();
        EXPECT_EQ(outcome, false) << host << ":" << port;
        EXPECT_EQ(calls, 1);
    }
}

// As the application runs it: started from a worker queue, on the system clock, with real threads.
TEST(PortConnectorThreadedTest, StartedFromAWorkerAnswersOnTheMainThread) {
    // Makes this thread the main one for the loop. Without it the loop that runs below would not
    // be the one that receives the answer.
    base::RunLoop::main().attachToCurrentThread();
    LoopbackPort port(LoopbackPort::Mood::Listening);
    std::optional<bool> outcome;
    bool onMain = false;
    base::DispatchQueue::global()->async([&] {
        PortConnector("127.0.0.1", port.port()).tryWithCompletion([&](bool success) {
            onMain = base::DispatchQueue::isMainThread();
            outcome = success;
        });
    });
    // The locals are captured by reference across threads, so the test must stay here until the
    // answer has been written.
    ASSERT_TRUE(base::RunLoop::main().runUntil([&] { return outcome.has_value(); }, 20));
    EXPECT_EQ(outcome, true);
    EXPECT_TRUE(onMain);
}

}  // namespace
}  // namespace murvel
