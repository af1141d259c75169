// Starts the backend in-process on a free loopback port over TLS, with an empty archive (or a copy of the
// sample archive) in a temporary folder, and signs a fresh device in.
#pragma once

#include "BackendClient.h"
#include "Json.h"
#include "Service.h"
#include "base/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace backendtest {

class BackendFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // "/Vello/<command>/<session>/<escaped args...>"
    std::string path(const std::string& command, const std::vector<std::string>& args = {}) const;
    Reply call(const std::string& command, const std::vector<std::string>& args = {}) {
        return client->get(path(command, args));
    }
    // Adds a record of the fixture's device straight to the archive; answers its number.
    std::int64_t addRecord(const std::string& dictionary, std::optional<std::string> content = std::nullopt,
                           const std::string& contentType = "application/octet-stream");
    static backend::JsonDocument json(const std::string& text);

    backend::ServiceLimits limits;  // a test may change them before SetUp
    bool sampleArchive = false;  // set before SetUp: the backend serves a copy of the seeded sample archive
    std::string dir;
    std::unique_ptr<backend::Service> service;
    std::unique_ptr<BackendClient> client;
    std::string device = "0F8C7A6B-1111-4222-8333-944455556666";
    std::string session;

private:
    std::unique_ptr<base::TemporaryFolder> folder_;  // holds `dir`
};

}  // namespace backendtest
