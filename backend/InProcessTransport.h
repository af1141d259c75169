// The stand-in backend's command table behind the application's HTTP, in the same process: each request goes
// to the commands of an archive in a data folder and is answered on the main queue (a request sent from
// another queue's work at once), as the network would, so that a program on a manual clock (the look-book,
// the headless walk through the application) gets its answers in a fixed order without threads. Header-only,
// for programs that link the network layer.
//
//   auto transport = std::make_shared<backend::InProcessTransport>(dataDir);  // a copy of the seeded archive
//   net::Transport::setDefault(transport);
//   murvel::BackendURL::load(std::string(backend::InProcessTransport::Origin) + "/Vello/");
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "Archive.h"
#include "Commands.h"
#include "Service.h"
#include "base/DispatchQueue.h"
#include "net/Transport.h"

namespace backend {

class InProcessTransport : public net::Transport {
public:
    // The origin the content links of the answers name; every request is answered whatever its host.
    static constexpr const char* Origin = "https://127.0.0.1:8443";

    // Serves the archive in `dataDir` (an empty archive is made there when there is none); with
    // Sqlite::Storage::MemoryCopy, a copy of it in memory that each process forked later changes on its own.
    explicit InProcessTransport(const std::string& dataDir, Sqlite::Storage storage = Sqlite::Storage::File)
        : archive_(std::make_unique<Archive>(dataDir, storage)),
          commands_(std::make_unique<Commands>(*archive_)) {}
    ~InProcessTransport() override { close(); }
    InProcessTransport(const InProcessTransport&) = delete;
    InProcessTransport& operator=(const InProcessTransport&) = delete;

    Commands& commands() { return *commands_; }

    TaskId send(net::Request request, net::Completion completion) override {
        // Gone with the program that served it: what is asked now hears nothing back.
        if (stopped_) return nextTaskId();
        Exchange exchange;
        exchange.method = request.method;
        exchange.body = std::string(reinterpret_cast<const char*>(request.body.bytes()), request.body.size());
        auto headers = request.headers;
        exchange.header = [headers](const std::string& name) { return headers.value(name).value_or(""); };
        exchange.origin = Origin;
        std::vector<std::string> parts;
        if (!Service::splitPath(request.url.path(), parts)) {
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
        // Asked from the main queue, answered on it later, as the network would; asked from another queue's
        // work (a provider's upload, which waits for its answer there), answered at once: on a manual clock
        // that work runs on the main thread, which must not wait for the main queue.
        if (base::DispatchQueue::main()->isCurrent())
            base::DispatchQueue::main()->async(
                [completion, response] { completion(net::Result::success(response)); });
        else
            completion(net::Result::success(response));
        return nextTaskId();
    }
    void cancel(TaskId) override {}

    // The backend goes as it would with its process: requests sent from now on get no answer. A program
    // that starts the application again in one process stops the backend of the start before, whose
    // requests the process's long-lived objects may still send.
    void stop() { stopped_ = true; }

    // A command asked directly, as a client of this protocol version would (the handshake, the sign-in).
    Exchange call(std::vector<std::string> components) {
        Exchange exchange;
        exchange.components = std::move(components);
        exchange.header = [](const std::string& name) {
            return name == "X-Tarvik-Version" ? std::string("13") : std::string();
        };
        exchange.origin = Origin;
        commands_->handle(exchange);
        return exchange;
    }

protected:
    // Closes the archive (its folder may go after this); no request may come after it.
    void close() {
        commands_.reset();
        archive_.reset();
    }

private:
    std::unique_ptr<Archive> archive_;
    std::unique_ptr<Commands> commands_;
    std::atomic<bool> stopped_{false};
};

}  // namespace backend
