// The command table of the service: turns one request below the base path into its answer.
//
// Session commands carry the session id as their second component; an unknown id answers 404
// "Invalid Session". Request-object commands must carry "X-Tarvik-Version: 13", record uploads
// "X-Wirp-Version: 3". Any command can be switched to fail with 503 (cancelled by policy) or 429
// (overridden) for tests.
#pragma once

#include "Archive.h"
#include "Call.h"
#include "ContentLinks.h"
#include "Edits.h"
#include "Exchange.h"
#include "PasswordAttempts.h"
#include "Queries.h"

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace backend {

// The "credential_type" numbers of the "credentials" post, as they travel.
enum class CredentialType : int {
    PinRegistration = -3,
    RemoveCredentials = 0,
    Google = 2,
    Dropbox = 3,
    Mail = 4,
    ICloud = 5,
    Evernote = 6,
    PushToken = 7,
    ICloudOther = 9,
    Twitter = 10,
    Microsoft = 11,
    Spotify = 12,
    Facebook = 15,
    Instagram = 16,
    OnDeviceProvider = 17,
};

class Commands {
public:
    explicit Commands(Archive& archive, std::function<std::int64_t()> now = nullptr);

    void handle(Exchange& exchange);                              // a request below "/Vello/"
    void download(const std::string& token, Exchange& exchange);  // a request of "/content/<token>"

    // Makes every later call of the command answer with this status (500, 503 or 429); 0 switches it off.
    void setForcedFailure(const std::string& command, int status);
    // Test switch: called with the command's name before each call is handled (on the service's worker); a
    // test may hold a call there.
    void setBeforeCommand(std::function<void(const std::string&)> hook);

    Archive& archive() { return archive_; }
    Edits& edits() { return edits_; }

    // The account password hash (PBKDF2-HMAC-SHA256) with a fresh salt.
    static std::string hashPassword(const std::string& password, const std::string& salt);
    // Answers the account id; nothing when the name is taken.
    std::optional<std::string> createAccount(const std::string& name, const std::string& password);
    // An account name is an e-mail address: one "@" after a non-empty local part, and a domain whose first
    // two dot-separated pieces are not empty.
    static bool isEmailAddress(const std::string& text);
    static bool acceptablePassword(const std::string& password);
    static constexpr std::size_t MinimumPasswordLength = 6;
    static constexpr std::int64_t PinFailureLimit = 10;     // wrong PIN answers in a row before lock-out
    static constexpr std::int64_t ChallengeLifetime = 300;  // seconds a PIN challenge can be answered
    static constexpr std::int64_t PasswordResetLifetime = 86400;
    static constexpr std::int64_t PinChangeWindow =
        600;  // seconds after a proof that an existing PIN may change
    // Where a password reset's message goes: one file per account, "<account id>.txt", read by the developer.
    std::string resetMailFolder() const;

    // Connected accounts: the stand-in talks to no service, so how a posted code or token fares is this
    // hook's answer (by default every one is accepted). A service that is unavailable for the moment makes
    // the Facebook attach answer "temporaryFailure"; every other failure answers "failed".
    enum class ExchangeOutcome { Attached, Refused, Unavailable };
    using CodeExchange = std::function<ExchangeOutcome(int credentialType, const std::string& codeOrToken)>;
    void setCodeExchange(CodeExchange exchange);
    // The application's URL scheme, to which the Instagram sign-in page "oauth/instagram/ios" sends the
    // browser on with its query (default "com.murvel.murvel").
    void setApplicationScheme(std::string scheme);

    // With --seed: an installation that signs in with its device id and has no account is attached to the
    // sample account ("sample@murvel.local", made on first use), so its sign-in answers login state 2.
    void setAttachSampleAccount(bool attach);
    static constexpr const char* SampleAccountName = "sample@murvel.local";
    // The account demo mode signs in to (made by the sample archive).
    static constexpr const char* DemoAccountName = "demo@murvel.local";

private:
    using Handler = std::function<void(Call&)>;
    void registerCommands();
    std::string sessionUser(const std::string& sessionId);

    void handshake(Call& c);
    void signin(Call& c);
    void credentials(Call& c);
    void upgradeAccount(Call& c);
    void attachAccount(Call& c);
    void detachAccount(Call& c);
    void resetPassword(Call& c);
    void attachDevice(const std::string& user, const std::string& accountId);
    void deleteAccount(Call& c);
    void authenticate(Call& c);
    void temporaryUrl(Call& c);
    void temporaryUrlForSubdent(Call& c);
    void preferences(Call& c);
    void messages(Call& c);
    void storage(Call& c);
    void providerTypes(Call& c);
    void removeProvider(Call& c, bool byType);
    void providerParameters(Call& c);
    std::string accountAnswer(const std::string& accountId);
    std::optional<std::string> accountOf(const std::string& user);
    static bool passwordMatches(const std::string& password, const std::string& salt,
                                const std::string& hash);
    void deliverResetToken(const std::string& account, const std::string& email, const std::string& token,
                           std::int64_t expires, const std::string& origin);
    void completePasswordReset(Call& c);

    // Who a request acts for: an installation or an account id, and the account it is or is attached to.
    struct Principal {
        std::string identity;
        std::optional<std::string> account;
        const std::string& owner() const { return account ? *account : identity; }
    };
    Principal principal(const std::string& user);
    bool speaksForDevice(const Principal& who, const std::string& device);
    bool ownsProvider(const Principal& who, std::int64_t providerId);
    // Where an identity's PIN is kept: the account's row, or, for an installation of a shared account (the
    // sample and the demo account, which many installations use without its password), the installation's
    // own. Table and key column are fixed names.
    struct PinHolder {
        const char* table;
        const char* key;
        std::string id;
        bool sharedAccount;  // the holder is a shared account itself
    };
    std::optional<PinHolder> pinHolder(const Principal& who);
    bool isSharedAccount(const std::string& account);
    std::string accountNamed(const char* name);  // empty when there is none
    // The records a request of this principal reaches.
    Reach reachOf(const Principal& who);

    Archive& archive_;
    std::function<std::int64_t()> now_;
    ContentLinks links_;
    Queries queries_;
    Edits edits_;
    std::map<std::string, Handler> sessionCommands_;
    std::map<std::string, Handler> openCommands_;
    std::mutex mutex_;                   // guards the two tables below
    std::map<std::string, int> forced_;  // command -> status
    std::function<void(const std::string&)> beforeCommand_;
    CodeExchange codeExchange_;
    std::string applicationScheme_ = "com.murvel.murvel";
    void oauthPage(Call& c);
    struct Challenge {
        std::string bytes;
        std::int64_t issued = 0;
    };
    std::map<std::string, Challenge> challenges_;  // session id -> last PIN challenge
    PasswordAttempts attempts_;
    std::atomic<bool> attachSampleAccount_{false};
    std::string sampleAccountId();
    void reportEvent(Call& c);
};

}  // namespace backend
