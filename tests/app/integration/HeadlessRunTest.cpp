// `murvel --headless` as a script runs it (./run --headless): the program against the stand-in backend on a
// copy of the sample archive, the sample account attached at sign-in (--seed), with the settings ./run
// writes (tools/run-settings). Every line of the summary is checked against what the backend holds, and a
// backend that goes away after the sign-in ends the run with a reason and status 1 within the step limit.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include "LocalBackendTest.h"
#include "model/DentFilter.h"
#include "model/PreferencesManager.h"
#include "model/QueryVelloRetriever.h"
#include "support/SourceTree.h"
#include "support/Spawn.h"

namespace murvel {
namespace {

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::stringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

struct Outcome {
    bool ended = false;  // by itself, within the test's limit
    int status = -1;
    std::string output, errors;
    double seconds = 0;
};

class HeadlessRunTest : public LocalBackendTest {
protected:
    HeadlessRunTest() : LocalBackendTest(Archive::Sample) {}
    void prepare(backend::Service& backend) override { backend.commands().setAttachSampleAccount(true); }

    // Writes the settings as ./run does, runs the program (killed after `limit` seconds: a hang fails the
    // test instead of holding it) and gathers what it printed.
    Outcome run(std::vector<std::pair<std::string, std::string>> environment, double limit) {
        const auto samples = folder.root() / "run-samples";
        const auto settingsErrors = folder.root() / "settings-errors.txt";
        support::Spawn settings;
        settings.program = "/bin/bash";
        settings.arguments = {(support::sourceTree() / "tools/run-settings").string(), samples.string(),
                              service().baseUrl()};
        settings.errors = settingsErrors.string();
        int settingsStatus = -1;
        ::waitpid(settings.start(), &settingsStatus, 0);
        EXPECT_TRUE(WIFEXITED(settingsStatus) && WEXITSTATUS(settingsStatus) == 0)
            << readFile(settingsErrors);

        const auto home = folder.root() / "home";
        std::filesystem::create_directories(home);
        const auto output = folder.root() / "stdout.txt", errors = folder.root() / "stderr.txt";
        support::Spawn spawn;
        spawn.program = MURVEL_APP_BINARY;
        spawn.arguments = {"--headless", "--backend", service().baseUrl(), "--ca-file", service().caFile()};
        spawn.set = {{"HOME", home.string()}, {"MURVEL_SETTINGS", (samples / "settings.json").string()}};
        spawn.set.insert(spawn.set.end(), environment.begin(), environment.end());
        spawn.unset = {"XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME",
                       "MURVEL_HEADLESS_STEP_LIMIT"};
        spawn.output = output.string();
        spawn.errors = errors.string();

        const auto started = std::chrono::steady_clock::now();
        const pid_t child = spawn.start();
        EXPECT_GT(child, 0);
        std::mutex mutex;
        std::condition_variable ended;
        bool done = false, killed = false;
        std::thread watchdog([&] {
            std::unique_lock lock(mutex);
            if (!ended.wait_for(lock, std::chrono::duration<double>(limit), [&] { return done; })) {
                killed = true;
                ::kill(child, SIGKILL);
            }
        });
        int status = 0;
        ::waitpid(child, &status, 0);
        {
            std::lock_guard lock(mutex);
            done = true;
        }
        ended.notify_all();
        watchdog.join();

        Outcome outcome;
        outcome.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        outcome.ended = !killed && WIFEXITED(status);
        outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        outcome.output = readFile(output);
        outcome.errors = readFile(errors);
        return outcome;
    }
};

TEST_F(HeadlessRunTest, PrintsEveryLineOfTheSummaryAndEndsWithZero) {
    // What the backend holds for the sample account, read by an installation of this process's own.
    ASSERT_NO_FATAL_FAILURE(signInDevice("6A1B0C3D-2E4F-4A5B-8C7D-9E0F1A2B3C4D"));
    auto count = [] {
        auto request =
            StringVelloRetriever::withCommand("querycount", {DentFilter::emptyFilterURLRepresentation()});
        EXPECT_TRUE(changeOf(request, "response", [&] { request->fetch(); }));
        return std::stoll(request->response().value_or("-1"));
    };
    auto query =
        QueryVelloRetriever::withQuery({DentFilter::emptyFilterURLRepresentation()}, 40, std::nullopt, 0);
    ASSERT_TRUE(changeOf(query, "items", [&] { query->fetch(); }));
    ASSERT_TRUE(query->items());
    std::map<std::string, int> byCategory;
    for (const auto& dent : *query->items()) ++byCategory[dent->category()];
    std::string records = "Records: " + std::to_string(query->items()->size());
    const char* separator = " (";
    for (const auto& [category, count] : byCategory) {
        records += separator + category + " " + std::to_string(count);
        separator = ", ";
    }
    records += ")";
    auto preferences = PreferencesManager::make();
    ASSERT_TRUE(base::RunLoop::main().runUntil(
        [&] { return preferences->loadState() == PreferencesManager::LoadState::Loaded; }, 60));
    const auto groups = preferences->groups();
    ASSERT_FALSE(groups.empty());
    const long long recordsBefore = count();

    auto run = this->run({}, 200);
    ASSERT_TRUE(run.ended) << "no end within 200 s\n" << run.output << run.errors;
    EXPECT_EQ(run.status, 0) << run.output << run.errors;
    EXPECT_EQ(run.errors.find("Sanitizer"), std::string::npos) << run.errors;

    const auto lines = linesOf(run.output);
    auto line = lines.begin();
    auto next = [&]() -> std::string { return line == lines.end() ? "<no more lines>" : *line++; };
    EXPECT_EQ(next(), "Login state: 2 (signed in, account attached)") << run.output;
    EXPECT_TRUE(next().starts_with("Session: ****")) << run.output;
    EXPECT_EQ(next(), records) << run.output;
    EXPECT_EQ(next(), "Preferences: " + std::to_string(groups.size()) + " groups") << run.output;
    for (const auto& group : groups) {
        std::string expected = "  " + group.groupName() + " (" + std::to_string(group.groupId()) + "):";
        separator = " ";
        for (const auto& item : group.preferences()) {
            auto value = item.value();
            expected += separator + item.name() + "=" + (value ? PreferencesManager::textValue(*value) : "");
            separator = ", ";
        }
        EXPECT_EQ(next(), expected) << run.output;
    }
    EXPECT_EQ(next(), "Backend reachable: yes") << run.output;
    // Each sample store of resources/samples gave records, and the backend holds that many more.
    std::set<std::string> providers;
    long long sum = 0;
    for (int i = 0; i < 4; ++i) {
        const std::string collected = next();
        std::smatch match;
        ASSERT_TRUE(std::regex_match(collected, match, std::regex(R"(Collected by (\w+): (\d+) records)")))
            << run.output;
        providers.insert(match[1]);
        EXPECT_GT(std::stoll(match[2]), 0) << collected;
        sum += std::stoll(match[2]);
    }
    EXPECT_EQ(providers, (std::set<std::string>{"ContactsProvider", "PhotosProvider", "CalendarProvider",
                                                "LocationProvider"}));
    EXPECT_EQ(count(), recordsBefore + sum);
    const std::string log = next();
    ASSERT_TRUE(log.starts_with("Request log: ")) << run.output;
    const std::filesystem::path logPath = log.substr(13);
    EXPECT_TRUE(logPath.string().starts_with((folder.root() / "home").string())) << log;
    EXPECT_NE(readFile(logPath).find("signin"), std::string::npos) << log;
    EXPECT_EQ(line, lines.end()) << run.output;
}

TEST_F(HeadlessRunTest, ABackendGoneAfterTheSignInEndsTheRunWithItsReason) {
    // The first call after the sign-in is answered; then the backend stops listening.
    const std::string backendURL = service().baseUrl();
    std::atomic<bool> signedIn{false}, going{false};
    std::thread stopper;
    std::mutex stopperLock;
    service().commands().setBeforeCommand([&](const std::string& command) {
        if (command == "signin") {
            signedIn = true;
        } else if (signedIn && !going.exchange(true)) {
            std::lock_guard lock(stopperLock);
            stopper = std::thread([&] { service().stop(); });
        }
    });
    // Steps of 10 s: long enough for a sign-in on a loaded machine under the sanitizers, short enough that
    // the run ends well within the test's limit once the backend is gone.
    auto run = this->run({{"MURVEL_HEADLESS_STEP_LIMIT", "10"}}, 150);
    {
        std::lock_guard lock(stopperLock);
        if (stopper.joinable()) stopper.join();
    }
    EXPECT_TRUE(going);
    ASSERT_TRUE(run.ended) << "no end within 150 s\n" << run.output << run.errors;
    EXPECT_EQ(run.status, 1) << run.output << run.errors;
    // Four steps of 10 s at most after the sign-in, and the time to start and end.
    EXPECT_LT(run.seconds, 100) << run.output << run.errors;
    EXPECT_NE(run.errors.find("no answer in time (the backend at " + backendURL + " does not answer)"),
              std::string::npos)
        << run.errors;
    EXPECT_EQ(run.errors.find("Sanitizer"), std::string::npos) << run.errors;
}

}  // namespace
}  // namespace murvel
