/*
 * Exercises callbacks that wait for named checkpoints: when they run, in which order, and how they
 * are withdrawn. Each test registers waiters through record(), which appends a name to ran, then
 * reaches checkpoints and compares ran with the expected order. Callbacks run inside the
 * registering or reaching call, so no queue is drained before the checks.
 */
#include "model/CheckPointSupervisor.h"

#include <gtest/gtest.h>

namespace murvel {
namespace {

class CheckPointSupervisorTest : public ::testing::Test {
protected:
    CheckPointSupervisor supervisor;
    std::vector<std::string> ran;
    std::function<void()> record(std::string name) {
        return [this, name] { ran.push_back(name); };
    }
};

TEST_F(CheckPointSupervisorTest, CompleteSetsRunAtOnceWithoutWaiting) {
    supervisor.setCheckPointReached("minTimeSplashPassed");
    supervisor.setCheckPointReached("loginDone");
    supervisor.onCheckPointsReached({"minTimeSplashPassed", "loginDone"}, record("both"));
    // An empty set has nothing left to wait for, so it counts as complete and runs at once.
    supervisor.onCheckPointsReached({}, record("empty"));
    EXPECT_EQ(ran, (std::vector<std::string>{"both", "empty"}));
    EXPECT_TRUE(supervisor.checkPointItems().empty());
}

TEST_F(CheckPointSupervisorTest, ACheckpointFiresOnlyOnItsFirstReach) {
    supervisor.onCheckPointReached("loginDone", record("before"));
    supervisor.onCheckPointsReached({"loginDone", "onboardingDone"}, record("pair"));
    supervisor.setCheckPointReached("loginDone");
    supervisor.onCheckPointReached("loginDone", record("between"));
    supervisor.setCheckPointReached("loginDone");
    // The first reach ran "before" but left "pair" waiting for onboardingDone. "between" was
    // registered while loginDone already stood reached, so it ran at once, and the second reach
    // added nothing.
    EXPECT_EQ(ran, (std::vector<std::string>{"before", "between"}));
    supervisor.setCheckPointReached("onboardingDone");
    EXPECT_EQ(ran.back(), "pair");

    // Re-arming: the waiter registered after "not reached" waits for the next reach.
    supervisor.setCheckPointNotReached("loginDone");
    supervisor.onCheckPointReached("loginDone", record("again"));
    EXPECT_EQ(ran.size(), 3u);
    supervisor.setCheckPointReached("loginDone");
    EXPECT_EQ(ran.back(), "again");
}

TEST_F(CheckPointSupervisorTest, NestedReachRunsCompletedWaitersFirstAndNoneTwice) {
    supervisor.onCheckPointReached("a", [this] {
        ran.push_back("a1");
        supervisor.setCheckPointReached("b");
    });
    supervisor.onCheckPointsReached({"a", "b"}, record("ab"));
    supervisor.onCheckPointReached("a", record("a2"));
    supervisor.onCheckPointReached("b", record("b"));
    // Reaching "a" runs a1, which reaches "b" before ab and a2 have had their turn. The nested
    // pass runs ab, a2 and b, so the outer pass must not run them again when it resumes.
    supervisor.setCheckPointReached("a");
    // The nested pass runs every waiter complete by then, in registration order.
    EXPECT_EQ(ran, (std::vector<std::string>{"a1", "ab", "a2", "b"}));
    EXPECT_TRUE(supervisor.checkPointItems().empty());
}

TEST_F(CheckPointSupervisorTest, OwnersWithdrawTheirWaitersByIdentity) {
    auto owner = std::make_shared<int>(1);
    auto equal = std::make_shared<int>(1);
    supervisor.onCheckPointReached("x", owner, record("owned"));
    supervisor.onCheckPointReached("x", record("free"));
    // The pointer has the same value 1 behind it but another address, so nothing is removed; null
    // does not match the ownerless waiter either.
    supervisor.removeCheckPointsForOwner(equal.get());
    supervisor.removeCheckPointsForOwner(nullptr);
    EXPECT_EQ(supervisor.checkPointItems().size(), 2u);
    supervisor.removeCheckPointsForOwner(owner.get());
    supervisor.setCheckPointReached("x");
    EXPECT_EQ(ran, std::vector<std::string>{"free"});
    EXPECT_EQ(CheckPointSupervisor::dumpCheckPointNames({"a", "b"}), "b a ");
}

}  // namespace
}  // namespace murvel
