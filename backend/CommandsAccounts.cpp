// Accounts and passwords: the password hash, creating an account, upgrading an installation to one,
// attaching and detaching installations, deleting an account, and the password reset from request to new
// password.
#include "Commands.h"

#include "base/Crypto.h"
#include "base/Text.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <iostream>

namespace backend {

namespace {

constexpr int kPasswordRounds = 20000;

}  // namespace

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

}  // namespace backend
