// murvel-backend --data DIR [--port N] [--seed] [--ca-out FILE]
//
// The local stand-in backend: serves one person's archive on https://127.0.0.1:PORT/Vello/ and prints
// "listening on https://127.0.0.1:PORT/Vello/ ca=PATH" once it accepts connections. Stops on SIGTERM.
#include "SampleArchive.h"
#include "Service.h"

#include <signal.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

namespace {

int usage(const char* message) {
    if (message) std::cerr << message << "\n";
    std::cerr
        << "Usage: murvel-backend --data DIR [--port N] [--seed] [--ca-out FILE] [--fail COMMAND=STATUS]...\n"
           "\n"
           "  --data DIR     folder of the archive (SQLite) and the certificates\n"
           "  --port N       port on 127.0.0.1 (default 8443; 0 picks a free one)\n"
           "  --seed         fill an empty archive with the sample archive, and attach its sample account\n"
           "                 to every installation that signs in without one (login state 2, so that the\n"
           "                 on-device providers upload); without --seed such installations stay without\n"
           "                 an account (login state 3) and reach only the records they upload; also\n"
           "                 makes the demo account that demo mode signs in to and writes its id to\n"
           "                 DIR/demo-account-id\n"
           "  --ca-out FILE  also write the CA certificate to FILE\n"
           "  --fail C=S     make every call of command C fail with status S (503 or 429; tests)\n";
    return message ? 2 : 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::string dataDir, caOut;
    int port = 8443;
    bool seed = false;
    std::vector<std::pair<std::string, int>> failures;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        if (arg == "--data") {
            const char* v = value();
            if (!v) return usage("--data needs a folder");
            dataDir = v;
        } else if (arg == "--port") {
            const char* v = value();
            char* end = nullptr;
            long p = v ? std::strtol(v, &end, 10) : -1;
            if (!v || *end != '\0' || p < 0 || p > 65535)
                return usage("--port needs a number from 0 to 65535");
            port = static_cast<int>(p);
        } else if (arg == "--seed") {
            seed = true;
        } else if (arg == "--ca-out") {
            const char* v = value();
            if (!v) return usage("--ca-out needs a file");
            caOut = v;
        } else if (arg == "--fail") {
            // Test switch: COMMAND=500, COMMAND=503 or COMMAND=429 makes every call of the command fail so.
            const char* v = value();
            std::string s = v ? v : "";
            auto eq = s.find('=');
            std::string status = eq == std::string::npos ? "" : s.substr(eq + 1);
            if (status != "500" && status != "503" && status != "429") {
                return usage("--fail needs COMMAND=500, COMMAND=503 or COMMAND=429");
            }
            failures.emplace_back(s.substr(0, eq), std::stoi(s.substr(eq + 1)));
        } else if (arg == "-h" || arg == "--help") {
            return usage(nullptr);
        } else {
            return usage(("Unknown argument: " + arg).c_str());
        }
    }
    if (dataDir.empty()) return usage("--data is required");

    // A client that hangs up mid-answer makes the write fail with EPIPE; it never ends the service.
    signal(SIGPIPE, SIG_IGN);
    // Every thread inherits the blocked signals; the main thread waits for them below.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    try {
        backend::Service service(dataDir);
        if (seed && service.archive().recordCount() == 0) {
            backend::SampleArchive::fill(service.commands());
        }
        if (seed) {
            service.commands().setAttachSampleAccount(true);
            // The demo account that demo mode signs in to; the local run puts its id into the settings.
            std::ofstream(std::filesystem::path(dataDir) / "demo-account-id")
                << backend::SampleArchive::demoAccountId(service.commands()) << "\n";
        }
        for (const auto& [command, status] : failures) service.commands().setForcedFailure(command, status);
        service.start(port);
        std::string ca = std::filesystem::absolute(service.caFile()).string();
        if (!caOut.empty()) {
            std::filesystem::copy_file(ca, caOut, std::filesystem::copy_options::overwrite_existing);
            ca = std::filesystem::absolute(caOut).string();
        }
        std::cout << "listening on " << service.baseUrl() << " ca=" << ca << std::endl;
        int received = 0;
        sigwait(&signals, &received);
        service.stop();
    } catch (const std::exception& e) {
        std::cerr << "murvel-backend: " << e.what() << std::endl;
        return 1;
    }
    return 0;
}
