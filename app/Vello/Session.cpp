#include "Vello/Session.h"

#include <cstdio>

#include "device/Keychain.h"
#include "Vello/CredentialsHelper.h"

namespace murvel {

Session& Session::current() {
    static Session* shared = new Session();  // lives for the whole process
    return *shared;
}

std::optional<std::string> Session::sessionId() const {
    std::lock_guard guard(lock_);
    return sessionId_;
}

void Session::setSessionId(std::optional<std::string> sessionId) {
    std::lock_guard guard(lock_);
    sessionId_ = std::move(sessionId);
}

int Session::loginState() const {
    std::lock_guard guard(lock_);
    return loginState_;
}

void Session::setLoginState(int state) {
    std::lock_guard guard(lock_);
    loginState_ = state;
}

std::optional<std::string> Session::mixpanelId() const {
    std::lock_guard guard(lock_);
    return mixpanelId_;
}

void Session::setMixpanelId(std::optional<std::string> identity) {
    std::lock_guard guard(lock_);
    mixpanelId_ = std::move(identity);
}

void Session::signedIn(std::string sessionId, int state, std::optional<std::string> mixpanelId) {
    std::lock_guard guard(lock_);
    sessionId_ = std::move(sessionId);
    loginState_ = state;
    if (mixpanelId) mixpanelId_ = std::move(mixpanelId);
}

void Session::clear() {
    std::lock_guard guard(lock_);
    sessionId_.reset();
    mixpanelId_.reset();
    loginState_ = NoAnswerYet;
}

std::optional<base::Dictionary> Session::credentials() const {
    base::Dictionary item;
    if (CredentialsHelper::retrieveCredentialsForItem(&item) != device::Keychain::Success) return std::nullopt;
    const auto* userid = item.getString(device::Keychain::Account);
    if (!userid) {
        std::printf("[LoginController]:Get credential failure. (keychainInformation = nil)\n");
        return std::nullopt;
    }
    base::Dictionary credentials{{"userid", *userid}};
    if (const auto* name = item.getString(device::Keychain::Description)) credentials.set("name", *name);
    if (const auto* email = item.getString(device::Keychain::Comment)) credentials.set("email", *email);
    if (const auto* data = item.find(device::Keychain::Data); data && data->isData() && !data->data().empty())
        credentials.set("accountid", data->data().toString());
    if (item[device::Keychain::Accessible] != base::Value(device::Keychain::AccessibleAfterFirstUnlockThisDeviceOnly)) {
        base::Dictionary query = item.copy();
        query.set(device::Keychain::Class, device::Keychain::ClassInternetPassword);
        device::Keychain::shared().update(
            query, base::Dictionary{{device::Keychain::Accessible, device::Keychain::AccessibleAfterFirstUnlockThisDeviceOnly}});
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
    std::lock_guard guard(lock_);
    owner_ = owner;
}

Session::Owner* Session::owner() const {
    std::lock_guard guard(lock_);
    return owner_;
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

void Session::disableAllLocalProviders() {
    if (auto* o = owner()) o->disableAllLocalProviders();
}

}  // namespace murvel
