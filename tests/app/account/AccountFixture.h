// Account screen tests: the sign-in fixture (manual clock, scripted transport, keychain item with an account,
// a session), a phone-sized window, the account scenes, and a stand-in of the backend's PIN protocol that
// keeps the registered digest and answers challenges as the service does.
#pragma once

#include <gtest/gtest.h>

#include "ViewControllers/account/AccountSetup.h"
#include "ViewControllers/account/PinCodeBaseViewController.h"
#include "app/login/LoginFixture.h"
#include "base/Crypto.h"
#include "base/Text.h"
#include "base/UserDefaults.h"
#include "device/HapticFeedback.h"
#include "services/PinCodeInformationManager.h"
#include "ui/AlertController.h"
#include "views/AnimationEngine.h"
#include "views/Application.h"
#include "views/Storyboard.h"
#include "views/TestDriver.h"
#include "views/Window.h"

namespace murvel::test {

// Builds a signed-in account on top of LoginFixture and puts an empty root controller in a visible
// window, so that derived tests can present screens on it. SetUp and TearDown both reset the
// shared engines, alerts and scene registry, since these outlive a single test. The PIN backend is
// optional: a test calls installPinBackend() to script it, and registerPinAtBackend() or a
// "credentials" request fills the digest it checks against. Typed digits go in through typePin(),
// and what was sent is read back through pathsSent().
class AccountFixture : public LoginFixture {
protected:
    void SetUp() override {
        LoginFixture::SetUp();
        views::AnimationEngine::shared().reset();
        views::Application::shared().reset();
        AlertController::resetForTesting();
        views::Storyboard::clearRegistry();
        registerAccountScenes();
        storeUserid(Identity);
        CredentialsHelper::updateOrAddCredentialsWithUuid(base::Data("ACC-1"), "anna@example.com",
                                                          std::string("anna@example.com"), nullptr, nullptr);
        controller().setSessionId("sess-1");
        fake->respond("GET", "/Vello/signin/", 200, R"(["OK","sess-1","u","anna",13])", {}, true);
        runUntilIdle();
        Session::current().setLoginState(Session::AccountAttached);
        auto& defaults = base::UserDefaults::standard();
        // The standard defaults are shared by the whole process, so a PIN lock switched on by an
        // earlier test would otherwise still be on here.
        for (const char* key :
             {PinCodeInformationManager::ProtectionEnabledKey, PinCodeInformationManager::ForcedKey,
              PinCodeInformationManager::TimestampKey, PinCodeInformationManager::CheckActiveKey,
              PinCodeInformationManager::RetryCountKey})
            defaults.removeObjectForKey(key);
        PinCodeInformationManager::resetProcessState();
        device::HapticFeedback::clearRecordedEvents();
        runUntilIdle();
        // Cleared only after the loop has run dry, so that pathsSent() starts without the requests
        // of the set-up itself.
        fake->clearJournal();
        root = std::make_shared<views::ViewController>();
        window = std::make_shared<views::Window>(gfx::Rect{0, 0, 390, 844});
        window->setRootViewController(root);
        window->makeKeyAndVisible();
    }
    void TearDown() override {
        // Requests held back by manual delivery end before the fixture does.
        fake->setFallback(support::FakeTransport::answer(500, "end"));
        fake->deliverAll();
        runUntilIdle();
        window.reset();
        root.reset();
        views::Storyboard::clearRegistry();
        views::AnimationEngine::shared().reset();
        views::Application::shared().reset();
        AlertController::resetForTesting();
        LoginFixture::TearDown();
    }

    // The backend's PIN protocol: "credentials" type -3 keeps the digest, "authenticate" answers with a
    // fixed challenge and checks the answer. Everything else goes to the other scripts.
    void installPinBackend() {
        fake->setResponder([this](const net::Request& request) -> std::optional<net::Result> {
            std::string path = request.url.path();
            if (path == "/Vello/credentials") {
                auto body = base::Json::parse(request.body.view());
                auto secret = body ? body->dictionary().get("secret") : base::Value();
                // A null secret takes the PIN away; later "authenticate" requests then get the
                // 404.
                if (secret.isNull()) {
                    pinDigest.reset();
                } else {
                    // The secret arrives as base64 that was percent-encoded, so the two layers
                    // come off in reverse order.
                    pinDigest = base::Crypto::base64Decode(*base::percentDecodeBytes(secret.stringValue()));
                }
                return support::FakeTransport::answer(200, "ok");
            }
            // An empty optional passes the request on to the other scripted answers.
            if (path.rfind("/Vello/authenticate/", 0) != 0) return std::nullopt;
            if (!pinDigest) return support::FakeTransport::answer(404, "No PIN registered");
            if (path.find("/challenge/") != std::string::npos)
                return support::FakeTransport::answer(200, base::Crypto::base64Encode(challenge.view()));
            // The answer is the last path segment, so a slash inside its base64 must arrive
            // percent-encoded or the segment would be cut short.
            auto answer =
                base::Crypto::base64Decode(*base::percentDecodeBytes(path.substr(path.rfind('/') + 1)));
            // The size is checked first because the loop reads 32 bytes. Each byte must be the
            // challenge XOR the digest: with challenge byte 0x5a and digest byte 0x0f, only 0x55
            // passes.
            bool right = answer && answer->size() == 32;
            for (std::size_t i = 0; right && i < 32; ++i)
                right = answer->bytes()[i] == (challenge.bytes()[i] ^ pinDigest->bytes()[i]);
            // A wrong PIN is still a 200, with "false" as its body; only a missing PIN gives an
            // error status.
            return support::FakeTransport::answer(200, right ? "true" : "false");
        });
    }
    // Sets the digest directly, without a request, so the journal stays as it was.
    void registerPinAtBackend(int pin) { pinDigest = PinCodeInformationManager::hashPinCode(pin); }

    static void advance(double seconds) { views::TestDriver::advance(seconds); }
    // Pads to six digits and maps 0 to key 10, as the zero key has that tag: 42 is typed as 10,
    // 10, 10, 10, 4, 2.
    static void typePin(PinCodeBaseViewController& screen, int pin) {
        char text[8];
        std::snprintf(text, sizeof text, "%06d", pin);
        for (char c : std::string(text)) screen.digitButtonPressed(c == '0' ? 10 : c - '0');
    }
    // Drops the seven characters of "/Vello/", so "/Vello/signin/x" becomes "signin/x". A path
    // shorter than seven characters would make substr throw.
    std::vector<std::string> pathsSent() {
        std::vector<std::string> paths;
        for (const auto& exchange : fake->journal()) paths.push_back(exchange.request.url.path().substr(7));
        return paths;
    }

    std::shared_ptr<views::ViewController> root;
    std::shared_ptr<views::Window> window;
    // Empty means that no PIN is registered.
    std::optional<base::Data> pinDigest;
    base::Data challenge = base::Data(std::string(32, '\x5a'));
};

}  // namespace murvel::test
