/*
 * Holds the process-wide sign-in state and passes sign-in requests up to the installed owner. The
 * plain getters and setters touch one field under the lock of values_, while signedIn and clear
 * change several in one step, so a reader never sees a new session id beside an old login state.
 * The user's identity is not cached here: credentials reads the keychain item on each call, and
 * userUuid and username are derived from its result.
 */
#include "Vello/Session.h"

#include "Vello/CredentialsHelper.h"
#include "base/Log.h"
#include "device/Keychain.h"

namespace murvel {

Session& Session::current() {
    static Session* shared = new Session();  // lives for the whole process
    return *shared;
}

std::optional<std::string> Session::sessionId() const {
    return values_.with([](const Values& v) { return v.sessionId; });
}

void Session::setSessionId(std::optional<std::string> sessionId) {
    values_.with([&](Values& v) { v.sessionId = std::move(sessionId); });
}

int Session::loginState() const {
    return values_.with([](const Values& v) { return v.loginState; });
}

void Session::setLoginState(int state) {
    values_.with([&](Values& v) { v.loginState = state; });
}

std::optional<std::string> Session::mixpanelId() const {
    return values_.with([](const Values& v) { return v.mixpanelId; });
}

void Session::setMixpanelId(std::optional<std::string> identity) {
    values_.with([&](Values& v) { v.mixpanelId = std::move(identity); });
}

// An answer without an analytics id leaves the stored one in place; passing nothing here does not
// erase it.
void Session::signedIn(std::string sessionId, int state, std::optional<std::string> mixpanelId) {
    values_.with([&](Values& v) {
        v.sessionId = std::move(sessionId);
        v.loginState = state;
        if (mixpanelId) v.mixpanelId = std::move(mixpanelId);
    });
}

void Session::clear() {
    values_.with([](Values& v) {
        v.sessionId.reset();
        v.mixpanelId.reset();
        v.loginState = NoAnswerYet;
    });
}

// Reads the keychain item and maps its attributes to the names the callers use. The call can also
// write: an item with a different accessibility is updated on the way.
std::optional<base::Dictionary> Session::credentials() const {
    base::Dictionary item;
    if (CredentialsHelper::retrieveCredentialsForItem(&item) != device::Keychain::Success)
        return std::nullopt;
    const auto* userid = item.getString(device::Keychain::Account);
    if (!userid) {
        base::Log::warning("[LoginController]:Get credential failure. (keychainInformation = nil)");
        return std::nullopt;
    }
    // From here on the result is usable: only the user id is required, and the other keys are
    // simply left out when the item lacks them.
    base::Dictionary credentials{{"userid", *userid}};
    if (const auto* name = item.getString(device::Keychain::Description)) credentials.set("name", *name);
    if (const auto* email = item.getString(device::Keychain::Comment)) credentials.set("email", *email);
    // Empty data sets no "accountid", which is what lets userUuid fall back to "userid".
    if (const auto* data = item.find(device::Keychain::Data); data && data->isData() && !data->data().empty())
        credentials.set("accountid", data->data().toString());
    // An item with another accessibility, or with none, is moved to the one readable after the
    // first unlock and bound to this device. The returned credentials do not depend on the update.
    if (item[device::Keychain::Accessible] !=
        base::Value(device::Keychain::AccessibleAfterFirstUnlockThisDeviceOnly)) {
        // A keychain query needs a class, so it is added to a copy and the retrieved item stays as
        // it was.
        base::Dictionary query = item.copy();
        query.set(device::Keychain::Class, device::Keychain::ClassInternetPassword);
        device::Keychain::shared().update(
            query, base::Dictionary{{device::Keychain::Accessible,
                                     device::Keychain::AccessibleAfterFirstUnlockThisDeviceOnly}});
    }
    return credentials;
}

std::optional<std::string> Session::userUuid() const {
    auto c = credentials();
    if (!c) return std::nullopt;
    if (const auto* account = c->getString("accountid")) return *account;
    if (const auto* user = c->getString("userid")) return *user;
    return std::nullopt;
}

std::optional<std::string> Session::username() const {
    auto c = credentials();
    if (!c) return std::nullopt;
    const auto* name = c->getString("name");
    return name ? std::optional<std::string>(*name) : std::nullopt;
}

void Session::setOwner(Owner* owner) {
    values_.with([owner](Values& v) { v.owner = owner; });
}

// Copies the pointer out under the lock. The forwarding methods below call the owner after the
// lock is released, so the owner can use the session's setters from inside such a call. The
// session does not own it: remove it with setOwner(nullptr) before destroying it.
Session::Owner* Session::owner() const {
    return values_.with([](const Values& v) { return v.owner; });
}

void Session::requestLogin(LoginReason reason) {
    if (auto* o = owner()) o->loginWithReason(reason);
}

void Session::loginWithRegisteredId(const base::Data& accountId, const std::string& name,
                                    const std::optional<std::string>& email) {
    if (auto* o = owner()) o->loginWithRegisteredId(accountId, name, email);
}

void Session::setLoggedOut() {
    if (auto* o = owner()) o->setLoggedOut();
}

void Session::loginAsUnregistered() {
    if (auto* o = owner()) o->loginAsUnregistered();
}

void Session::setOnboarded(bool onboarded) {
    if (auto* o = owner()) o->setOnboarded(onboarded);
}

void Session::reportEventOnboarded() {
    if (auto* o = owner()) o->reportEventOnboarded();
}

void Session::disableAllLocalProviders() {
    if (auto* o = owner()) o->disableAllLocalProviders();
}

}  // namespace murvel
