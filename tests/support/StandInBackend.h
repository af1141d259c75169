// The stand-in backend in this process, over TLS on a loopback port, on a data folder the caller has prepared
// (a copy of the seeded sample archive, support/SampleArchiveCopy.h, or an empty folder). It counts the
// commands it began; the counts belong to this object and the service goes before them, so a request still
// running when a test ends counts into something alive. Only for programs that link the backend.
//
//   support::copySampleArchive(dataDir);
//   support::StandInBackend backend(dataDir);
//   backend.service().start(0);
//   ... backend.commandsBegun("query") ...
//   backend.restart();  // down and up again on the same port, as a restarted server
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "Service.h"

namespace support {

class StandInBackend {
public:
    explicit StandInBackend(std::filesystem::path dataDir, backend::ServiceLimits limits = {})
        : dataDir_(std::move(dataDir)), limits_(limits) {
        make();
    }
    StandInBackend(const StandInBackend&) = delete;
    StandInBackend& operator=(const StandInBackend&) = delete;

    backend::Service& service() const { return *service_; }
    const std::filesystem::path& dataDir() const { return dataDir_; }

    // Stops the service and starts a new one on the same folder and port, as a server that went down and
    // came back; the counts go on. What was set on the old service's commands is not set on the new one's.
    void restart() {
        const int port = service_->port();
        service_->stop();
        service_.reset();
        make();
        service_->start(port);
    }

    // How many times the backend began `command` since this object was made (any thread may count).
    int commandsBegun(const std::string& command) const {
        std::lock_guard guard(commandsLock_);
        auto found = commands_.find(command);
        return found == commands_.end() ? 0 : found->second;
    }
    // Every command begun, one "name count" line each, in the order of the names.
    std::string commandsBegunListed() const {
        std::lock_guard guard(commandsLock_);
        std::string text;
        for (const auto& [name, count] : commands_) text += name + " " + std::to_string(count) + "\n";
        return text;
    }

private:
    void make() {
        service_ = std::make_unique<backend::Service>(dataDir_.string(), limits_);
        service_->commands().setBeforeCommand([this](const std::string& command) {
            std::lock_guard guard(commandsLock_);
            ++commands_[command];
        });
    }

    std::filesystem::path dataDir_;
    backend::ServiceLimits limits_;
    mutable std::mutex commandsLock_;
    std::map<std::string, int> commands_;
    std::unique_ptr<backend::Service> service_;  // after the counts: gone before them
};

}  // namespace support
