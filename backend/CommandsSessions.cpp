// Installations and sessions: the handshake, sign-in (with the sample account attached to an installation
// that has none), and the PIN challenge and its answer.
#include "Commands.h"

#include "ServiceDefaults.h"
#include "base/Crypto.h"

#include <openssl/crypto.h>

namespace backend {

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

}  // namespace backend
