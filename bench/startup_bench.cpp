// From process start to the first rendered frame of the controller tree (`murvel --first-frame`, the
// headless renderer), pointed at the local backend; and a bare process that links the same libraries and
// exits. The difference is the cost of launching the application.
#include "SampleArchive.h"
#include "Service.h"
#include "base/TemporaryFolder.h"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace {

// Owns the running service and its folder. `scratch` is declared before the other members, so it
// exists when the constructor body asks for its path and is destroyed after them.
struct Backend {
    Backend() {
        dir = scratch.path().string();
        service = std::make_unique<backend::Service>(dir + "/backend");
        backend::SampleArchive::fill(service->commands());
        service->commands().setAttachSampleAccount(true);  // the sample archive is the sample account's
        // Port 0 leaves the choice of a free port to the system, so the address can be put
        // together only after the start.
        service->start(0);
        url = "https://127.0.0.1:" + std::to_string(service->port()) + "/Vello/";
    }
    ~Backend() {
        service->stop();
        service.reset();
    }
    base::TemporaryFolder scratch{"murvel-startup-bench"};
    std::string dir, url;
    std::unique_ptr<backend::Service> service;
};

// Built on the first call and then shared by both benchmarks, so the archive is filled once. Each
// calls it ahead of its loop, which keeps that work out of the timing.
Backend& localBackend() {
    static Backend backend;
    return backend;
}

// Runs the program to its end; false unless it exited with 0.
bool run(const std::vector<std::string>& args, const std::string& home) {
    // The child gets exactly these variables and none of the parent's, with its home and XDG
    // folders placed under `home`.
    std::vector<std::string> env{"HOME=" + home,
                                 "XDG_CACHE_HOME=" + home + "/cache",
                                 "XDG_DATA_HOME=" + home + "/data",
                                 "XDG_CONFIG_HOME=" + home + "/config",
                                 std::string("MURVEL_SETTINGS=") + MURVEL_SETTINGS_PATH,
                                 "SDL_VIDEODRIVER=dummy"};
    // Both lists point into the strings of `args` and `env`, which must stay unchanged until the
    // spawn, and each ends with the null pointer that posix_spawn requires.
    std::vector<char*> argv, envp;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid;
    int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns its error number directly. After a failure `pid` is not set, so there is
    // nothing to wait for.
    if (rc != 0) return false;
    int status = 0;
    waitpid(pid, &status, 0);
    // A child killed by a signal has no exit code, so WIFEXITED is tested first.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void BM_BareProcess(benchmark::State& state) {
    auto& backend = localBackend();
    for (auto _ : state) {
        if (!run({MURVEL_BARE_PATH}, backend.dir)) state.SkipWithError("the bare process failed");
    }
}
// Real time is used because the work happens in a child, whose CPU time the benchmark's own CPU
// clock would miss. This makes 3 x 20 = 60 measured launches.
BENCHMARK(BM_BareProcess)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20)->Repetitions(3);

void BM_ColdStartToFirstFrame(benchmark::State& state) {
    auto& backend = localBackend();
    const std::string frame = backend.dir + "/first-frame.png";
    for (auto _ : state) {
        if (!run({MURVEL_APP_PATH, "--first-frame", frame, "--backend", backend.url, "--ca-file",
                  backend.service->caFile()},
                 backend.dir)) {
            state.SkipWithError("the application did not render its first frame");
        }
    }
}
BENCHMARK(BM_ColdStartToFirstFrame)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(20)
    ->Repetitions(3);

}  // namespace

BENCHMARK_MAIN();
