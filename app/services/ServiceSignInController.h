// The sign-ins to connected services: the clients' configuration from "clientidsandscopes", Google with the
// selected services, Microsoft, Spotify, Facebook and Instagram through their own controllers (the newest
// of each is kept for its redirect), and typed mail and iCloud credentials. Each posts the service's
// credentials for the signed-in user (Vello/Session.h); without a user nothing is sent and the completion
// hears NO. Every completion runs on the main queue. LoginController is the front of these operations and
// forwards to the shared controller.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "Vello/AnswerDelivery.h"
#include "base/Subscription.h"
#include "base/Value.h"
#include "net/URL.h"

namespace murvel {

class DropboxController;
class EvernoteController;
class JSONVelloRetriever;
class OAuthSignInController;
class TwitterController;
class VelloPoster;

class ServiceSignInController {
public:
    // A credentials post's outcome: the post reached the backend with 200, and its answer.
    using CredentialsCompletion = std::function<void(bool success, const std::optional<base::Data>& answer)>;
    static constexpr const char* GoogleSigninFailedNotification = "GoogleSigninFailed";
    static constexpr const char* GoogleSigninCompletedNotification = "GoogleSigninCompleted";

    static ServiceSignInController& shared();

    // Fetches "clientidsandscopes" (again); each answer configures the sign-in clients.
    void reload();
    // Applies a "clientidsandscopes" answer: the Google client needs both "applicationId" and "scope" of
    // "google" (else it is cleared); Microsoft and Spotify take "scope"; Facebook and Instagram take
    // "applicationId" and "scope" when both are present. Missing entries keep the earlier values.
    void setupSignInFromClientAndScope(const std::optional<base::Value>& answer);

    // Google: the scopes of every selected service (provider-type id text -> scope texts), in order; the
    // code of the signed-in user is posted with the selected ids. A new sign-in drops the running one's
    // completion without calling it.
    void googleSignInWithServices(const base::Dictionary& services, CredentialsCompletion completion);
    void sendGoogleAuthCode(const std::optional<std::string>& code);
    // The integer values of the keys (0 for a key that is no number).
    static base::Array stringKeysToNumberArray(const base::Dictionary& dictionary);

    // Typed credentials; the texts travel escaped with the path-component escaper.
    void emailSignInWithAccount(const std::string& account, const std::string& password,
                                const std::string& host, const std::string& store,
                                CredentialsCompletion completion);
    void iCloudSignInWithAccount(const std::string& account, const std::string& password,
                                 CredentialsCompletion completion);
    void removeCredentialsWithId(const std::string& credentialsId,
                                 CredentialsCompletion completion = nullptr);

    void spotifySignInWithCompletion(CredentialsCompletion completion);
    void facebookSignInWithCompletion(CredentialsCompletion completion);
    void instagramSignInWithCompletion(CredentialsCompletion completion);
    void microsoftSignInWithServices(const std::optional<base::Dictionary>& services,
                                     CredentialsCompletion completion);
    // Dropbox (OAuth 2.0 code flow with PKCE), Evernote and Twitter (OAuth 1.0a) through their own
    // controllers.
    void dropboxSignInWithCompletion(CredentialsCompletion completion);
    void evernoteSignInWithCompletion(CredentialsCompletion completion);
    void twitterSignInWithCompletion(CredentialsCompletion completion);

    // A redirect for the Google client or one of the kept controllers, asked in this order: Google, Dropbox,
    // Twitter, Microsoft, Evernote, Spotify, Facebook, Instagram; true when one of them took it.
    bool handleURL(const net::URL& url);

    // Back to the state of a new process (tests); the pending completions are dropped.
    void reset();

private:
    ServiceSignInController() = default;

    void postCredentials(const std::shared_ptr<VelloPoster>& poster, CredentialsCompletion completion);
    void keepController(std::shared_ptr<OAuthSignInController>& field,
                        std::shared_ptr<OAuthSignInController> controller);
    // Runs `task` on the main queue unless the controller was reset meanwhile.
    void later(std::function<void()> task);
    CredentialsCompletion takeGoogleCompletion();

    std::mutex lock_;
    unsigned generation_ = 0;
    RequestSlot<JSONVelloRetriever> clientAndScopeRetriever_;
    RequestSlots<VelloPoster> credentialsPosts_;  // the typed and Google credentials posts in flight
    CredentialsCompletion googleSigninCompletion_;
    std::shared_ptr<OAuthSignInController> microsoftController_;
    std::shared_ptr<OAuthSignInController> spotifyController_;
    std::shared_ptr<OAuthSignInController> facebookController_;
    std::shared_ptr<OAuthSignInController> instagramController_;
    std::shared_ptr<DropboxController> dropboxController_;
    std::shared_ptr<TwitterController> twitterController_;
    std::shared_ptr<EvernoteController> evernoteController_;
    base::Dictionary selectedServices_;
};

}  // namespace murvel
