/*
 * Runs one Dropbox sign-in by joining the shared sign-in client, the web page and the credentials
 * post. start() opens the authorization page and remembers it; the redirect then enters through
 * handleURL(), which gets the token, looks up the account and ends in postAccessToken(). Each
 * ending goes through the base class's completion. The client's callbacks hold the controller
 * weakly, so the caller must keep it alive until the post begins.
 */
#include "services/DropboxController.h"

#include "Vello/RequestHelpers.h"
#include "Vello/Session.h"
#include "base/Format.h"
#include "base/Settings.h"
#include "base/SharedSelf.h"
#include "device/WebSignInPage.h"
#include "model/BackendCommands.h"
#include "services/DropboxSignInClient.h"
#include "services/ProviderLogger.h"

namespace murvel {

namespace {
constexpr const char* DropboxClassName = "DropboxController";
}

std::shared_ptr<DropboxController> DropboxController::withCompletion(Completion completion) {
    auto controller = std::make_shared<DropboxController>(std::move(completion));
    controller->start();
    return controller;
}

void DropboxController::start() {
    auto& client = DropboxSignInClient::shared();
    if (!client.isSetUp()) client.setupWithAppKey(base::Settings::shared().string("dropboxAppKey"));
    std::string shown;
    // Capturing `shown` by reference works because authorize() calls this function before it
    // returns, and not at all when it returns false.
    if (client.authorize([&shown](const std::string& page) {
            shown = page;
            device::WebSignInPage::open(page);
        })) {
        std::lock_guard guard(lock_);
        // Kept so that handleURL() can dismiss exactly the page this sign-in opened.
        page_ = shown;
        return;
    }
    ProviderLogger::logAction("authorize", DropboxClassName, std::nullopt, "No Dropbox app key is set");
    // Deferred to the main queue so that the completion does not run before withCompletion() has
    // returned the controller.
    failLater();
}

bool DropboxController::handleURL(const net::URL& url) {
    auto weak = base::weakSelf(this);
    // The callback may run before this call returns, as for a cancelled authorization, or later,
    // once the code exchange has ended.
    const bool taken = DropboxSignInClient::shared().handleRedirectURL(
        url, [weak, url](DropboxSignInClient::AuthResult result) {
            auto self = weak.lock();
            if (!self) return;
            if (result.kind == DropboxSignInClient::AuthResult::Cancel) {
                ProviderLogger::logAction("handleURL", DropboxClassName, url,
                                          "User cancelled authentication");
                return self->complete(false, std::nullopt);
            }
            if (result.kind == DropboxSignInClient::AuthResult::Error || !result.token) {
                ProviderLogger::logAction(
                    "handleURL", DropboxClassName, url,
                    base::format("User authentication failed with %@", result.errorDescription));
                return self->complete(false, std::nullopt);
            }
            const std::string token = result.token->accessToken;
            const std::string uid = result.token->uid;
            // The lookup only supplies a name: if it fails or has no e-mail, the token is still
            // posted under the account id.
            DropboxSignInClient::shared().getCurrentAccount(
                [weak, token, uid](std::optional<DropboxSignInClient::Account> account) {
                    if (auto controller = weak.lock())
                        controller->postAccessToken(token, account && account->email ? *account->email : uid);
                });
        });
    // A redirect that was not taken leaves the page open, since the authorization is still
    // pending. The page is copied out so that the lock is not held during the dismissal.
    if (taken) {
        std::string page;
        {
            std::lock_guard guard(lock_);
            page = page_;
        }
        device::WebSignInPage::dismiss(page);
    }
    return taken;
}

void DropboxController::postAccessToken(const std::string& accessToken, const std::string& accountName) {
    auto user = Session::current().userUuid();
    // Without a signed-in user there is no poster, and postCredentials() then completes with NO.
    postCredentials(
        user ? CredentialsPost::dropbox(*user, accessToken,
                                        stringByAddingPercentEscapesForNonASCIICharacters(accountName))
             : nullptr);
}

}  // namespace murvel
