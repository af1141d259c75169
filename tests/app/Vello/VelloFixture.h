// A test fixture for request objects: manual clock and deterministic queues, the scripted transport as the
// process's default, one endpoint, a session id, and recorders for error reports and the notifications that
// requests post.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LoginController.h"
#include "Vello/BackendURL.h"
#include "Vello/ErrorReporter.h"
#include "base/NotificationCenter.h"
#include "shell/DemoController.h"
#include "support/FakeTransport.h"
#include "support/ManualClockFixture.h"

namespace murvel {

class VelloFixture : public support::ManualClockFixture {
protected:
    static constexpr const char* Base = "https://a.example:8443/Vello/";

    void SetUp() override {
        installation_ = fake->installAsDefault();
        BackendURL::load(Base);
        LoginController::controller().reset();
        LoginController::controller().setSessionId("session-1234");
        ErrorReporter::setObserver([this](const ErrorReporter::Report& r) { reports.push_back(r); });
        for (const char* name :
             {"InvalidSession", "ConnectivityBackendUnresponsive", "ConnectivityBackendCancelled"})
            tokens_.push_back(base::NotificationCenter::defaultCenter().addObserver(
                name, nullptr, [this](const base::Notification& n) { posted.push_back(n.name); }));
    }

    void TearDown() override {
        tokens_.clear();
        ErrorReporter::setObserver(nullptr);
        DemoController::getSingletonInstance().setDemoMode(false);
        LoginController::controller().reset();
        BackendURL::load("");
        installation_.reset();
    }

    static void post(const char* name) { base::NotificationCenter::defaultCenter().post(name); }
    // The path of the n-th request below the endpoint's base path.
    std::string sentPath(std::size_t n) const {
        auto journal = fake->journal();
        if (n >= journal.size()) return "<none>";
        auto path = journal[n].request.url.path();
        return path.rfind("/Vello/", 0) == 0 ? path.substr(7) : path;
    }
    std::size_t sent() const { return fake->requestCount(); }
    std::int64_t endpointFailures() const { return BackendURL::endpoints().front()->errorCount(); }

    std::shared_ptr<support::FakeTransport> fake = std::make_shared<support::FakeTransport>();
    std::vector<ErrorReporter::Report> reports;
    std::vector<std::string> posted;

private:
    std::unique_ptr<support::FakeTransport::Installation> installation_;
    std::vector<base::ObserverToken> tokens_;
};

}  // namespace murvel
