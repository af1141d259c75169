// The stand-in backend's command table behind the application's HTTP, for pages that show screens as they
// load: a fresh sample archive in a temporary folder, signed in, answering each request on the main queue.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Archive.h"
#include "Commands.h"
#include "SampleArchive.h"
#include "Service.h"
#include "base/DispatchQueue.h"
#include "base/Json.h"
#include "net/Transport.h"

namespace lookbook {

class InProcessBackend : public net::Transport {
public:
    static constexpr const char* Origin = "https://127.0.0.1:8443";
    InProcessBackend()
        : folder_(std::filesystem::temp_directory_path() /
                  ("murvel-lookbook-timeline-" + std::to_string(::getpid()) + "-" + std::to_string(++instances_))) {
        std::filesystem::create_directories(folder_);
        archive_ = std::make_unique<backend::Archive>(folder_.string());
        commands_ = std::make_unique<backend::Commands>(*archive_);
        backend::SampleArchive::fill(*commands_);
        commands_->setAttachSampleAccount(true);
        const std::string device = "0F8C7A6B-2222-4333-8444-955566667777";
        call({"handshake", "validate", device});
        call({"handshake", "acknowledge", device});
        auto signin = call({"signin", device, "Murvel", "1.0", "1"});
        auto answer = base::Json::parse(signin.answer);
        if (answer && answer->getArray() && answer->array().size() >= 2) session_ = answer->array()[1].stringValue();
    }
    ~InProcessBackend() override {
        commands_.reset();
        archive_.reset();
        std::filesystem::remove_all(folder_);
    }
    const std::string& session() const { return session_; }

    TaskId send(net::Request request, net::Completion completion) override {
        backend::Exchange exchange;
        exchange.method = request.method;
        exchange.body = std::string(reinterpret_cast<const char*>(request.body.bytes()), request.body.size());
        auto headers = request.headers;
        exchange.header = [headers](const std::string& name) { return headers.value(name).value_or(""); };
        exchange.origin = Origin;
        std::vector<std::string> parts;
        if (!backend::Service::splitPath(request.url.path(), parts)) {
            exchange.reply(400, "Malformed path");
        } else if (!parts.empty() && parts[0] == "Vello") {
            exchange.components.assign(parts.begin() + 1, parts.end());
            commands_->handle(exchange);
        } else if (parts.size() == 2 && parts[0] == "content") {
            commands_->download(parts[1], exchange);
        } else {
            exchange.reply(404, "Not found");
        }
        net::Response response;
        response.url = request.url;
        response.status = exchange.status;
        response.body = base::Data(exchange.answer);
        base::DispatchQueue::main()->async([completion, response] { completion(net::Result::success(response)); });
        return nextTaskId();
    }
    void cancel(TaskId) override {}

private:
    backend::Exchange call(std::vector<std::string> components) {
        backend::Exchange exchange;
        exchange.components = std::move(components);
        exchange.header = [](const std::string& name) { return name == "X-Tarvik-Version" ? std::string("13") : std::string(); };
        exchange.origin = Origin;
        commands_->handle(exchange);
        return exchange;
    }
    static inline int instances_ = 0;
    std::filesystem::path folder_;
    std::unique_ptr<backend::Archive> archive_;
    std::unique_ptr<backend::Commands> commands_;
    std::string session_;
};

}  // namespace lookbook
