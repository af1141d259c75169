/*
 * Runs the sign-ins to outside services and hands the resulting credentials to the backend.
 * reload() fetches client ids and scopes, and its answer configures the provider clients on the
 * main queue. Google, mail, iCloud and credential removal all go through postCredentials(); the
 * other providers each get a controller object, kept in a field so that handleURL() can offer it
 * the redirect. lock_ guards these fields for short copies and swaps, while completions and
 * controllers are called without it, since they may come back here and std::mutex is not
 * recursive. reset() raises generation_, which makes the tasks queued through later() fall away.
 */
#include "services/ServiceSignInController.h"

#include <charconv>
#include <cstdint>
#include <utility>
#include <vector>

#include "Vello/AnswerDelivery.h"
#include "Vello/RequestHelpers.h"
#include "Vello/Session.h"
#include "base/DispatchQueue.h"
#include "base/Log.h"
#include "base/NotificationCenter.h"
#include "base/Settings.h"
#include "model/BackendCommands.h"
#include "services/DropboxController.h"
#include "services/DropboxSignInClient.h"
#include "services/EvernoteController.h"
#include "services/FacebookController.h"
#include "services/GoogleSignInClient.h"
#include "services/InstagramController.h"
#include "services/MicrosoftController.h"
#include "services/ProviderLogger.h"
#include "services/SpotifyController.h"
#include "services/TwitterController.h"
#include "services/TwitterSignInClient.h"

namespace murvel {

namespace {

// Gives nothing when the service's dictionary or the text under `key` is missing, so callers test
// one optional instead of two levels. The text is copied into the result.
std::optional<std::string> entryText(const base::Dictionary& answer, const char* service, const char* key) {
    auto entry = answer.getDictionary(service);
    const base::String* text = entry ? entry->getString(key) : nullptr;
    return text ? std::optional<std::string>(*text) : std::nullopt;
}

// Cuts at each single space and keeps empty parts: "a b" gives "a" and "b", "a  b" gives "a", ""
// and "b", and an empty text gives one empty part. The result therefore has at least one element.
std::vector<std::string> splitAtSpaces(const std::string& text) {
    std::vector<std::string> parts;
    std::size_t begin = 0;
    while (true) {
        std::size_t space = text.find(' ', begin);
        parts.push_back(text.substr(begin, space == std::string::npos ? std::string::npos : space - begin));
        if (space == std::string::npos) return parts;
        begin = space + 1;
    }
}

// Reports failure from a later turn of the main queue, so a caller is not called back from inside
// its own call. An empty completion is ignored, which lets callers pass on whatever
// takeGoogleCompletion() returned. Unlike later(), this is not tied to the generation: a reset
// does not stop it.
void completeLater(ServiceSignInController::CredentialsCompletion completion) {
    if (!completion) return;
    base::DispatchQueue::main()->async(
        [completion = std::move(completion)] { completion(false, std::nullopt); });
}

}  // namespace

// The object is never destroyed, so the callbacks in this class can hold a plain `this` or a
// reference without keeping it alive.
ServiceSignInController& ServiceSignInController::shared() {
    static ServiceSignInController* shared = new ServiceSignInController();  // lives for the whole process
    return *shared;
}

// Notes the generation at the time of the call and compares it when the task's turn comes. A task
// queued at generation 3 is dropped if reset() has made it 4 by then.
void ServiceSignInController::later(std::function<void()> task) {
    unsigned generation;
    {
        std::lock_guard guard(lock_);
        generation = generation_;
    }
    base::DispatchQueue::main()->async([this, generation, task = std::move(task)] {
        {
            // The lock covers the comparison only. Tasks such as those of the Google sign-in take
            // lock_ themselves and would deadlock if it were still held at task().
            std::lock_guard guard(lock_);
            if (generation_ != generation) return;
        }
        task();
    });
}

// Takes the completion and empties the field in one locked step, so when several paths try to end
// the same sign-in, one gets the completion and the rest get an empty function. Callers must check
// for that before calling it.
ServiceSignInController::CredentialsCompletion ServiceSignInController::takeGoogleCompletion() {
    std::lock_guard guard(lock_);
    return std::exchange(googleSigninCompletion_, nullptr);
}

// Moves the state into locals under the lock and lets go of it afterwards. credentialsPosts_ is
// left alone, so posts in flight still answer their callers; a Google post then finds no
// completion to call.
void ServiceSignInController::reset() {
    base::Subscription observation;
    // Declared outside the locked block so that the last references to the controllers go when the
    // function returns. Their destructors then run without lock_ held.
    std::shared_ptr<OAuthSignInController> kept[4];
    struct {
        std::shared_ptr<DropboxController> dropbox;
        std::shared_ptr<TwitterController> twitter;
        std::shared_ptr<EvernoteController> evernote;
    } dropped;
    {
        std::lock_guard guard(lock_);
        // Raised under the same lock that clears the fields, so a task from before the reset
        // cannot pass the check in later() once the fields are empty.
        ++generation_;
        observation = std::move(clientAndScopeRetriever_.observation);
        clientAndScopeRetriever_.request.reset();
        googleSigninCompletion_ = nullptr;
        kept[0] = std::move(microsoftController_);
        kept[1] = std::move(spotifyController_);
        kept[2] = std::move(facebookController_);
        kept[3] = std::move(instagramController_);
        dropped.dropbox = std::move(dropboxController_);
        dropped.twitter = std::move(twitterController_);
        dropped.evernote = std::move(evernoteController_);
        selectedServices_ = base::Dictionary();
    }
    observation.cancel();
    TwitterSignInClient::shared().reset();
    DropboxSignInClient::shared().reset();
}

// May be called again at any time: the new request takes the place of the earlier one, whose
// observation is cancelled so that its late answer does not overwrite newer values.
void ServiceSignInController::reload() {
    auto request = BackendCommands::clientIdsAndScopes();
    base::Subscription replaced;
    {
        // Observation and request are stored together, before the fetch starts, so that an answer
        // cannot arrive unobserved. fetch() waits until the lock is released because the answer's
        // handler calls later(), which locks again.
        std::lock_guard guard(lock_);
        replaced = std::move(clientAndScopeRetriever_.observation);
        // Read where it arrives; the clients are configured on the main thread, where sign-ins start (later()
        // drops it when the sign-ins were reset meanwhile).
        clientAndScopeRetriever_.observation = deliverOnAnswerQueue(
            request, this, [](ServiceSignInController& self, const JSONVelloRetriever::Ptr& r) {
                auto answer = r->response();
                self.later([&self, answer] { self.setupSignInFromClientAndScope(answer); });
            });
        clientAndScopeRetriever_.request = request;
    }
    replaced.cancel();
    request->fetch();
}

// Runs on the main queue when it comes from reload(). Each provider is handled by itself, so a
// missing entry for one does not keep the others from being set.
void ServiceSignInController::setupSignInFromClientAndScope(const std::optional<base::Value>& answer) {
    if (!answer || !answer->isDictionary()) return;  // a failed fetch changes nothing
    const auto& clients = answer->dictionary();
    auto& google = GoogleSignInClient::shared();
    auto googleServer = entryText(clients, "google", "applicationId");
    auto googleScope = entryText(clients, "google", "scope");
    // Google differs from the providers below: with one of the two texts missing its client is
    // cleared rather than left with its earlier values. The client id comes from the settings; the
    // fetched "applicationId" is passed as the second argument.
    if (googleServer && googleScope)
        google.configure(base::Settings::shared().string("googleClientId"), *googleServer,
                         splitAtSpaces(*googleScope));
    else
        google.configure(std::nullopt, std::nullopt, std::nullopt);

    if (auto scope = entryText(clients, "microsoft", "scope")) MicrosoftController::setScope(*scope);
    if (auto scope = entryText(clients, "spotify", "scope")) SpotifyController::setScope(*scope);
    auto facebookId = entryText(clients, "facebook", "applicationId");
    auto facebookScope = entryText(clients, "facebook", "scope");
    // Id and scope are set as a pair, so an id from one answer is not combined with a scope from
    // another.
    if (facebookId && facebookScope) {
        FacebookController::setApplicationId(*facebookId);
        FacebookController::setScope(*facebookScope);
    }
    auto instagramId = entryText(clients, "instagram", "applicationId");
    auto instagramScope = entryText(clients, "instagram", "scope");
    if (instagramId && instagramScope) {
        InstagramController::setApplicationId(*instagramId);
        InstagramController::setScope(*instagramScope);
    }
}

// Gives one number per key, in the order of keys(). "12" gives 12, "12ab" gives 12 and "abc" gives
// 0. std::from_chars skips no leading space and accepts no plus sign, so " 7" and "+7" give 0, as
// does a number too large for 64 bits, because `value` is then left untouched.
base::Array ServiceSignInController::stringKeysToNumberArray(const base::Dictionary& dictionary) {
    base::Array numbers;
    for (const auto& key : dictionary.keys()) {
        std::int64_t value = 0;
        const char* first = key.data();
        std::from_chars(first, first + key.size(), value);  // leading digits; 0 for a text that is no number
        numbers.push_back(value);
    }
    return numbers;
}

// The steps are ordered: end the earlier sign-in, set scopes and sign out, store the new
// completion, install the delegate, and only then start signing in.
void ServiceSignInController::googleSignInWithServices(const base::Dictionary& services,
                                                       CredentialsCompletion completion) {
    auto& google = GoogleSignInClient::shared();
    std::vector<std::string> scopes;
    // Entries that are not arrays, and items that are not texts, add no scope. Their keys still
    // count as selected, since the whole dictionary is stored and its keys become the posted ids.
    for (const auto& [id, list] : services)
        if (const auto* items = list.getArray())
            for (const auto& item : *items)
                if (const auto* text = item.getString()) scopes.push_back(*text);
    CredentialsCompletion dropped;
    {
        std::lock_guard guard(lock_);
        selectedServices_ = services;
        // The field stays empty while signOut() runs, so anything that ends a sign-in during that
        // call cannot use up the new completion.
        dropped = std::exchange(googleSigninCompletion_, nullptr);
    }
    completeLater(std::move(dropped));  // the earlier sign-in ends as a failure
    google.setScopes(scopes);
    google.signOut();
    {
        std::lock_guard guard(lock_);
        googleSigninCompletion_ = std::move(completion);
    }
    google.setDelegate(
        [this](const std::optional<GoogleSignInClient::User>& user, const std::optional<base::Error>& error) {
            if (error || !user) {
                std::string failure = error ? error->description : std::string("no user");
                // The notification goes out before the completion runs. Both are inside later(),
                // so neither happens after a reset.
                later([this] {
                    base::NotificationCenter::defaultCenter().post(GoogleSigninFailedNotification,
                                                                   static_cast<const void*>(this));
                    if (auto completion = takeGoogleCompletion()) completion(false, std::nullopt);
                });
                ProviderLogger::logAction("signIn:didSignInForUser:withError", "LoginController",
                                          std::nullopt, "User (null) failed with " + failure);
                return;
            }
            sendGoogleAuthCode(user->serverAuthCode);
            // This notification says that the client returned a user. It is queued without waiting
            // for the backend's answer to the credentials post, which reaches the completion
            // separately.
            later([this] {
                base::NotificationCenter::defaultCenter().post(
                    GoogleSigninCompletedNotification, static_cast<const void*>(this),
                    base::Dictionary{{"user", base::Dictionary{{"service", "google"}}}});
            });
        });
    google.signIn();
}

void ServiceSignInController::sendGoogleAuthCode(const std::optional<std::string>& code) {
    auto user = Session::current().userUuid();
    if (!code || code->empty() || !user) {
        // Nothing can be posted: the running sign-in ends as a failure.
        completeLater(takeGoogleCompletion());
        return;
    }
    base::Array ids;
    {
        // selectedServices_ may be replaced by another sign-in, so the ids are worked out under
        // the lock. Keys "3" and "7" become the numbers 3 and 7.
        std::lock_guard guard(lock_);
        ids = stringKeysToNumberArray(selectedServices_);
    }
    auto poster = CredentialsPost::google(*user, ids, *code);
    // The completion stays in its field until the answer arrives instead of being captured here,
    // so reset() can still drop it.
    postCredentials(poster, [this](bool success, const std::optional<base::Data>& answer) {
        if (auto completion = takeGoogleCompletion()) completion(success, answer);
    });
}

// Common path of the credentials posts. A null poster counts as a failure, and an answer without a
// response gives the completion `false` and no data.
void ServiceSignInController::postCredentials(const std::shared_ptr<VelloPoster>& poster,
                                              CredentialsCompletion completion) {
    if (!poster) {
        completeLater(std::move(completion));
        return;
    }
    // Every answer is handed over, also after a reset: the completion belongs to the caller.
    auto observation =
        deliverOnMain(poster, this, anyAnswer,
                      [completion = std::move(completion)](ServiceSignInController& self,
                                                           const std::shared_ptr<VelloPoster>& answered) {
                          // Receives the finished slot and is declared outside the lock, so that
                          // the poster and its observation are released only at the end of this
                          // handler, after lock_ is free.
                          RequestSlot<VelloPoster> ended;
                          {
                              std::lock_guard guard(self.lock_);
                              ended = self.credentialsPosts_.take(answered);
                          }
                          auto answer = answered->response();
                          if (completion) completion(answer.has_value(), answer);
                      });
    {
        // The slot is added before post(), so the answer's handler finds it there to take out.
        std::lock_guard guard(lock_);
        credentialsPosts_.add(poster, std::move(observation));
    }
    poster->post();
}

// Account, password and host are escaped here; `store` is passed on unchanged.
void ServiceSignInController::emailSignInWithAccount(const std::string& account, const std::string& password,
                                                     const std::string& host, const std::string& store,
                                                     CredentialsCompletion completion) {
    auto user = Session::current().userUuid();
    if (!user) return completeLater(std::move(completion));
    postCredentials(CredentialsPost::mail(*user, stringByAddingPercentEscapesForNonASCIICharacters(account),
                                          stringByAddingPercentEscapesForNonASCIICharacters(password),
                                          stringByAddingPercentEscapesForNonASCIICharacters(host), store),
                    std::move(completion));
}

void ServiceSignInController::iCloudSignInWithAccount(const std::string& account, const std::string& password,
                                                      CredentialsCompletion completion) {
    auto user = Session::current().userUuid();
    if (!user) return completeLater(std::move(completion));
    postCredentials(CredentialsPost::iCloud(*user, stringByAddingPercentEscapesForNonASCIICharacters(account),
                                            stringByAddingPercentEscapesForNonASCIICharacters(password)),
                    std::move(completion));
}

// An empty id is treated like a missing user: nothing is posted and the completion, if there is
// one, hears a failure.
void ServiceSignInController::removeCredentialsWithId(const std::string& credentialsId,
                                                      CredentialsCompletion completion) {
    auto user = Session::current().userUuid();
    if (!user || credentialsId.empty()) return completeLater(std::move(completion));
    postCredentials(CredentialsPost::removeCredentials(*user, credentialsId), std::move(completion));
}

// `field` must be one of the members guarded by lock_; it comes in by reference but is touched
// only under the lock. The new controller is already in place when the old one is abandoned, and
// abandon() runs unlocked so that it may call back into this class.
void ServiceSignInController::keepController(std::shared_ptr<OAuthSignInController>& field,
                                             std::shared_ptr<OAuthSignInController> controller) {
    std::shared_ptr<OAuthSignInController> replaced;
    {
        std::lock_guard guard(lock_);
        replaced = std::exchange(field, std::move(controller));
    }
    if (replaced) replaced->abandon();
}

void ServiceSignInController::spotifySignInWithCompletion(CredentialsCompletion completion) {
    keepController(spotifyController_, SpotifyController::withCompletion(std::move(completion)));
}

void ServiceSignInController::facebookSignInWithCompletion(CredentialsCompletion completion) {
    keepController(facebookController_, FacebookController::withCompletion(std::move(completion)));
}

void ServiceSignInController::instagramSignInWithCompletion(CredentialsCompletion completion) {
    keepController(instagramController_, InstagramController::withCompletion(std::move(completion)));
}

void ServiceSignInController::microsoftSignInWithServices(const std::optional<base::Dictionary>& services,
                                                          CredentialsCompletion completion) {
    keepController(microsoftController_, MicrosoftController::withServices(services, std::move(completion)));
}

// Does the same as keepController(), which cannot be used here because its reference parameter
// does not bind to a shared_ptr of another type. The same holds for Evernote.
void ServiceSignInController::dropboxSignInWithCompletion(CredentialsCompletion completion) {
    auto controller = DropboxController::withCompletion(std::move(completion));
    std::shared_ptr<DropboxController> replaced;
    {
        std::lock_guard guard(lock_);
        replaced = std::exchange(dropboxController_, std::move(controller));
    }
    if (replaced) replaced->abandon();
}

void ServiceSignInController::evernoteSignInWithCompletion(CredentialsCompletion completion) {
    auto controller = EvernoteController::withCompletion(std::move(completion));
    std::shared_ptr<EvernoteController> replaced;
    {
        std::lock_guard guard(lock_);
        replaced = std::exchange(evernoteController_, std::move(controller));
    }
    if (replaced) replaced->abandon();
}

void ServiceSignInController::twitterSignInWithCompletion(CredentialsCompletion completion) {
    auto controller = TwitterController::withCompletion(std::move(completion));
    std::lock_guard guard(lock_);
    twitterController_ = std::move(controller);
}

// The controllers are copied under the lock and asked without it. The copies keep each one alive
// even if its handling starts a new sign-in that replaces the field. The first to accept the URL
// ends the search.
bool ServiceSignInController::handleURL(const net::URL& url) {
    if (GoogleSignInClient::shared().handleURL(url)) return true;
    std::shared_ptr<DropboxController> dropbox;
    std::shared_ptr<TwitterController> twitter;
    std::shared_ptr<EvernoteController> evernote;
    std::shared_ptr<OAuthSignInController> microsoft, spotify, facebook, instagram;
    {
        std::lock_guard guard(lock_);
        dropbox = dropboxController_;
        twitter = twitterController_;
        evernote = evernoteController_;
        microsoft = microsoftController_;
        spotify = spotifyController_;
        facebook = facebookController_;
        instagram = instagramController_;
    }
    if (dropbox && dropbox->handleURL(url)) return true;
    if (twitter && twitter->handleURL(url)) return true;
    if (microsoft && microsoft->handleURL(url)) return true;
    if (evernote && evernote->handleURL(url)) return true;
    for (const auto& controller : {spotify, facebook, instagram})
        if (controller && controller->handleURL(url)) return true;
    return false;
}

}  // namespace murvel
