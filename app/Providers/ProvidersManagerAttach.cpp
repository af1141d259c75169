// Attaching and removing connected accounts: the dispatch by credential type to the service's sign-in, the
// notices, alerts and analytics of the outcome, and the removal of an account.
#include <mutex>

#include "Providers/ProviderHooks.h"
#include "Providers/ProvidersManager.h"
#include "Vello/AnswerDelivery.h"
#include "base/Bundle.h"
#include "base/DispatchQueue.h"
#include "base/Log.h"
#include "base/Settings.h"
#include "base/SharedSelf.h"
#include "base/UserDefaults.h"
#include "model/BackendCommands.h"
#include "model/Notice.h"
#include "services/FacebookController.h"
#include "services/InstagramController.h"
#include "services/MurvelMixpanel.h"
#include "services/NoticesManager.h"
#include "services/ServiceSignInController.h"

namespace murvel {

namespace {

// In seconds: how long a success notice stays up before postNotice withdraws it.
constexpr double NoticeWithdrawDelay = 5;
constexpr std::int64_t NoticePriority = 900;

// Callers pass the English text or notice key itself as the lookup key, so rewording one of these
// strings in the code also changes the key its translation is found under.
std::string localized(const std::string& key) {
    return base::Bundle::main().localizedString(key);
}

// Alerts in this file go through this one hook. The title, message and button labels must already
// be localized here, because nothing is translated on the way.
void presentAlert(device::Alert alert) {
    ProviderHooks::installed().presentAlert(std::move(alert));
}

// Localizes both arguments itself, so callers hand over keys. A message put together from several
// parts goes to presentAlert directly instead, as a finished text would find no translation here.
// The null handler means that OK has nothing further to run.
void showOkAlert(const std::string& title, const std::string& message) {
    presentAlert(
        {localized(title), localized(message), {{localized("OK"), device::AlertAction::Default, nullptr}}});
}

// Posts the notice named by the key and, for a success, schedules its removal. The delayed block
// captures this very notice, so a later notice with the same key is not the one it withdraws.
void postNotice(const std::string& key, bool success) {
    auto notice = Notice::noticeWithMessage(gfx::AttributedString(localized(key)));
    notice->setPriority(NoticePriority);
    NoticesManager::manager().postNotice(notice);
    if (!success) return;  // a failure stays until the person closes it
    base::DispatchQueue::main()->asyncAfter(NoticeWithdrawDelay,
                                            [notice] { NoticesManager::manager().suppressNotice(notice); });
}

// The attach flows are started by the settings screens; their analytics name the screen kind "apps".
constexpr const char* AnalyticsSource = "apps";

// The request has to succeed, carry an answer, and that answer has to equal the expected word
// exactly. With the default, a successful request answering "ok" passes, while "temporaryFailure",
// "ok" with a trailing newline, or no answer at all counts as a failure.
bool answeredOk(bool success, const std::optional<base::Data>& answer, std::string_view expected = "ok") {
    return success && answer && answer->view() == expected;
}

std::string lowerCase(std::string text) {
    // The cast to unsigned char is needed because std::tolower is undefined for negative values,
    // which the bytes of non-ASCII characters give where char is signed. The text is changed byte
    // by byte, so accented letters in UTF-8 are not lowered.
    for (auto& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace

// Gives the switches code, which declares this function itself, a way to the alert helper above,
// whose unnamed namespace hides it from other source files.
void showProvidersOkAlert(const std::string& title, const std::string& message) {
    showOkAlert(title, message);
}

std::shared_ptr<views::ViewController> ProvidersManager::presenter() {
    // The delegate is held weakly and asked anew each time, so a dialog opens over whatever screen
    // is right at that moment. The hook's default presenter serves only when no delegate is alive.
    if (auto delegate = delegate_.lock()) return delegate->getPresenterForProvidersManager(*this);
    return ProviderHooks::installed().defaultPresenter();
}

// Returns nothing when the sign-in may go ahead, otherwise a localized text saying where the id
// was looked for, which showNoClientAlert puts in brackets. Types that need no application id,
// such as mail and iCloud, and types this code does not know also give nothing; the unknown ones
// are turned away later by the dispatch.
std::optional<std::string> ProvidersManager::missingClientId(const ProviderType& type) {
    const base::Value credentialType = type.credentialType();
    const char* setting = nullptr;
    switch (credentialType.isNumber() ? credentialType.intValue() : -1) {
        case CredentialsPost::Google:
            setting = "googleClientId";
            break;
        case CredentialsPost::Dropbox:
            setting = "dropboxAppKey";
            break;
        case CredentialsPost::Evernote:
            setting = "evernoteConsumerKey";
            break;
        case CredentialsPost::Twitter:
            setting = "twitterConsumerKey";
            break;
        case CredentialsPost::Microsoft:
            setting = "microsoftClientId";
            break;
        case CredentialsPost::Spotify:
            setting = "spotifyClientId";
            break;
        // These two take their application id from the backend's "clientidsandscopes" answer.
        case CredentialsPost::Facebook:
            // The id is read at each attempt, so an attach refused before the backend has answered
            // can succeed afterwards.
            if (!FacebookController::applicationId().empty()) return std::nullopt;
            return std::string(localized("the backend named none"));
        case CredentialsPost::Instagram:
            if (!InstagramController::applicationId().empty()) return std::nullopt;
            return std::string(localized("the backend named none"));
        default:
            return std::nullopt;
    }
    // The setting name is never null here: each case that breaks out of the switch has set it, and
    // the others have returned. An empty setting counts as missing.
    if (!base::Settings::shared().string(setting).empty()) return std::nullopt;
    return "\"" + std::string(setting) + "\"" + localized(" in the settings");
}

// For a type displayed as Dropbox with no key set, the message reads: Dropbox cannot be connected:
// this build of Murvel has no client id for it ("dropboxAppKey" in the settings). A type without a
// display name is called "This service".
void ProvidersManager::showNoClientAlert(const ProviderType& type, const std::string& missing) {
    const std::string name = type.displayName().value_or(localized("This service"));
    presentAlert({localized("Can’t add provider"),
                  name + localized(" cannot be connected: this build of Murvel has no client id for it (") +
                      missing + ").",
                  {{localized("OK"), device::AlertAction::Default, nullptr}}});
}

void ProvidersManager::addCredentialsForProviderType(const ProviderType& type) {
    // Checked before the dispatch, so that a missing id neither opens a sign-in nor counts as
    // "initiated" in the analytics.
    if (auto setting = missingClientId(type)) return showNoClientAlert(type, *setting);
    const base::Value credentialType = type.credentialType();
    // A credential type that is not a number becomes -1, so that it ends in the cannot-add alert
    // instead of being read as some service's number.
    const std::int64_t kind = credentialType.isNumber() ? credentialType.intValue() : -1;
    switch (kind) {
        case CredentialsPost::Google:
            return attachMultiService("google", type);
        case CredentialsPost::Dropbox:
            return attachWebService("dropbox", false);
        case CredentialsPost::Mail:
            return attachMail();
        case CredentialsPost::ICloud:
        case CredentialsPost::ICloudOther:
            return attachICloud();
        case CredentialsPost::Evernote:
            return attachWebService("evernote", false);
        case CredentialsPost::Twitter:
            return attachWebService("twitter", false);
        case CredentialsPost::Microsoft:
            return attachMultiService("microsoft", type);
        case CredentialsPost::Spotify:
            return attachWebService("spotify", false);
        case CredentialsPost::Facebook:
            // The flag makes finishAttach recognize the "temporaryFailure" answer, which has a
            // dialog of its own for this service.
            return attachWebService("facebook", true);
        case CredentialsPost::Instagram:
            return attachWebService("instagram", false);
        default:
            break;
    }
    showCannotAddAlert(credentialType);
}

void ProvidersManager::showCannotAddAlert(const base::Value& credentialType) {
    char message[256];
    // The localized text is the format string, so each translation must keep exactly one %s and no
    // other conversion. A result longer than 255 bytes is cut off, still terminated. The temporary
    // strings behind both c_str() calls live until the call ends.
    std::snprintf(message, sizeof message,
                  localized("This app cannot currently handle credentials of type %s.\n\n"
                            "Please try another kind of provider.")
                      .c_str(),
                  credentialType.stringValue().c_str());
    presentAlert({localized("Can’t add provider"),
                  message,
                  {{localized("OK"), device::AlertAction::Default, nullptr}}});
}

// Looks up multiServices_[service]["scopeByType"][type identity] and gives nothing as soon as one
// of the three levels is absent. attachMultiService takes that as a type that cannot be signed in.
std::optional<base::Array> ProvidersManager::credentialsForProvider(const std::string& service,
                                                                    const ProviderType& type) const {
    auto entry = multiServices_.getDictionary(service);
    auto byType = entry ? entry->getDictionary("scopeByType") : std::nullopt;
    return byType ? byType->getArray(type.identity().stringValue()) : std::nullopt;
}

// Starts a browser-style sign-in for one service and leaves its outcome to finishAttach. The name
// does three jobs: it picks the sign-in call, names the service in the analytics and forms the
// notice keys, so "dropbox" leads to "notice-provider-dropbox-attached". A new service needs a
// branch below as well as notices under its name.
void ProvidersManager::attachWebService(const std::string& name, bool facebook) {
    MurvelMixpanel::trackProvider(name, AnalyticsSource, "initiated");
    auto weak = base::weakSelf(this);
    auto completion = [weak, name, facebook](bool success, const std::optional<base::Data>& answer) {
        // If the manager has gone by the time the service answers, the outcome is dropped: no
        // notice, no analytics and no reload.
        if (auto self = weak.lock()) self->finishAttach(name, facebook, success, answer);
    };
    auto& signIn = ServiceSignInController::shared();
    // A name that matches no branch starts nothing, and the completion is then never called.
    if (name == "dropbox")
        signIn.dropboxSignInWithCompletion(completion);
    else if (name == "evernote")
        signIn.evernoteSignInWithCompletion(completion);
    else if (name == "twitter")
        signIn.twitterSignInWithCompletion(completion);
    else if (name == "spotify")
        signIn.spotifySignInWithCompletion(completion);
    else if (name == "facebook")
        signIn.facebookSignInWithCompletion(completion);
    else if (name == "instagram")
        signIn.instagramSignInWithCompletion(completion);
}

void ProvidersManager::finishAttach(const std::string& name, bool facebook, bool success,
                                    const std::optional<base::Data>& answer) {
    // The outcomes exclude each other: a success notice with "completed" tracked, the Facebook
    // dialog, or a failure notice. The dialog needs a successful request that answered
    // "temporaryFailure"; a request that failed outright gets the ordinary failure notice, for
    // Facebook too.
    if (answeredOk(success, answer)) {
        postNotice("notice-provider-" + name + "-attached", true);
        MurvelMixpanel::trackProvider(name, AnalyticsSource, "completed");
    } else if (facebook && answeredOk(success, answer, "temporaryFailure")) {
        showFacebookFailureMessage();
    } else {
        postNotice("notice-provider-" + name + "-failed", false);
    }
    // Done after a failure as well, so the list shown matches what the backend holds whatever the
    // answer said.
    reloadProviders();
}

// Attaches a single type with the scopes the registry lists for it, then hands over to the
// overload that takes the scopes by type.
void ProvidersManager::attachMultiService(const std::string& service, const ProviderType& type) {
    auto scopes = credentialsForProvider(service, type);
    if (!scopes) {
        // The registry does not know what this type asks of the service: nothing can be signed in.
        base::Log::warning("ProvidersManager: no scopes for %s type %s", service.c_str(),
                           type.identity().stringValue().c_str());
        auto weak = base::weakSelf(this);
        // Put off to a later turn of the main queue, so the caller has returned before the failure
        // is announced, as with a sign-in that answers later. The manager is held weakly across
        // the wait.
        base::DispatchQueue::main()->async([weak, service] {
            auto self = weak.lock();
            if (!self) return;
            postNotice("notice-provider-" + service + "-failed", false);
            self->reloadProviders();
        });
        return;
    }
    // The sign-in takes a dictionary from type identity to scopes, so one type becomes a
    // dictionary with one entry.
    attachMultiService(service, type, base::Dictionary{{type.identity().stringValue(), *scopes}});
}

// Signs in to Google or Microsoft for all the types in services at once. Notices are keyed by the
// service, while the analytics use the type's display name, so several types of one service share
// their notices but are tracked apart.
void ProvidersManager::attachMultiService(const std::string& service, const ProviderType& type,
                                          const base::Dictionary& services) {
    auto weak = base::weakSelf(this);
    // Worked out now because the completion may run after the caller's type has gone. A display
    // name of "Google Drive" is tracked as "google drive"; without one the service name is used.
    const std::string displayName = lowerCase(type.displayName().value_or(service));
    auto completion = [weak, service, displayName](bool success, const std::optional<base::Data>& answer) {
        auto self = weak.lock();
        if (!self) return;
        if (answeredOk(success, answer)) {
            postNotice("notice-provider-" + service + "-attached", true);
            MurvelMixpanel::trackProvider(displayName, AnalyticsSource);
        } else {
            postNotice("notice-provider-" + service + "-failed", false);
        }
        self->reloadProviders();
    };
    // Whatever is not "google" goes to the Microsoft sign-in, so a third service would need its
    // own branch here.
    if (service == "google")
        ServiceSignInController::shared().googleSignInWithServices(services, completion);
    else
        ServiceSignInController::shared().microsoftSignInWithServices(services, completion);
}

// The same checks as the overload without services, but the caller supplies the scopes and the
// registry is not consulted. They have the shape subServicesOf returns: type identity to scopes.
void ProvidersManager::addCredentialsForProviderType(const ProviderType& type,
                                                     const base::Dictionary& services) {
    if (auto setting = missingClientId(type)) return showNoClientAlert(type, *setting);
    const base::Value credentialType = type.credentialType();
    const std::int64_t kind = credentialType.isNumber() ? credentialType.intValue() : -1;
    // Kind 2 is signed in through Google and kind 11 through Microsoft. subServicesOf tests the
    // same two numbers, so the two methods have to change together.
    if (kind == 2) return attachMultiService("google", type, services);
    if (kind == 11) return attachMultiService("microsoft", type, services);
    showCannotAddAlert(credentialType);
}

// Gives the scopes of every type the service offers, not just those of the type passed in, which
// serves only to choose between Google and Microsoft. Other kinds, and a service without a
// "scopeByType" entry, give nothing.
std::optional<base::Dictionary> ProvidersManager::subServicesOf(const ProviderType& type) const {
    const base::Value credentialType = type.credentialType();
    const std::int64_t kind = credentialType.isNumber() ? credentialType.intValue() : -1;
    if (kind != 2 && kind != 11) return std::nullopt;
    auto entry = multiServices_.getDictionary(kind == 2 ? "google" : "microsoft");
    auto byType = entry ? entry->getDictionary("scopeByType") : std::nullopt;
    if (!byType) return std::nullopt;
    // A copy, so that the caller gets a dictionary of its own and not the one inside
    // multiServices_.
    return byType->copy();
}

namespace {

// The outcome of a typed-credentials attach (mail, iCloud).
struct TypedAttach {
    const char* name;       // analytics name
    const char* noticeKey;  // attached notice
    const char* failedKey;  // user-defaults key of the refused account text
    const char* alertTitle;
    const char* alertMessage;
};
// The analytics name and the notice key differ here, "javamail" against "email", so neither can be
// derived from the other.
constexpr TypedAttach MailAttach{
    "javamail", "notice-provider-email-attached", "FailedEMailAccount", "Can’t add mail provider",
    "Please make sure that you enter the correct email account, password, and mail "
    "server address (for incoming mail), and that the correct choice is selected for "
    "IMAP or POP."};
// The refused account has a key of its own, so a failed iCloud attempt does not overwrite the
// account remembered for mail.
constexpr TypedAttach ICloudAttach{"icloud", "notice-provider-icloud-attached", "FailedAppleId",
                                   "Can’t add iCloud provider",
                                   "Please make sure that you enter the correct Apple ID and password."};

// Builds the answer handler shared by mail and iCloud. Unlike finishAttach, a failure here shows
// an alert in place of a notice and does not reload the list. The account text is captured for the
// next attempt; the password is not passed in. Copying attach is cheap and stays valid, since its
// fields point to string literals.
ServiceSignInController::CredentialsCompletion typedAttachCompletion(std::weak_ptr<ProvidersManager> weak,
                                                                     const TypedAttach& attach,
                                                                     const std::string& account) {
    return [weak, attach, account](bool success, const std::optional<base::Data>& answer) {
        auto self = weak.lock();
        if (!self) return;
        if (answeredOk(success, answer)) {
            postNotice(attach.noticeKey, true);
            self->reloadProviders();
            MurvelMixpanel::trackProvider(attach.name, AnalyticsSource, "completed");
            return;
        }
        // The dialog offers the refused account again next time.
        if (!account.empty()) base::UserDefaults::standard().setString(attach.failedKey, account);
        showOkAlert(attach.alertTitle, attach.alertMessage);
    };
}

}  // namespace

void ProvidersManager::attachMail() {
    // Tracked before the dialog opens, so a dialog the person closes without signing in also
    // counts as initiated.
    MurvelMixpanel::trackProvider(MailAttach.name, AnalyticsSource, "initiated");
    auto weak = base::weakSelf(this);
    ProviderHooks::installed().presentMailCredentials(
        presenter(), [weak](const std::string& account, const std::string& password, const std::string& host,
                            const std::string& store) {
            // The manager is not locked here: the sign-in is sent even if it has gone meanwhile,
            // and the completion then does nothing.
            ServiceSignInController::shared().emailSignInWithAccount(
                account, password, host, store, typedAttachCompletion(weak, MailAttach, account));
        });
}

// Takes the same path as attachMail, with only an account and a password to ask for.
void ProvidersManager::attachICloud() {
    MurvelMixpanel::trackProvider(ICloudAttach.name, AnalyticsSource, "initiated");
    auto weak = base::weakSelf(this);
    ProviderHooks::installed().presentICloudCredentials(
        presenter(), [weak](const std::string& appleId, const std::string& password) {
            ServiceSignInController::shared().iCloudSignInWithAccount(
                appleId, password, typedAttachCompletion(weak, ICloudAttach, appleId));
        });
}

void ProvidersManager::showFacebookFailureMessage() {
    auto weak = base::weakSelf(this);
    // The presenter is asked for when the block runs, not when it is queued, so the dialog opens
    // over the screen current by then.
    base::DispatchQueue::main()->async([weak] {
        if (auto self = weak.lock()) ProviderHooks::installed().showFacebookFailure(self->presenter());
    });
}

// Only asks: nothing is removed until the person chooses Disconnect, which leads to sendRemoval.
// The id is copied as text, since the alert can outlive the value passed in.
void ProvidersManager::removeCredentialsWithId(const base::Value& credentialsId) {
    auto weak = base::weakSelf(this);
    const std::string id = credentialsId.stringValue();
    device::AlertAction disconnect{localized("Disconnect"), device::AlertAction::Destructive, [weak, id] {
                                       // The removal starts on a later turn of the main queue,
                                       // after the alert's own handler has returned.
                                       base::DispatchQueue::main()->async([weak, id] {
                                           if (auto self = weak.lock()) self->sendRemoval(id);
                                       });
                                   }};
    // The alert names the account it would disconnect.
    std::string name;
    // Ids are compared as text, so a number and a string with the same digits match. If no account
    // matches, the name stays empty and the alert has no title.
    for (const auto& account : userProviders_)
        if (account->identity().stringValue() == id) name = account->displayName().value_or("");
    presentAlert({name,
                  localized("Are you sure you want to disconnect this account for this provider?"),
                  {{localized("Cancel"), device::AlertAction::Default, nullptr}, std::move(disconnect)}});
}

// The owner takes a 404 upon itself because an account that is already gone is as good as removed,
// and sendRemoval reloads the list after it anyway. Other failures are left for the request layer
// to report.
void ProvidersManager::endOnNotFound(StringVelloRetriever& removal) {
    // A 404 that reaches the handler is the command's own "not found" (a refused session is renewed and the
    // removal sent again by the request layer).
    removal.setErrorHandler([](const RequestFailure& failure) {
        return failure.status == 404 ? FailureReport::byOwner : FailureReport::byRequestLayer;
    });
}

void ProvidersManager::sendRemoval(const std::string& credentialsId) {
    // One removal is watched at a time. Starting another ends the delivery for the earlier one,
    // and the reload after the newer answer covers both.
    removeRetriever_.observation.cancel();
    removeRetriever_.request = BackendCommands::removeProvider(credentialsId);
    // Without a request nothing is sent, so no answer will come and the list is not reloaded.
    if (!removeRetriever_.request) return;
    endOnNotFound(*removeRetriever_.request);
    // Whatever the answer ("not found" included), the list is asked for again.
    removeRetriever_.observation = deliverOnMain(
        removeRetriever_.request, base::weakSelf(this), anyAnswer,
        [](ProvidersManager& self, const std::shared_ptr<StringVelloRetriever>&) { self.reloadProviders(); });
    // Sent last, once the error handler and the observation are in place; an answer arriving
    // before them would be missed.
    removeRetriever_.request->fetch();
}

}  // namespace murvel
