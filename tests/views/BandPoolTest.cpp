// The pool that draws the bands of a frame in parallel, used again in a process forked from one that used it
// (as the application walk forks the running application).
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>

#include "views/BandPool.h"

namespace {

using views::compositing::BandPool;

TEST(BandPoolTest, AForkedProcessDrawsEveryBandOnItsOwnThread) {
    auto& pool = BandPool::shared();
    std::atomic<int> ran{0};
    pool.run(64, [&](int) { ++ran; });
    ASSERT_EQ(ran.load(), 64);

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The workers are not in this process: waiting for them would never end.
        ::alarm(10);
        std::atomic<int> inChild{0};
        pool.run(64, [&](int) { ++inChild; });
        ::_exit(inChild.load() == 64 && pool.threads() == 1 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
    // The parent keeps its workers.
    ran = 0;
    pool.run(64, [&](int) { ++ran; });
    EXPECT_EQ(ran.load(), 64);
}

}  // namespace
