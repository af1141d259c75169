// The stand-in backend's command table behind the application's HTTP, for pages that show the application's
// screens against the sample archive: every request goes to it instead of the network.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "LookBook.h"
#include "net/Transport.h"

namespace backend {
class Archive;
class Commands;
struct Exchange;
}  // namespace backend

namespace lookbook {

// A fresh sample archive in a temporary folder, signed in, answering each request on the main queue as the
// network would.
class InProcessBackend : public net::Transport {
public:
    static constexpr const char* Origin = "https://127.0.0.1:8443";
    InProcessBackend();
    ~InProcessBackend() override;
    const std::string& session() const { return session_; }

    TaskId send(net::Request request, net::Completion completion) override;
    void cancel(TaskId) override {}

private:
    backend::Exchange call(std::vector<std::string> components);
    static inline int instances_ = 0;
    std::filesystem::path folder_;
    std::unique_ptr<backend::Archive> archive_;
    std::unique_ptr<backend::Commands> commands_;
    std::string session_;
};

// For the life of this object: the application's shell (the main storyboard, with the scenes `install`
// registers) on the stage, signed in to an in-process backend, past its launch screen and without first-use
// hints. Everything is put back at the end.
class InProcessShell {
public:
    InProcessShell(Stage& stage, const std::function<void()>& install);
    ~InProcessShell();
    InProcessShell(const InProcessShell&) = delete;
    InProcessShell& operator=(const InProcessShell&) = delete;

private:
    std::filesystem::path folder_;
    std::shared_ptr<InProcessBackend> backend_;
    std::function<void(const std::string&)> savedHints_;
};

}  // namespace lookbook
