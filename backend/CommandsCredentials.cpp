// Sources and credentials: the "credentials" post (a PIN registered or removed, a provider removed, a push
// token, an on-device provider switched on, a connected account with its code exchange), the sign-in page
// connected services return to, and the provider commands (types, removal, parameters, failure events).
#include "Commands.h"

#include "base/Text.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <iostream>

namespace backend {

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
