#include "Commands.h"

#include "ServiceDefaults.h"
#include "base/Crypto.h"
#include "base/Text.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <ctime>
#include <iostream>

namespace backend {

namespace {

constexpr int kPasswordRounds = 20000;

}  // namespace

Commands::Commands(Archive& archive, std::function<std::int64_t()> now)
    : archive_(archive),
      now_(now ? std::move(now) : [] { return static_cast<std::int64_t>(std::time(nullptr)); }),
      links_(archive, now_),
      queries_(archive, links_, now_),
      edits_(archive, now_) {
    ServiceDefaults::ensure(archive_);
    registerCommands();
    // Archives seeded before records had owners: the records are the sample person's.
    if (std::string sample = accountNamed(SampleAccountName); !sample.empty())
        archive_.giveRecords("", sample);
}

void Commands::registerCommands() {
    auto& s = sessionCommands_;
    auto q = [this](void (Queries::*m)(Call&)) { return [this, m](Call& c) { (queries_.*m)(c); }; };
    auto e = [this](void (Edits::*m)(Call&)) { return [this, m](Call& c) { (edits_.*m)(c); }; };
    s["query"] = q(&Queries::query);
    s["querycount"] = q(&Queries::queryCount);
    s["querynow"] = q(&Queries::queryNow);
    s["querytime"] = q(&Queries::queryTime);
    s["queryarea"] = q(&Queries::queryArea);
    s["queryproviders"] = q(&Queries::queryProviders);
    s["querygroups"] = q(&Queries::queryGroups);
    s["querytimeclusters"] = q(&Queries::queryTimeClusters);
    s["querygeoclusters"] = q(&Queries::queryGeoClusters);
    s["getpersonindex"] = q(&Queries::personIndex);
    s["gettagindex"] = q(&Queries::tagIndex);
    s["getcommontags"] = q(&Queries::commonTags);
    s["getprefixedtags"] = q(&Queries::prefixedTags);
    s["gettopics"] = q(&Queries::topics);
    s["getstatistics"] = q(&Queries::statistics);
    s["getproviders"] = q(&Queries::providers);
    s["dent"] = e(&Edits::upload);
    s["dentsavailable"] = e(&Edits::dentsAvailable);
    s["addtagtodent"] = e(&Edits::addTag);
    s["addtagtodents"] = e(&Edits::addTagToMany);
    s["removetagfromdent"] = e(&Edits::removeTag);
    s["getpinmarks"] = e(&Edits::pinmarks);
    s["getpinmarkinfo"] = e(&Edits::pinmarkInfo);
    s["createpinmark"] = e(&Edits::createPinmark);
    s["updatepinmark"] = e(&Edits::updatePinmark);
    s["deletepinmark"] = e(&Edits::deletePinmark);
    s["createtopic"] = e(&Edits::createTopic);
    s["updatetopic"] = e(&Edits::updateTopic);
    s["removetopic"] = e(&Edits::removeTopic);
    s["mergecontacts"] = e(&Edits::mergeContacts);
    s["getallprovidertypes"] = [this](Call& c) { providerTypes(c); };
    s["removeproviderbytype"] = [this](Call& c) { removeProvider(c, true); };
    s["removeprovider"] = [this](Call& c) { removeProvider(c, false); };
    s["providerparameters"] = [this](Call& c) { providerParameters(c); };
    s["reportevent"] = [this](Call& c) { reportEvent(c); };
    s["upgradeaccount"] = [this](Call& c) { upgradeAccount(c); };
    s["attachaccount"] = [this](Call& c) { attachAccount(c); };
    s["detachaccount"] = [this](Call& c) { detachAccount(c); };
    s["resetpassword"] = [this](Call& c) { resetPassword(c); };
    s["deleteaccount"] = [this](Call& c) { deleteAccount(c); };
    s["authenticate"] = [this](Call& c) { authenticate(c); };
    s["gettemporaryurl"] = [this](Call& c) { temporaryUrl(c); };
    s["gettemporaryurlforsubdent"] = [this](Call& c) { temporaryUrlForSubdent(c); };
    s["preferences"] = [this](Call& c) { preferences(c); };
    s["messages"] = [this](Call& c) { messages(c); };
    s["storage"] = [this](Call& c) { storage(c); };
    s["accesstoken"] = [](Call& c) {
        if (c.arg(0) != "12") return c.fail(404, "No such credential type");
        c.ok("local-" + ContentCipher::hex(ContentCipher::randomBytes(16)));
    };
    s["getdemouuid"] = [](Call& c) { c.json(R"({"uuid":""})"); };

    auto& o = openCommands_;
    o["handshake"] = [this](Call& c) { handshake(c); };
    o["signin"] = [this](Call& c) { signin(c); };
    o["credentials"] = [this](Call& c) { credentials(c); };
    o["passwordreset"] = [this](Call& c) { completePasswordReset(c); };
    o["version"] = [](Call& c) { c.ok("13.0.0"); };
    o["info"] = [](Call& c) { c.json(R"({"defaultProfile":"standard"})"); };
    o["reportregistration"] = [](Call& c) { c.ok(); };
    o["clientidsandscopes"] = [](Call& c) {
        // The scopes each connected type asks for (types 7 Google, 4 Google Drive, 50 Google Photos, 11
        // Microsoft and 37 OneDrive of the provider types). No application of this stand-in is registered
        // with Facebook or Instagram: their ids stay unset.
        c.json(R"({"google":{"applicationId":"","scope":"","scopeByType":)"
               R"({"7":["https://www.googleapis.com/auth/gmail.readonly"],)"
               R"("4":["https://www.googleapis.com/auth/drive.photos.readonly"],)"
               R"("50":["https://www.googleapis.com/auth/photoslibrary.readonly"]}},)"
               R"("microsoft":{"applicationId":"","scope":"offline_access",)"
               R"("scopeByType":{"11":["offline_access","Mail.Read"],"37":["offline_access","Files.Read"]}},)"
               R"("spotify":{"scope":"user-read-recently-played user-library-read"}})");
    };
    o["getallprovidertypes"] = [this](Call& c) { providerTypes(c); };
    o["oauth"] = [this](Call& c) { oauthPage(c); };
}

void Commands::setCodeExchange(CodeExchange exchange) {
    std::lock_guard lock(mutex_);
    codeExchange_ = std::move(exchange);
}

void Commands::setApplicationScheme(std::string scheme) {
    std::lock_guard lock(mutex_);
    applicationScheme_ = std::move(scheme);
}

void Commands::oauthPage(Call& c) {
    const auto& parts = c.exchange.components;
    if (parts.size() == 3 && parts[1] == "instagram" && parts[2] == "ios") {
        // Instagram's redirect: the browser goes on to the application with the code and state (or the
        // error). Only query characters pass, so nothing else can be put into the header.
        const std::string& query = c.exchange.query;
        const bool plain = std::all_of(query.begin(), query.end(), [](unsigned char ch) {
            return std::isalnum(ch) || std::strchr("-._~%&=+", ch) != nullptr;
        });
        if (!plain) return c.fail(400, "Bad query");
        std::string scheme;
        {
            std::lock_guard lock(mutex_);
            scheme = applicationScheme_;
        }
        c.exchange.location = scheme + "://instagram" + (query.empty() ? "" : "?" + query);
        return c.exchange.reply(302, "", "text/plain; charset=utf-8");
    }
    c.exchange.reply(200, "<html><body>Sign-in complete. You can return to the application.</body></html>",
                     "text/html; charset=utf-8");
}

void Commands::setBeforeCommand(std::function<void(const std::string&)> hook) {
    std::lock_guard lock(mutex_);
    beforeCommand_ = std::move(hook);
}

void Commands::setForcedFailure(const std::string& command, int status) {
    std::lock_guard lock(mutex_);
    if (status == 0)
        forced_.erase(command);
    else
        forced_[command] = status;
}

std::string Commands::sessionUser(const std::string& sessionId) {
    std::string user;
    std::int64_t created = 0;
    {
        auto st = archive_.db().prepare("SELECT user_id, created FROM sessions WHERE session_id = ?1");
        st.bind(1, sessionId);
        if (!st.step()) return {};
        user = st.text(0);
        created = st.integer(1);
    }  // the read ends before the write
    const std::int64_t now = now_();
    if (now - created <= ServiceDefaults::SessionLifetime && now >= created) return user;
    // Expired (or made at a time the clock has since gone back before): the client signs in again.
    archive_.db().prepare("DELETE FROM sessions WHERE session_id = ?1").bind(1, sessionId).run();
    return {};
}

void Commands::handle(Exchange& ex) {
    if (ex.components.empty()) return ex.reply(404, "Unknown command");
    const std::string command = ex.components.front();
    bool open =
        openCommands_.count(command) && (command != "getallprovidertypes" || ex.components.size() == 1);
    Handler* handler = nullptr;
    if (open)
        handler = &openCommands_[command];
    else if (auto it = sessionCommands_.find(command); it != sessionCommands_.end())
        handler = &it->second;
    if (!handler) return ex.reply(404, "Unknown command");

    if (command == "dent") {
        if (ex.header("X-Wirp-Version") != "3") return ex.reply(400, "Unsupported record protocol version");
    } else if (command != "oauth" && ex.header("X-Tarvik-Version") != "13") {
        return ex.reply(400, "Unsupported protocol version");
    }

    Call call{ex, {}, {}, {}};
    std::size_t first = 1;
    if (!open) {
        std::string user = ex.components.size() > 1 ? sessionUser(ex.components[1]) : std::string();
        if (user.empty()) return ex.reply(404, "Invalid Session");
        call.user = user;
        call.reach = reachOf(principal(user));
        first = 2;
    }
    call.args.assign(ex.components.begin() + static_cast<long>(first), ex.components.end());
    std::function<void(const std::string&)> before;
    {
        std::lock_guard lock(mutex_);
        before = beforeCommand_;
    }
    if (before) before(command);
    {
        std::lock_guard lock(mutex_);
        if (auto it = forced_.find(command); it != forced_.end()) {
            if (it->second == 500) return ex.reply(500, "Internal error (forced for " + command + ")");
            if (it->second == 503) return ex.reply(503, "Timed out by policy: forced for " + command);
            return ex.reply(429, "Cancelled due to overriding request (forced for " + command + ")");
        }
    }
    try {
        (*handler)(call);
    } catch (const std::exception& e) {
        std::cerr << "command " << command << " failed: " << e.what() << std::endl;
        ex.reply(500, "Internal error");
    }
}

void Commands::download(const std::string& token, Exchange& ex) {
    std::string bytes;
    switch (links_.resolve(token, bytes)) {
        case ContentLinks::Outcome::Found:
            return ex.reply(200, std::move(bytes), "application/octet-stream");
        case ContentLinks::Outcome::Expired:
            return ex.reply(401, "Link expired");
        case ContentLinks::Outcome::Invalid:
            return ex.reply(401, "Invalid link");
    }
}

void Commands::handshake(Call& c) {
    const std::string& step = c.arg(0);
    const std::string& id = c.arg(1);
    if (!base::Crypto::isUUID(id) || c.args.size() != 2) return c.fail(400, "Bad device identity");
    if (step == "validate") {
        // "INSERT OR IGNORE": two first handshakes of one device at once both hear "OK".
        if (archive_.db()
                .prepare("INSERT OR IGNORE INTO devices(device_id, created) VALUES(?1, ?2)")
                .bind(1, id)
                .bind(2, now_())
                .run() == 0)
            return c.ok("OK-UNREGISTERED");
        return c.ok("OK");
    }
    if (step == "acknowledge") {
        if (archive_.db()
                .prepare("UPDATE devices SET acknowledged = 1 WHERE device_id = ?1")
                .bind(1, id)
                .run() == 0) {
            return c.fail(404, "no such device");
        }
        return c.ok("OK");
    }
    c.fail(400, "Unknown handshake step");
}

Commands::Principal Commands::principal(const std::string& user) {
    return Principal{user, accountOf(user)};
}

bool Commands::speaksForDevice(const Principal& who, const std::string& device) {
    if (device.empty()) return false;
    if (device == who.identity) return true;
    if (!who.account) return false;
    auto st = archive_.db().prepare("SELECT 1 FROM devices WHERE device_id = ?1 AND account_id = ?2");
    st.bind(1, device).bind(2, *who.account);
    return st.step();
}

std::string Commands::accountNamed(const char* name) {
    auto st = archive_.db().prepare("SELECT account_id FROM accounts WHERE name = ?1");
    st.bind(1, std::string(name));
    return st.step() ? st.text(0) : std::string();
}

Reach Commands::reachOf(const Principal& who) {
    Reach reach{who.identity, who.account.value_or("")};
    // Demo mode shows the sample archive: the demo account reaches the sample account's records.
    if (!reach.account.empty() && reach.account == accountNamed(DemoAccountName))
        reach.account = accountNamed(SampleAccountName);
    return reach;
}

bool Commands::isSharedAccount(const std::string& account) {
    auto st = archive_.db().prepare("SELECT 1 FROM accounts WHERE account_id = ?1 AND name IN (?2, ?3)");
    st.bind(1, account).bind(2, std::string(SampleAccountName)).bind(3, std::string(DemoAccountName));
    return st.step();
}

std::optional<Commands::PinHolder> Commands::pinHolder(const Principal& who) {
    if (!who.account) return std::nullopt;
    const bool shared = isSharedAccount(*who.account);
    if (shared && who.identity != *who.account) return PinHolder{"devices", "device_id", who.identity, false};
    return PinHolder{"accounts", "account_id", *who.account, shared};
}

bool Commands::ownsProvider(const Principal& who, std::int64_t providerId) {
    std::optional<std::string> owner, device;
    {
        auto st = archive_.db().prepare("SELECT owner, device_uuid FROM providers WHERE id = ?1");
        st.bind(1, providerId);
        if (!st.step()) return false;
        if (!st.isNull(0)) owner = st.text(0);
        if (!st.isNull(1)) device = st.text(1);
    }
    if (owner) return *owner == who.identity || (who.account && *owner == *who.account);
    return device && speaksForDevice(who, *device);
}

std::optional<std::string> Commands::accountOf(const std::string& user) {
    auto st = archive_.db().prepare("SELECT account_id FROM accounts WHERE account_id = ?1");
    st.bind(1, user);
    if (st.step()) return st.text(0);
    auto dev = archive_.db().prepare(
        "SELECT account_id FROM devices WHERE device_id = ?1 AND account_id IS NOT NULL");
    dev.bind(1, user);
    if (dev.step()) return dev.text(0);
    return std::nullopt;
}

void Commands::signin(Call& c) {
    // account id or device user id / bundle name / version / build
    const std::string& id = c.arg(0);
    if (id.empty()) return c.fail(400, "Missing identity");
    std::string accountName, mixpanel = id;
    // Each read is finished before anything is written (a read left open would keep the write from committing
    // once another sign-in has written).
    bool isAccount = false;
    {
        auto acc = archive_.db().prepare("SELECT name, mixpanel_id FROM accounts WHERE account_id = ?1");
        acc.bind(1, id);
        if ((isAccount = acc.step())) {
            accountName = acc.text(0);
            mixpanel = acc.text(1);
        }
    }
    if (!isAccount) {
        bool known = false;
        {
            auto dev = archive_.db().prepare("SELECT 1 FROM devices WHERE device_id = ?1");
            dev.bind(1, id);
            known = dev.step();
        }
        if (!known) return c.fail(404, "no such account");
        if (attachSampleAccount_.load()) {
            // The sample account is attached to the installation (until it logs out): its name marks the
            // answer as attached.
            std::string sample = sampleAccountId();
            if (archive_.db()
                    .prepare("UPDATE devices SET account_id = ?1 WHERE device_id = ?2 AND account_id IS NULL "
                             "AND detached = 0")
                    .bind(1, sample)
                    .bind(2, id)
                    .run() > 0)
                archive_.giveRecords(id, sample);
            auto attached = archive_.db().prepare(
                "SELECT a.name, a.mixpanel_id FROM devices d JOIN accounts a ON a.account_id = d.account_id "
                "WHERE d.device_id = ?1 AND a.account_id = ?2");
            attached.bind(1, id).bind(2, sample);
            if (attached.step()) {
                accountName = attached.text(0);
                mixpanel = attached.text(1);
            }
            attached.reset();
        }
    }
    std::string session = ContentCipher::hex(ContentCipher::randomBytes(16));
    // Sessions past their lifetime go as new ones come.
    archive_.db()
        .prepare("DELETE FROM sessions WHERE created < ?1")
        .bind(1, now_() - ServiceDefaults::SessionLifetime)
        .run();
    archive_.db()
        .prepare("INSERT INTO sessions(session_id, user_id, created) VALUES(?1, ?2, ?3)")
        .bind(1, session)
        .bind(2, id)
        .bind(3, now_())
        .run();
    JsonDocument d;
    d.SetArray();
    auto& a = d.GetAllocator();
    d.PushBack("OK", a);
    d.PushBack(Json::string(session, a), a);
    d.PushBack(Json::string(id, a), a);
    d.PushBack(Json::string(accountName, a), a);
    d.PushBack("13", a);
    d.PushBack(Json::string(mixpanel, a), a);
    c.json(Json::write(d));
}

namespace {

// Whether a connected account's "credentials" body holds what its type needs; `secret` becomes the code or
// token the service would be asked about.
bool connectedAccountBodyComplete(int kind, const JsonValue& body, std::string& secret) {
    auto has = [&](const char* key) { return !Json::text(body, key).empty(); };
    auto ids = [&] {
        const JsonValue* list = Json::member(body, "provider_type_ids");
        return list && list->IsArray() && !list->Empty();
    };
    auto take = [&](const char* key) {
        secret = std::string(Json::text(body, key));
        return !secret.empty();
    };
    switch (static_cast<CredentialType>(kind)) {
        case CredentialType::Google:
            return ids() && take("auth_code");
        case CredentialType::Dropbox:
            return has("account_name") && take("access_token");
        case CredentialType::Mail: {
            const std::string store(Json::text(body, "store"));
            return has("mail_address") && has("host") && (store == "imaps" || store == "pop3") &&
                   take("password");
        }
        case CredentialType::ICloud:
        case CredentialType::ICloudOther:
            return has("apple_id") && take("password");
        case CredentialType::Evernote:
            return take("access_token");
        case CredentialType::Twitter:
            return has("oauth_token_secret") && take("oauth_token");
        case CredentialType::Microsoft:
            return ids() && has("redirectUrl") && take("code");
        case CredentialType::Spotify:
        case CredentialType::Facebook:
        case CredentialType::Instagram:
            return has("redirect_uri") && take("code");
        default:
            return false;
    }
}

}  // namespace

void Commands::credentials(Call& c) {
    auto body = Json::parse(c.exchange.body);
    if (!body || !body->IsObject()) return c.fail(400, "Bad credentials");
    std::string uuid(Json::text(*body, "uuid"));
    auto type = Json::number(*body, "credential_type");
    if (uuid.empty() || !type) return c.fail(400, "Bad credentials");
    // The post carries no session: it acts for the identity in "uuid" (an installation, or an account) and
    // reaches only what that identity owns: its own installation or those attached to its account, and the
    // providers it connected.
    const Principal who = principal(uuid);
    const auto& account = who.account;
    if (!account) {
        auto dev = archive_.db().prepare("SELECT 1 FROM devices WHERE device_id = ?1");
        dev.bind(1, uuid);
        if (!dev.step()) return c.fail(403, "Unknown user");
    }  // the read ends before anything is written
    int kind = static_cast<int>(*type);
    auto& db = archive_.db();
    switch (static_cast<CredentialType>(kind)) {
        case CredentialType::PinRegistration: {  // PIN digest, or null to remove it
            auto holder = pinHolder(who);
            if (!holder) return c.fail(403, "No account");
            // A PIN in place changes or goes only shortly after the holder proved it knows it (a right
            // answer to a challenge) or the password (a log-in): knowing the account's id is not enough, and
            // a lock-out is not lifted this way. A shared account's id is known to many: on it even a first
            // PIN needs that proof.
            bool pinInPlace = false, proved = false;
            {
                auto st = db.prepare(std::string("SELECT pin_hash IS NOT NULL, pin_verified FROM ") +
                                     holder->table + " WHERE " + holder->key + " = ?1");
                st.bind(1, holder->id);
                if (st.step()) {
                    pinInPlace = st.integer(0) != 0;
                    const std::int64_t verified = st.integer(1), now = now_();
                    // A proof dated after now (the clock went back) proves nothing.
                    proved = verified > 0 && verified <= now && now - verified <= PinChangeWindow;
                }
            }
            if ((pinInPlace || holder->sharedAccount) && !proved) return c.fail(403, "PIN not verified");
            const std::string update = std::string("UPDATE ") + holder->table +
                                       " SET pin_hash = ?1, pin_failures = 0 WHERE " + holder->key + " = ?2";
            const JsonValue* secret = Json::member(*body, "secret");
            if (!secret || secret->IsNull()) {
                db.prepare(update).bind(1, std::optional<std::string>()).bind(2, holder->id).run();
                return c.ok("ok");  // the client takes exactly "ok" as attached
            }
            auto text = secret->IsString() ? base::percentDecodeBytes(secret->GetString()) : std::nullopt;
            auto digest = text ? ContentCipher::fromBase64(*text) : std::nullopt;
            if (!digest || digest->size() != 32) return c.fail(400, "Bad secret");
            db.prepare(update).bindBlob(1, *digest).bind(2, holder->id).run();
            return c.ok("ok");  // the client takes exactly "ok" as attached
        }
        case CredentialType::RemoveCredentials: {
            auto id = Json::member(*body, "credentials_id");
            auto text = id ? Json::scalarText(*id) : std::nullopt;
            auto n = text ? parseInteger(*text) : std::nullopt;
            if (!n) return c.fail(400, "Bad credentials id");
            if (!ownsProvider(who, *n)) return c.fail(404, "No such provider");
            db.prepare("DELETE FROM providers WHERE id = ?1").bind(1, *n).run();
            return c.ok("ok");  // the client takes exactly "ok" as attached
        }
        case CredentialType::PushToken: {  // push token: only its hash is kept
            std::string token(Json::text(*body, "deviceToken"));
            if (token.empty()) return c.fail(400, "Bad push token");
            const std::string device(Json::text(*body, "deviceUUID"));
            if (!speaksForDevice(who, device)) return c.fail(403, "Not this user's device");
            db.prepare("INSERT OR REPLACE INTO push_tokens(device_uuid, token_hash) VALUES(?1, ?2)")
                .bind(1, device)
                .bind(2, ContentCipher::hex(ContentCipher::sha256(token)))
                .run();
            return c.ok("ok");  // the client takes exactly "ok" as attached
        }
        case CredentialType::OnDeviceProvider: {  // an on-device provider switched on
            std::string typeUuid(Json::text(*body, "provider_type_uuid"));
            std::string device(Json::text(*body, "device_uuid"));
            if (!speaksForDevice(who, device)) return c.fail(403, "Not this user's device");
            auto t = db.prepare("SELECT json FROM provider_types WHERE uuid = ?1");
            t.bind(1, typeUuid);
            if (!t.step()) return c.fail(400, "Unknown provider type");
            auto doc = Json::parse(t.text(0));
            t.reset();  // each read ends before the write
            auto exists =
                db.prepare("SELECT 1 FROM providers WHERE provider_type_uuid = ?1 AND device_uuid = ?2");
            exists.bind(1, typeUuid).bind(2, device);
            if (!exists.step()) {
                db.prepare(
                      "INSERT INTO providers(provider_type_uuid, credential_type, display_name, device_uuid, "
                      "owner) "
                      "VALUES(?1, 17, ?2, ?3, ?4)")
                    .bind(1, typeUuid)
                    .bind(2, std::string(doc ? Json::text(*doc, "displayName") : ""))
                    .bind(3, device)
                    .bind(4, who.owner())
                    .run();
            }
            return c.ok("ok");  // the client takes exactly "ok" as attached
        }
        default: {  // a connected account: the service's secrets are not kept by this stand-in
            std::string secret;
            if (!connectedAccountBodyComplete(kind, *body, secret)) return c.fail(400, "Bad credentials");
            CodeExchange exchange;
            {
                std::lock_guard lock(mutex_);
                exchange = codeExchange_;
            }
            const ExchangeOutcome outcome = exchange ? exchange(kind, secret) : ExchangeOutcome::Attached;
            if (outcome == ExchangeOutcome::Unavailable && kind == static_cast<int>(CredentialType::Facebook))
                return c.ok("temporaryFailure");
            if (outcome != ExchangeOutcome::Attached) return c.ok("failed");
            // Google and Microsoft sign in for the types they name (several types share each); the others,
            // and a named type this catalogue does not hold, attach to the first type of their credential
            // type.
            std::optional<std::int64_t> named;
            if (const JsonValue* ids = Json::member(*body, "provider_type_ids");
                ids && ids->IsArray() && !ids->Empty()) {
                const JsonValue& first = (*ids)[0];
                auto text = Json::scalarText(first);
                named = text ? parseInteger(*text) : std::nullopt;
            }
            auto t = db.prepare(
                "SELECT uuid, json FROM provider_types WHERE credential_type = ?1 "
                "ORDER BY id = ?2 DESC, id LIMIT 1");
            t.bind(1, kind);
            if (named) t.bind(2, *named);
            if (!t.step()) return c.fail(400, "Unknown credential type");
            const std::string typeUuid = t.text(0);
            auto doc = Json::parse(t.text(1));
            t.reset();  // the read ends before the write
            // Typed accounts arrive escaped as path components; what they decode to must be text.
            bool malformed = false;
            auto typed = [&](const char* key) {
                auto decoded = base::percentDecodeBytes(std::string(Json::text(*body, key)));
                if (decoded && base::isValidUTF8(*decoded)) return *decoded;
                malformed = malformed || !Json::text(*body, key).empty();
                return std::string();
            };
            std::string name = typed("mail_address");
            if (name.empty()) name = Json::text(*body, "account_name");
            if (name.empty()) name = typed("apple_id");
            if (malformed) return c.fail(400, "Bad credentials: an escaped text that is not UTF-8");
            if (name.empty() && doc) name = Json::text(*doc, "displayName");
            db.prepare(
                  "INSERT INTO providers(provider_type_uuid, credential_type, display_name, owner) "
                  "VALUES(?1, ?2, ?3, ?4)")
                .bind(1, typeUuid)
                .bind(2, kind)
                .bind(3, name)
                .bind(4, who.owner())
                .run();
            return c.ok("ok");  // the client takes exactly "ok" as attached
        }
    }
}

std::string Commands::hashPassword(const std::string& password, const std::string& salt) {
    unsigned char out[32];
    PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                      reinterpret_cast<const unsigned char*>(salt.data()), static_cast<int>(salt.size()),
                      kPasswordRounds, EVP_sha256(), sizeof out, out);
    return std::string(reinterpret_cast<char*>(out), sizeof out);
}

std::optional<std::string> Commands::createAccount(const std::string& name, const std::string& password) {
    std::string id = base::Crypto::uuidV4();
    std::string salt = ContentCipher::randomBytes(16);
    // The name's uniqueness decides in the one insert, so that creations of one name at once hear "exists".
    if (archive_.db()
            .prepare("INSERT INTO accounts(account_id, name, email, salt, password_hash, mixpanel_id) "
                     "VALUES(?1, ?2, ?2, ?3, ?4, ?5) "
                     "ON CONFLICT(name) DO NOTHING")
            .bind(1, id)
            .bind(2, name)
            .bindBlob(3, salt)
            .bindBlob(4, hashPassword(password, salt))
            .bind(5, ContentCipher::hex(ContentCipher::randomBytes(8)))
            .run() == 0)
        return std::nullopt;
    return id;
}

bool Commands::passwordMatches(const std::string& password, const std::string& salt,
                               const std::string& hash) {
    const std::string given = hashPassword(password, salt);
    return given.size() == hash.size() && CRYPTO_memcmp(given.data(), hash.data(), hash.size()) == 0;
}

std::string Commands::accountAnswer(const std::string& accountId) {
    auto st = archive_.db().prepare("SELECT mixpanel_id FROM accounts WHERE account_id = ?1");
    st.bind(1, accountId);
    st.step();
    JsonDocument d;
    d.SetObject();
    auto& a = d.GetAllocator();
    d.AddMember("deviceUuid", Json::string(accountId, a), a);
    d.AddMember("mixpanelId", Json::string(st.text(0), a), a);
    return Json::write(d);
}

void Commands::upgradeAccount(Call& c) {
    // account name / password / e-mail / analytics allowed
    std::string name = lowerCase(c.arg(0));
    auto password = ContentCipher::fromBase64(c.arg(1));
    if (!isEmailAddress(name))
        return c.fail(400, "Bad account: the name is not an e-mail address (or holds control characters)");
    if (lowerCase(c.arg(2)) != name || !password) return c.fail(400, "Bad account");
    if (!acceptablePassword(*password)) return c.fail(403, "bad secret");
    // The client tells "account exists" apart, so the answer stays; names taken count against the address
    // as wrong passwords do, which bounds how fast names can be tried this way.
    if (!attempts_.reserve("", c.exchange.peer, now_())) return c.fail(403, "too many attempts");
    auto id = createAccount(name, *password);
    if (!id) return c.fail(403, "account exists");
    attempts_.succeeded("", c.exchange.peer, now_());
    attachDevice(c.user, *id);
    c.json(accountAnswer(*id));
}

bool Commands::isEmailAddress(const std::string& text) {
    // No control characters: the name is written into files and headers line by line.
    if (std::any_of(text.begin(), text.end(), [](unsigned char ch) { return ch < 0x20 || ch == 0x7f; }))
        return false;
    auto at = text.find('@');
    if (at == std::string::npos || at == 0 || text.find('@', at + 1) != std::string::npos) return false;
    std::string domain = text.substr(at + 1);
    auto dot = domain.find('.');
    return dot != std::string::npos && dot > 0 && dot + 1 < domain.size() && domain[dot + 1] != '.';
}

bool Commands::acceptablePassword(const std::string& password) {
    // At least six characters (counted as code points of valid UTF-8).
    if (!base::isValidUTF8(password)) return false;
    std::size_t characters = 0;
    for (unsigned char ch : password)
        if ((ch & 0xC0) != 0x80) ++characters;
    return characters >= MinimumPasswordLength;
}

void Commands::attachDevice(const std::string& user, const std::string& accountId) {
    // What the installation uploaded before it had an account goes with it (a session of an account id
    // names no installation: nothing changes hands).
    if (archive_.db()
            .prepare("UPDATE devices SET account_id = ?1, detached = 0, pin_hash = NULL, pin_failures = 0, "
                     "pin_verified = 0 WHERE device_id = ?2")
            .bind(1, accountId)
            .bind(2, user)
            .run() > 0)
        archive_.giveRecords(user, accountId);
}

void Commands::attachAccount(Call& c) {
    // identity (account id or name) / password / device token
    std::string identity = c.arg(0);
    auto password = ContentCipher::fromBase64(c.arg(1));
    if (identity.empty() || !password) return c.fail(400, "Bad account");
    std::string id, salt(16, '\0'), hash;
    {
        auto st = archive_.db().prepare(
            "SELECT account_id, salt, password_hash FROM accounts WHERE account_id = ?1 OR name = ?2");
        st.bind(1, identity).bind(2, lowerCase(identity));
        if (st.step()) {
            id = st.text(0);
            salt = st.text(1);
            hash = st.text(2);
        }
    }  // the read ends before the write
    const std::string key = id.empty() ? lowerCase(identity) : id;
    // Checked and counted before the slow hash, in one step: attempts at once cannot pass the limit.
    if (!attempts_.reserve(key, c.exchange.peer, now_())) return c.fail(403, "too many attempts");
    // An unknown name costs the same hash as a known one, so that the time of the answer does not tell them
    // apart.
    const bool matches = passwordMatches(*password, salt, hash);
    if (id.empty() || !matches) return c.fail(403, "authentication failed");
    attempts_.succeeded(key, c.exchange.peer, now_());
    attachDevice(c.user, id);
    // A log-in with the password lifts a PIN lock-out and counts as proof for changing the PIN.
    archive_.db()
        .prepare("UPDATE accounts SET pin_failures = 0, pin_verified = ?2 WHERE account_id = ?1")
        .bind(1, id)
        .bind(2, now_())
        .run();
    c.json(accountAnswer(id));
}

void Commands::detachAccount(Call& c) {
    auto& db = archive_.db();
    // A session of the device leaves its account; a session signed in with an account id cannot name its
    // device, so every device of that account leaves it, and the session ends.
    db.prepare("UPDATE devices SET account_id = NULL, detached = 1 WHERE device_id = ?1 OR account_id = ?1")
        .bind(1, c.user)
        .run();
    if (c.exchange.components.size() > 1) {
        db.prepare(
              "DELETE FROM sessions WHERE session_id = ?1 AND user_id IN (SELECT account_id FROM accounts)")
            .bind(1, c.exchange.components[1])
            .run();
    }
    c.ok("ok");
}

void Commands::resetPassword(Call& c) {
    // e-mail: a single-use reset token is kept (hashed) for an account of that address and delivered to it.
    // The answer does not tell whether there is one.
    std::string email = lowerCase(c.arg(0));
    if (!isEmailAddress(email) || c.args.size() != 1) return c.ok("false");
    std::string account;
    {
        auto st = archive_.db().prepare("SELECT account_id FROM accounts WHERE email = ?1 OR name = ?1");
        st.bind(1, email);
        if (st.step()) account = st.text(0);
    }  // the read ends before the write
    // Requests are limited per account and per address; one past the limit keeps the pending token and
    // sends nothing, and its answer is the same.
    if (!attempts_.resetRequest(account, c.exchange.peer, now_())) return c.ok("true");
    if (!account.empty()) {
        const std::string token = ContentCipher::hex(ContentCipher::randomBytes(32));
        const std::int64_t expires = now_() + PasswordResetLifetime;
        archive_.db()
            .prepare(
                "INSERT OR REPLACE INTO password_resets(account_id, token_hash, expires) VALUES(?1, ?2, ?3)")
            .bind(1, account)
            .bindBlob(2, ContentCipher::sha256(token))
            .bind(3, expires)
            .run();
        deliverResetToken(account, email, token, expires, c.exchange.origin);
    }
    c.ok("true");
}

std::string Commands::resetMailFolder() const {
    return archive_.dataDir() + "/password-resets";
}

void Commands::deliverResetToken(const std::string& account, const std::string& email,
                                 const std::string& token, std::int64_t expires, const std::string& origin) {
    // The stand-in sends no mail: the message goes to a file of the data folder that only its owner reads,
    // one per account (a later reset replaces it, as it replaces the token).
    const std::string folder = resetMailFolder();
    ::mkdir(folder.c_str(), 0700);
    const std::string file = folder + "/" + account + ".txt";
    const std::string temporary = file + ".part";
    const std::string text =
        "To: " + email + "\nSubject: Password reset\n\nToken: " + token +
        "\nExpires: " + std::to_string(expires) +
        " (seconds since 1970)\n\nTo choose a new password (at least six characters), post it once with the "
        "token:\n"
        "curl --cacert <the service's ca.pem> -H 'X-Tarvik-Version: 13' -H 'Content-Type: application/json' "
        "--data '{\"token\":\"" +
        token + "\",\"password\":\"NEW PASSWORD\"}' " + origin + "/Vello/passwordreset\n";
    ::unlink(temporary.c_str());
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        std::cerr << "password reset: cannot write " << temporary << std::endl;
        return;
    }
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    if (!written || ::rename(temporary.c_str(), file.c_str()) != 0) {
        ::unlink(temporary.c_str());
        std::cerr << "password reset: cannot write " << file << std::endl;
    }
}

void Commands::completePasswordReset(Call& c) {
    // JSON {"token", "password"}: the token of a reset, once and before it expires, sets a new password.
    auto body = Json::parse(c.exchange.body);
    if (c.exchange.method != "POST" || !body || !body->IsObject()) return c.fail(400, "Bad reset");
    const std::string token(Json::text(*body, "token"));
    const std::string password(Json::text(*body, "password"));
    if (token.empty()) return c.fail(400, "Bad reset");
    if (!acceptablePassword(password)) return c.fail(403, "bad secret");
    auto& db = archive_.db();
    std::string account;
    bool done = false;
    archive_.batch([&] {
        std::int64_t expires = 0;
        {
            auto st = db.prepare("SELECT account_id, expires FROM password_resets WHERE token_hash = ?1");
            st.bindBlob(1, ContentCipher::sha256(token));
            if (!st.step()) return;
            account = st.text(0);
            expires = st.integer(1);
        }
        db.prepare("DELETE FROM password_resets WHERE account_id = ?1").bind(1, account).run();  // used once
        if (now_() > expires) return;
        // Whoever had the account before the reset is cut off: its sessions end, its installations leave it,
        // and it takes a new id, so that the old one (which signs in and posts credentials without a
        // password) reaches nothing. Every installation logs in with the new password again.
        const std::string renamed = base::Crypto::uuidV4();
        const char* devicesOf = "(SELECT device_id FROM devices WHERE account_id = ?1)";
        db.prepare(std::string("DELETE FROM sessions WHERE user_id = ?1 OR user_id IN ") + devicesOf)
            .bind(1, account)
            .run();
        db.prepare("UPDATE devices SET account_id = NULL, detached = 1 WHERE account_id = ?1")
            .bind(1, account)
            .run();
        const std::string salt = ContentCipher::randomBytes(16);
        db.prepare(
              "UPDATE accounts SET account_id = ?4, salt = ?2, password_hash = ?3, pin_verified = 0 "
              "WHERE account_id = ?1")
            .bind(1, account)
            .bindBlob(2, salt)
            .bindBlob(3, hashPassword(password, salt))
            .bind(4, renamed)
            .run();
        db.prepare("UPDATE providers SET owner = ?2 WHERE owner = ?1")
            .bind(1, account)
            .bind(2, renamed)
            .run();
        archive_.giveRecords(account, renamed);
        done = true;
    });
    if (!done) return c.fail(403, "Invalid or expired token");
    attempts_.passwordReset(account);
    c.ok("ok");
}

void Commands::deleteAccount(Call& c) {
    auto account = accountOf(c.user);
    auto password = ContentCipher::fromBase64(c.arg(0));
    if (!account) return c.fail(403, "No account");
    if (!password) return c.fail(400, "Bad password");
    std::string salt, hash;
    {
        auto st = archive_.db().prepare("SELECT salt, password_hash FROM accounts WHERE account_id = ?1");
        st.bind(1, *account);
        if (!st.step()) return c.fail(403, "No account");
        salt = st.text(0);
        hash = st.text(1);
    }  // the read ends before the writes
    if (!attempts_.reserve(*account, c.exchange.peer, now_())) return c.fail(403, "too many attempts");
    if (!passwordMatches(*password, salt, hash)) return c.fail(403, "authentication failed");
    attempts_.succeeded(*account, c.exchange.peer, now_());
    // Everything that speaks for the account goes with it: the sessions of the account and of its
    // installations, the providers they connected, their push tokens.
    auto& db = archive_.db();
    db.transaction([&] {
        const char* devicesOf = "(SELECT device_id FROM devices WHERE account_id = ?1)";
        db.prepare(std::string("DELETE FROM sessions WHERE user_id = ?1 OR user_id IN ") + devicesOf)
            .bind(1, *account)
            .run();
        db.prepare(std::string("DELETE FROM providers WHERE owner = ?1 OR owner IN ") + devicesOf +
                   " OR device_uuid IN " + devicesOf)
            .bind(1, *account)
            .run();
        db.prepare(std::string("DELETE FROM push_tokens WHERE device_uuid IN ") + devicesOf)
            .bind(1, *account)
            .run();
        db.prepare("UPDATE devices SET account_id = NULL, detached = 1 WHERE account_id = ?1")
            .bind(1, *account)
            .run();
        db.prepare("DELETE FROM password_resets WHERE account_id = ?1").bind(1, *account).run();
        db.prepare("DELETE FROM accounts WHERE account_id = ?1").bind(1, *account).run();
    });
    c.ok();
}

void Commands::authenticate(Call& c) {
    // "challenge" / -3, or "response" / -3 / answer: the answer is the challenge XOR the PIN digest. A
    // challenge answers once and only within ChallengeLifetime; after PinFailureLimit wrong answers in a row
    // every answer is wrong until the PIN is registered again or the account logs in with its password.
    if (c.arg(1) != "-3") return c.fail(400, "Unknown credential type");
    auto holder = pinHolder(principal(c.user));
    std::string pin;
    std::int64_t failures = 0;
    if (holder) {
        auto st = archive_.db().prepare(std::string("SELECT pin_hash, pin_failures FROM ") + holder->table +
                                        " WHERE " + holder->key + " = ?1 AND pin_hash IS NOT NULL");
        st.bind(1, holder->id);
        if (st.step()) {
            pin = st.text(0);
            failures = st.integer(1);
        }
    }
    if (pin.size() != 32) return c.fail(404, "No PIN registered");
    const std::string& session = c.exchange.components[1];
    if (c.arg(0) == "challenge" && c.args.size() == 2) {
        std::string challenge = ContentCipher::randomBytes(32);
        {
            std::lock_guard lock(mutex_);
            challenges_[session] = {challenge, now_()};
        }
        return c.ok(ContentCipher::base64(challenge));
    }
    if (c.arg(0) != "response" || c.args.size() != 3) return c.fail(400, "Unknown step");
    auto answer = ContentCipher::fromBase64(c.arg(2));
    std::string challenge;
    {
        std::lock_guard lock(mutex_);
        auto it = challenges_.find(session);
        if (it != challenges_.end()) {
            if (now_() - it->second.issued <= ChallengeLifetime) challenge = it->second.bytes;
            challenges_.erase(it);  // one answer per challenge
        }
    }
    if (challenge.size() != 32) return c.ok("false");  // no challenge to answer: not counted
    bool correct = false;
    if (answer && answer->size() == 32 && failures < PinFailureLimit) {
        std::string expected(32, '\0');
        for (std::size_t i = 0; i < 32; ++i) expected[i] = static_cast<char>(challenge[i] ^ pin[i]);
        correct = CRYPTO_memcmp(expected.data(), answer->data(), 32) == 0;
    }
    const std::string where = std::string(" WHERE ") + holder->key + " = ?1";
    if (correct) {
        archive_.db()
            .prepare(std::string("UPDATE ") + holder->table + " SET pin_failures = 0, pin_verified = ?2" +
                     where)
            .bind(1, holder->id)
            .bind(2, now_())
            .run();
    } else {
        // A wrong answer also ends a proof given before it.
        archive_.db()
            .prepare(std::string("UPDATE ") + holder->table +
                     " SET pin_failures = pin_failures + 1, pin_verified = 0" + where)
            .bind(1, holder->id)
            .run();
    }
    c.ok(correct ? "true" : "false");
}

void Commands::temporaryUrl(Call& c) {
    const std::string& digest = c.arg(0);
    if (!ContentCipher::isDigest(digest)) return c.fail(400, "Bad digest");
    auto url = links_.url(c.exchange.origin, digest);
    if (!url) return c.fail(404, "No such object");
    c.ok(*url);
}

void Commands::temporaryUrlForSubdent(Call& c) {
    // record number / "contentId" / content id
    auto id = parseInteger(c.arg(0));
    if (!id || c.arg(1) != "contentId" || c.arg(2).empty()) return c.fail(400, "Bad content link");
    RecordPtr record = archive_.record(*id);
    auto sub = record && c.reach.covers(*record) ? archive_.subContent(*id, c.arg(2)) : std::nullopt;
    if (!sub) return c.fail(404, "No such part");
    auto url = links_.url(c.exchange.origin, sub->digest);
    if (!url) return c.fail(404, "No such part");
    JsonDocument d;
    d.SetObject();
    auto& a = d.GetAllocator();
    d.AddMember("url", Json::string(*url, a), a);
    d.AddMember("digest", Json::string(sub->digest, a), a);
    d.AddMember("contentType", Json::string(sub->contentType, a), a);
    c.json(Json::write(d));
}

void Commands::preferences(Call& c) {
    auto& db = archive_.db();
    if (c.exchange.method == "POST") {
        auto body = Json::parse(c.exchange.body);
        if (!body || !body->IsArray()) return c.fail(400, "Bad preferences");
        for (const auto& item : body->GetArray()) {
            const JsonValue* value = Json::member(item, "value");
            std::string_view name = Json::text(item, "name");
            std::optional<std::string> text;
            if (value && value->IsBool())
                text = value->GetBool() ? "true" : "false";
            else if (value)
                text = Json::scalarText(*value);
            if (name.empty() || !text) return c.fail(400, "Bad preference item");
        }
        db.transaction([&] {
            for (const auto& item : body->GetArray()) {
                const JsonValue* value = Json::member(item, "value");
                std::string text =
                    value->IsBool() ? (value->GetBool() ? "true" : "false") : *Json::scalarText(*value);
                db.prepare("UPDATE preferences SET value = ?1 WHERE name = ?2")
                    .bind(1, text)
                    .bind(2, std::string(Json::text(item, "name")))
                    .run();
            }
        });
        return c.ok();
    }
    if (!c.args.empty()) return c.fail(400, "Bad preferences request");
    auto st = db.prepare(
        "SELECT name, value, type, display_name, group_id, group_name, hidden FROM preferences ORDER BY "
        "position");
    JsonDocument d;
    d.SetArray();
    auto& a = d.GetAllocator();
    while (st.step()) {
        JsonValue item(rapidjson::kObjectType);
        item.AddMember("name", Json::string(st.text(0), a), a);
        item.AddMember("value", Json::string(st.text(1), a), a);
        item.AddMember("type", Json::string(st.text(2), a), a);
        item.AddMember("displayName", Json::string(st.text(3), a), a);
        item.AddMember("groupId", JsonValue(static_cast<int64_t>(st.integer(4))), a);
        item.AddMember("groupName", Json::string(st.text(5), a), a);
        item.AddMember("hidden", st.integer(6) != 0, a);
        d.PushBack(item, a);
    }
    c.json(Json::write(d));
}

void Commands::messages(Call& c) {
    auto& db = archive_.db();
    if (c.arg(0) == "markread") {
        auto id = parseInteger(c.arg(1));
        if (!id) return c.fail(400, "Bad message id");
        if (db.prepare("UPDATE messages SET read_at = COALESCE(read_at, ?1) WHERE message_id = ?2")
                .bind(1, now_())
                .bind(2, *id)
                .run() == 0) {
            return c.fail(404, "No such message");
        }
        return c.ok();
    }
    if (!c.args.empty()) return c.fail(400, "Bad messages request");
    if (c.exchange.method == "POST") {
        auto body = Json::parse(c.exchange.body);
        if (!body || !body->IsObject() || Json::text(*body, "message_type").empty())
            return c.fail(400, "Bad message");
        const JsonValue* params = Json::member(*body, "parameters");
        db.prepare("INSERT INTO messages(message_type, created, parameters) VALUES(?1, ?2, ?3)")
            .bind(1, std::string(Json::text(*body, "message_type")))
            .bind(2, now_())
            .bind(3, params && params->IsObject() ? Json::write(*params) : std::string("{}"))
            .run();
        return c.ok(std::to_string(db.lastInsertId()));
    }
    auto st = db.prepare(
        "SELECT message_id, message_type, created, read_at, parameters, username FROM messages ORDER BY "
        "created DESC");
    JsonDocument d;
    d.SetArray();
    auto& a = d.GetAllocator();
    while (st.step()) {
        JsonValue m(rapidjson::kObjectType);
        m.AddMember("message_id", JsonValue(static_cast<int64_t>(st.integer(0))), a);
        m.AddMember("message_type", Json::string(st.text(1), a), a);
        m.AddMember("created_timestamp", JsonValue(static_cast<int64_t>(st.integer(2))), a);
        if (!st.isNull(3)) m.AddMember("read_timestamp", JsonValue(static_cast<int64_t>(st.integer(3))), a);
        auto params = Json::parse(st.text(4));
        m.AddMember("parameters",
                    params && params->IsObject() ? JsonValue(*params, a) : JsonValue(rapidjson::kObjectType),
                    a);
        if (!st.isNull(5)) m.AddMember("username", Json::string(st.text(5), a), a);
        d.PushBack(m, a);
    }
    c.json(Json::write(d));
}

void Commands::storage(Call& c) {
    c.json(R"({"used":)" + std::to_string(archive_.storageUsed()) + R"(,"limit":5368709120})");
}

void Commands::providerTypes(Call& c) {
    auto st = archive_.db().prepare("SELECT json FROM provider_types ORDER BY id");
    std::string out = "[";
    while (st.step()) {
        if (out.size() > 1) out += ',';
        out += st.text(0);
    }
    c.json(out + "]");
}

void Commands::removeProvider(Call& c, bool byType) {
    // Only what the session's user owns: an installation of its own, a provider it connected.
    auto& db = archive_.db();
    const Principal who = principal(c.user);
    int removed = 0;
    if (byType) {
        if (!speaksForDevice(who, c.arg(1))) return c.fail(404, "No such provider");
        removed = db.prepare("DELETE FROM providers WHERE provider_type_uuid = ?1 AND device_uuid = ?2")
                      .bind(1, c.arg(0))
                      .bind(2, c.arg(1))
                      .run();
    } else {
        auto id = parseInteger(c.arg(0));
        if (!id) return c.fail(400, "Bad provider id");
        if (!ownsProvider(who, *id)) return c.fail(404, "No such provider");
        removed = db.prepare("DELETE FROM providers WHERE id = ?1").bind(1, *id).run();
    }
    if (removed == 0) return c.fail(404, "No such provider");
    c.ok();
}

void Commands::setAttachSampleAccount(bool attach) {
    attachSampleAccount_.store(attach);
}

std::string Commands::sampleAccountId() {
    std::lock_guard lock(mutex_);
    if (std::string id = accountNamed(SampleAccountName); !id.empty()) return id;
    // Nobody signs in to it with a password: a random one is set and forgotten.
    if (auto id = createAccount(SampleAccountName, ContentCipher::hex(ContentCipher::randomBytes(16))))
        return *id;
    return accountNamed(SampleAccountName);
}

void Commands::reportEvent(Call& c) {
    // event name / the event's JSON object, escaped as one path component
    if (c.arg(0) == "providerfailure" || c.arg(0) == "mobileuploadfailure") {
        if (c.args.size() != 2) return c.fail(400, "Bad event");
        auto text = base::percentDecodeBytes(c.arg(1));
        auto event = text ? Json::parse(*text) : std::nullopt;
        if (!event || !event->IsObject() || Json::text(*event, "originator_token").empty())
            return c.fail(400, "Bad event");
        if (c.arg(0) == "mobileuploadfailure" && !Json::number(*event, "count"))
            return c.fail(400, "Bad event");
        std::cerr << "event " << c.arg(0) << " from provider type \"" << Json::text(*event, "provider_type")
                  << "\"" << std::endl;
    }
    c.ok();
}

void Commands::providerParameters(Call& c) {
    auto body = Json::parse(c.exchange.body);
    if (!body || !body->IsObject() || c.arg(0).empty()) return c.fail(400, "Bad provider parameters");
    archive_.db()
        .prepare("UPDATE providers SET parameters = ?1 WHERE provider_type_uuid = ?2")
        .bind(1, Json::write(*body))
        .bind(2, c.arg(0))
        .run();
    c.ok();
}

}  // namespace backend
