// Sign-in tests: manual clock, scripted transport, a temporary app folder (keychain, user defaults), one
// endpoint, a fixed device identity, and recorders for the session notifications and error reports.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LoginController.h"
#include "Vello/BackendURL.h"
#include "Vello/CredentialsHelper.h"
#include "Vello/ErrorReporter.h"
#include "base/Json.h"
#include "base/NotificationCenter.h"
#include "device/Device.h"
#include "device/Keychain.h"
#include "device/WebSignInPage.h"
#include "model/CheckPointSupervisor.h"
#include "services/ServiceSignInController.h"
#include "support/FakeTransport.h"
#include "support/ManualClockFixture.h"
#include "support/TempAppFolder.h"

namespace murvel {

// The query parameter `name` of the sign-in page on screen ("" when there is none).
inline std::string signInPageParameter(const std::string& name) {
    // With no page open an empty string is parsed instead. The first item with the name wins, and
    // an item without a value also gives "", so a caller cannot tell it from a missing parameter.
    auto page = net::URL::parse(device::WebSignInPage::current().value_or(""));
    if (page)
        for (const auto& item : page->queryItems())
            if (item.name == name) return item.value.value_or("");
    return "";
}

class LoginFixture : public support::ManualClockFixture {
protected:
    static constexpr const char* Identity = "6F9619FF-8B86-D011-B42D-00C04FC964FF";

    void SetUp() override {
        installation_ = fake->installAsDefault();
        BackendURL::load("https://a.example:8443/Vello/");
        device::Device::setIdentifierForVendorForTesting(std::string(Identity));
        // The controller and the supervisor are process-wide, so whatever an earlier test left in
        // them has to go before this test registers its recorders and launches.
        controller().reset();
        CheckPointSupervisor::getSingletonInstance().reset();
        ErrorReporter::setObserver([this](const ErrorReporter::Report& r) { reports.push_back(r.message); });
        for (const char* name :
             {"UpdatedSession", "UpdatedCredentials", "ExistingCredentials", "FailedCredentials"})
            tokens_.push_back(base::NotificationCenter::defaultCenter().addObserver(
                name, nullptr, [this](const base::Notification& n) { posted.push_back(n.name); }));
        // Registered after the supervisor's reset and before launch(), so that a check point
        // reached during the launch itself is counted too.
        CheckPointSupervisor::getSingletonInstance().onCheckPointReached("loginDone",
                                                                         [this] { ++loginDone; });
        controller().launch();
    }

    void TearDown() override {
        // The observers behind these tokens capture this fixture and write into `posted`, so the
        // tokens are given up before the resets and before the fixture is destroyed.
        tokens_.clear();
        controller().reset();
        CheckPointSupervisor::getSingletonInstance().reset();
        ErrorReporter::setObserver(nullptr);
        device::Device::resetIdentifierForVendorForTesting();
        device::Keychain::shared().clearFailures();
        BackendURL::load("");
        installation_.reset();
    }

    static LoginController& controller() { return LoginController::controller(); }
    static ServiceSignInController& signIns() { return ServiceSignInController::shared(); }
    void activate() {
        base::NotificationCenter::defaultCenter().post(LoginController::ApplicationDidBecomeActive);
        runUntilIdle();
    }
    // The paths sent so far below the endpoint's base path, and forgets them.
    std::vector<std::string> sentPaths() {
        // substr(7) cuts the seven characters of "/Vello/", so "/Vello/credentials" becomes
        // "credentials". A path shorter than seven characters would throw, so requests outside the
        // base path do not belong in the journal here.
        std::vector<std::string> paths;
        for (const auto& exchange : fake->journal()) paths.push_back(exchange.request.url.path().substr(7));
        fake->clearJournal();
        return paths;
    }
    // The exchange leaves `posted` empty, so a call returns just the names that arrived since the
    // previous one, in their order of arrival.
    std::vector<std::string> takePosted() { return std::exchange(posted, {}); }
    static void storeUserid(const std::string& userid) {
        CredentialsHelper::updateOrAddCredentialsWithUserid(userid, nullptr, nullptr);
    }
    static std::string signinPath(const std::string& id) { return "signin/" + id + "/Murvel/1.0/1"; }
    // The bodies of the "credentials" posts so far.
    std::vector<base::Dictionary> postedCredentials() const {
        // A body that is not a JSON object is skipped, so the result can be shorter than the list
        // of posts, and an index counts the parsed bodies.
        std::vector<base::Dictionary> bodies;
        for (const auto& request : fake->requests("POST", "/Vello/credentials"))
            if (auto body = base::Json::parse(request.body.view()); body && body->isDictionary())
                bodies.push_back(body->dictionary());
        return bodies;
    }

    // Declared first, so among this class's members the folder is created first and removed last,
    // after the transport and the observer tokens.
    support::TempAppFolderScope folder;
    std::shared_ptr<support::FakeTransport> fake = std::make_shared<support::FakeTransport>();
    std::vector<std::string> reports;
    std::vector<std::string> posted;
    int loginDone = 0;

private:
    std::unique_ptr<support::FakeTransport::Installation> installation_;
    std::vector<base::ObserverToken> tokens_;
};

}  // namespace murvel
