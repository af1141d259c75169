// The application ends cleanly while requests are still open: `murvel --headless` against a backend that
// fails the sign-in clients' ids with 500 while it holds every other call unanswered. Run again and again:
// an answer arriving late must find nothing destroyed.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

#include "Service.h"
#include "support/Spawn.h"
#include "support/TempAppFolder.h"

namespace {

struct Outcome {
    int status = 0;
    std::string errors;
};

Outcome runHeadless(const std::filesystem::path& home, const std::string& backend, const std::string& ca) {
    std::filesystem::path errors = home / "stderr.txt";
    std::filesystem::remove(errors);
    support::Spawn spawn;
    spawn.program = MURVEL_APP_BINARY;
    spawn.arguments = {"--headless", "--backend", backend, "--ca-file", ca};
    spawn.set = {{"HOME", home.string()}};
    spawn.unset = {"XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME"};
    spawn.errors = errors.string();
    pid_t child = spawn.start();
    Outcome run;
    ::waitpid(child, &run.status, 0);
    std::ifstream in(errors);
    std::stringstream text;
    text << in.rdbuf();
    run.errors = text.str();
    return run;
}

TEST(ExitTest, EndsCleanlyWhileRequestsAreStillOpen) {
    support::TempAppFolderScope folder;
    auto dataDir = folder.root() / "backend";
    std::filesystem::create_directories(dataDir);
    // The gate outlives the service: its workers still read it after the test's end releases them.
    std::mutex mutex;
    std::condition_variable released;
    bool release = false;
    backend::Service service(dataDir.string());
    service.commands().setForcedFailure("clientidsandscopes", 500);
    service.commands().setBeforeCommand([&](const std::string& command) {
        if (command == "clientidsandscopes") return;
        std::unique_lock lock(mutex);
        released.wait(lock, [&] { return release; });
    });
    service.start(0);
    struct Release {
        std::mutex& mutex;
        std::condition_variable& released;
        bool& release;
        ~Release() {
            {
                std::lock_guard lock(mutex);
                release = true;
            }
            released.notify_all();
        }
    } releaseAtEnd{mutex, released, release};

    for (int i = 0; i < 5; ++i) {
        auto home = folder.root() / ("home" + std::to_string(i));
        std::filesystem::create_directories(home);
        Outcome run = runHeadless(home, service.baseUrl(), service.caFile());
        ASSERT_TRUE(WIFEXITED(run.status))
            << "run " << i << " ended by signal " << WTERMSIG(run.status) << "\n"
            << run.errors;
        EXPECT_EQ(WEXITSTATUS(run.status), 1) << run.errors;
        EXPECT_EQ(run.errors.find("Sanitizer"), std::string::npos) << run.errors;
        EXPECT_NE(run.errors.find("sign-in failed"), std::string::npos) << run.errors;
    }
}

}  // namespace
