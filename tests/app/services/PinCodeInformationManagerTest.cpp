// The PIN lock service: the digest and answer, the requests it sends, the five user-defaults keys and when
// the lock is due. It fails closed: errors, odd challenges and registrations without an answer change
// nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/login/LoginFixture.h"
#include "base/Crypto.h"
#include "base/UserDefaults.h"
#include "services/PinCodeInformationManager.h"

namespace murvel {
namespace {

using support::FakeTransport;
using Pin = PinCodeInformationManager;

// Two spellings of one 32-byte digest: hex for direct comparison, and base64 with "/" and "="
// percent-escaped, the form in which it is sent.
constexpr const char* Digest123456 = "8d969eef6ecad3c29a3a629280e686cf0c3f5d5a86aff3ca12020c923adc6c92";
constexpr const char* EscapedDigest123456 = "jZae727K08KaOmKSgOaGzww%2FXVqGr%2FPKEgIMkjrcbJI%3D";

// The bytes 0x00 to 0x1f all differ, so a shifted or reordered byte shows up in the answer
// computed from them.
base::Data challengeBytes() {
    std::vector<std::uint8_t> bytes(32);
    for (int i = 0; i < 32; ++i) bytes[i] = static_cast<std::uint8_t>(i);
    return base::Data(std::move(bytes));
}

// Each test starts with a signed-in user who has credentials and a session, but with no lock state
// stored.
class PinCodeInformationManagerTest : public LoginFixture {
protected:
    void SetUp() override {
        LoginFixture::SetUp();
        storeUserid(Identity);
        CredentialsHelper::updateOrAddCredentialsWithUuid(base::Data("ACC-1"), "anna", std::nullopt, nullptr,
                                                          nullptr);
        // This id reappears in the paths of the challenge and response requests.
        controller().setSessionId("sess-1");
        fake->respond("GET", "/Vello/signin/", 200, R"(["OK","sess-1","u","anna",13])", {}, true);
        fake->respond("GET", "/Vello/preferences/", 200, "[]", {}, true);
        // Whatever the sign-in set going must finish first; otherwise it could write lock state or
        // add requests after the clean-up below.
        runUntilIdle();
        // The keys are removed, not set to false or 0, because the timer rules treat a time that
        // was never written differently from an old one.
        for (const char* key : {Pin::ProtectionEnabledKey, Pin::ForcedKey, Pin::TimestampKey,
                                Pin::CheckActiveKey, Pin::RetryCountKey})
            defaults().removeObjectForKey(key);
        // Part of the lock's state lives in the process and not in the defaults, so removing the
        // keys is not enough. After this call the next activation counts as a launch.
        Pin::resetProcessState();
        fake->clearJournal();
    }
    void TearDown() override {
        // Requests held back by manual delivery end before the fixture does.
        fake->setFallback(FakeTransport::answer(500, "end"));
        fake->deliverAll();
        runUntilIdle();
        LoginFixture::TearDown();
    }
    static base::UserDefaults& defaults() { return base::UserDefaults::standard(); }
    // The defaulted comparison lets a test check all three values at once, including those that
    // should not have changed.
    struct Flags {
        bool enabled, forced;
        std::int64_t count;
        bool operator==(const Flags&) const = default;
    };
    static Flags flags() {
        return {defaults().boolForKey(Pin::ProtectionEnabledKey), defaults().boolForKey(Pin::ForcedKey),
                defaults().integerForKey(Pin::RetryCountKey)};
    }
    static void setFlags(Flags f) {
        defaults().setBool(Pin::ProtectionEnabledKey, f.enabled);
        defaults().setBool(Pin::ForcedKey, f.forced);
        defaults().setInteger(Pin::RetryCountKey, f.count);
    }
    // Drops the seven characters of "/Vello/" and keeps the percent-escapes. There must already be
    // an authenticate request, as back() needs a non-empty list.
    std::string lastPath() const {
        return fake->requests("GET", "/Vello/authenticate/").back().url.path().substr(7);
    }

    // Created before SetUp runs, so before the lock state is cleared.
    std::shared_ptr<Pin> manager = Pin::create();
};

TEST_F(PinCodeInformationManagerTest, DigestAndAnswerFollowTheSixDigitText) {
    EXPECT_EQ(base::Crypto::hexEncode(Pin::hashPinCode(123456).view()), Digest123456);
    EXPECT_EQ(Pin::escapedBase64(Pin::hashPinCode(123456)), EscapedDigest123456);
    // Leading zeros are restored before hashing: 42 is "000042", 0 is "000000".
    EXPECT_EQ(base::Crypto::hexEncode(Pin::hashPinCode(42).view()),
              "9e3acb89b9d56624b229a2a8f0811e3b21b2eeb6fea8d439b37e0fa92d9a38df");
    EXPECT_EQ(base::Crypto::hexEncode(Pin::hashPinCode(0).view()),
              "91b4d142823f7d20c5f08df69122de43f35f057a988d9619f6d3138485c9a203");
    // The answer to the challenge 0x00..0x1f is the challenge XOR the digest.
    auto answer = Pin::answerForChallenge(challengeBytes(), 123456);
    // Traced on the first bytes: 8d^00 = 8d, 96^01 = 97, 9e^02 = 9c, ef^03 = ec.
    EXPECT_EQ(base::Crypto::hexEncode(answer.view()),
              "8d979cec6acfd5c5923368998ceb88c01c2e4f4992bae5dd0a1b168926c1728d");
    // A challenge of any length but 32 has no valid answer; the result is empty, not an XOR over
    // the bytes there are.
    EXPECT_TRUE(Pin::answerForChallenge(base::Data("short"), 123456).empty());
}

TEST_F(PinCodeInformationManagerTest, RequestsCarryTheDigestChallengeAndAnswerAsTheBackendExpects) {
    // Answers are held back, so the requests are examined while still pending.
    fake->setDelivery(FakeTransport::Delivery::Manual);
    manager->hashAndRegisterPinCode(123456, nullptr);
    runUntilIdle();
    auto post = fake->requests("POST", "/Vello/credentials").back();
    EXPECT_EQ(post.url.path(), "/Vello/credentials");
    auto body = base::Json::parse(post.body.view());
    ASSERT_TRUE(body && body->isDictionary());
    EXPECT_EQ(*body->dictionary().getString("uuid"), "ACC-1");
    // The same -3 stands in the challenge and response paths below, so the three requests have to
    // agree on it.
    EXPECT_EQ(body->dictionary().get("credential_type").intValue(), -3);
    // The digest is percent-escaped even inside the JSON body, where JSON itself would not need
    // it.
    EXPECT_EQ(*body->dictionary().getString("secret"), EscapedDigest123456);

    // Removal uses the same POST as registration, with a null secret in place of the digest.
    manager->deregisterPinCodeWithCompletion(nullptr);
    runUntilIdle();
    body = base::Json::parse(fake->requests("POST", "/Vello/credentials").back().body.view());
    EXPECT_TRUE(body->dictionary().get("secret").isNull());

    manager->sendChallengeWithCompletion([](bool, const std::optional<base::Data>&) {});
    runUntilIdle();
    EXPECT_EQ(lastPath(), "authenticate/sess-1/challenge/-3");
    manager->sendResponse(Pin::answerForChallenge(challengeBytes(), 123456), [](bool, bool) {});
    runUntilIdle();
    // The answer is the last path segment, so its base64 has to be escaped: a raw "/" would split
    // it in two.
    EXPECT_EQ(lastPath(), "authenticate/sess-1/response/-3/jZec7GrP1cWSM2iZjOuIwBwuT0mSuuXdChsWiSbBco0%3D");
}

// Each row sets the stored flags, gives the backend's answer and compares the flags afterwards.
// The flags before are mostly not defaults, so "left alone" and "reset" can be told apart.
TEST_F(PinCodeInformationManagerTest, FlagsChangeOnlyWithWhatTheBackendAccepted) {
    struct Case {
        const char* name;
        std::function<void(Pin&, std::vector<std::string>&)> run;
        const char* path;
        net::Result answer;
        Flags before, after;
        // A list and not a single value, so a completion that runs twice or not at all fails the
        // comparison.
        std::vector<std::string> outcome;
    };
    // The callback keeps a reference to the caller's list, so that list must live until the
    // request has finished. The loop ensures this by running until idle within the same pass.
    auto registerPin = [](Pin& m, std::vector<std::string>& out) {
        m.hashAndRegisterPinCode(123456, [&out](bool ok) { out.push_back(ok ? "YES" : "NO"); });
    };
    auto removePin = [](Pin& m, std::vector<std::string>& out) {
        m.deregisterPinCodeWithCompletion([&out](bool ok) { out.push_back(ok ? "YES" : "NO"); });
    };
    // The PIN used here doesn't matter, since the canned reply decides whether the answer counts
    // as right.
    auto respond = [](Pin& m, std::vector<std::string>& out) {
        m.sendResponse(Pin::answerForChallenge(challengeBytes(), 1), [&out](bool ok, bool correct) {
            out.push_back(std::string(ok ? "YES" : "NO") + (correct ? " right" : " wrong"));
        });
    };
    // An accepted registration or a right answer clears the forced flag and the retry count. Only
    // a definite "false" adds a retry, 4 to 5. A 404 reports a wrong answer without counting one,
    // and a 500 reports failure; both leave the flags as they were.
    const Case cases[] = {
        {"registered",
         registerPin,
         "/Vello/credentials",
         FakeTransport::answer(200, "ok"),
         {false, true, 3},
         {true, false, 0},
         {"YES"}},
        {"registration refused",
         registerPin,
         "/Vello/credentials",
         FakeTransport::answer(500, "no"),
         {false, true, 3},
         {false, true, 3},
         {"NO"}},
        {"removed",
         removePin,
         "/Vello/credentials",
         FakeTransport::answer(200, "ok"),
         {true, true, 2},
         {false, false, 0},
         {"YES"}},
        {"right answer",
         respond,
         "/Vello/authenticate/",
         FakeTransport::answer(200, "true"),
         {true, true, 4},
         {true, false, 0},
         {"YES right"}},
        {"wrong answer",
         respond,
         "/Vello/authenticate/",
         FakeTransport::answer(200, "false"),
         {true, false, 4},
         {true, false, 5},
         {"YES wrong"}},
        {"no PIN at the backend",
         respond,
         "/Vello/authenticate/",
         FakeTransport::answer(404, "No PIN registered"),
         {true, false, 4},
         {true, false, 4},
         {"YES wrong"}},
        {"server error",
         respond,
         "/Vello/authenticate/",
         FakeTransport::answer(500, "boom"),
         {true, true, 4},
         {true, true, 4},
         {"NO wrong"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        setFlags(c.before);
        std::vector<std::string> outcome;
        fake->on("", c.path, c.answer);
        // A new manager for each row keeps one case from carrying anything over to the next.
        auto m = Pin::create();
        c.run(*m, outcome);
        runUntilIdle();
        EXPECT_EQ(outcome, c.outcome);
        EXPECT_EQ(flags(), c.after);
    }
}

TEST_F(PinCodeInformationManagerTest, OnlyA32ByteChallengeIsAChallenge) {
    // Success and challenge are separate results: a 404 is a successful request that yields no
    // challenge, which callers must tell apart from a failed one.
    struct Case {
        const char* name;
        net::Result answer;
        bool success, challenge;
    };
    // The 16-byte row is valid base64, so it is the length check that rejects it. The first row
    // shows that the percent-escape is undone before decoding.
    const Case cases[] = {
        {"escaped base64", FakeTransport::answer(200, "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8%3D"), true,
         true},
        {"no PIN (404)", FakeTransport::answer(404, "No PIN registered"), true, false},
        {"16 bytes", FakeTransport::answer(200, "AAECAwQFBgcICQoLDA0ODw=="), false, false},
        {"not base64", FakeTransport::answer(200, "%%%"), false, false},
        {"server error", FakeTransport::answer(500, "boom"), false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fake->enqueue(c.answer);
        int calls = 0;
        bool success = false;
        std::optional<base::Data> challenge;
        manager->sendChallengeWithCompletion([&](bool ok, const std::optional<base::Data>& data) {
            ++calls;
            success = ok;
            challenge = data;
        });
        runUntilIdle();
        // The completion must run exactly once, on failures too, or a caller waiting for it would
        // hang or act twice.
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(success, c.success);
        EXPECT_EQ(challenge.has_value(), c.challenge);
        if (challenge) {
            EXPECT_EQ(*challenge, challengeBytes());
        }
    }
    // The background refresh stores only what a successful answer says: a failure keeps the lock on.
    setFlags({true, false, 0});
    fake->enqueue(FakeTransport::answer(200, "AAECAwQFBgcICQoLDA0ODw=="));
    Pin::updatePinCodeProtectionEnabled();
    runUntilIdle();
    EXPECT_TRUE(flags().enabled);
    // No PIN at the backend (a PIN removed behind this device's back) leaves the lock on; a challenge turns
    // it on.
    fake->enqueue(FakeTransport::answer(404, "No PIN registered"));
    // The call returns the stored value at once, and the refresh it starts uses up the 404 queued
    // above. The second check therefore sees the state after that reply.
    EXPECT_TRUE(Pin::isPinCodeProtectionEnabled());  // the stored value, then the refresh
    runUntilIdle();
    EXPECT_TRUE(flags().enabled);
    // Starting from off means that only the refresh can have turned the lock on.
    setFlags({false, false, 0});
    fake->enqueue(FakeTransport::answer(200, "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8%3D"));
    Pin::updatePinCodeProtectionEnabled();
    runUntilIdle();
    EXPECT_TRUE(flags().enabled);
}

TEST_F(PinCodeInformationManagerTest, ARegistrationWithoutAnAnswerFailsAfterItsTimeOut) {
    fake->setDelivery(FakeTransport::Delivery::Manual);  // the answer never comes
    // A retry count of 2 makes an unwanted reset visible: an accepted registration would set it to
    // 0.
    setFlags({false, false, 2});
    std::vector<bool> outcome;
    manager->hashAndRegisterPinCode(111111, [&](bool ok) { outcome.push_back(ok); });
    // One second short of the limit nothing has been reported; the next second brings the failure,
    // which fixes the time-out at exactly RegistrationTimeout.
    advance(Pin::RegistrationTimeout - 1);
    EXPECT_TRUE(outcome.empty());
    advance(1);
    EXPECT_EQ(outcome, std::vector<bool>{false});
    EXPECT_EQ(flags(), (Flags{false, false, 2}));
    // A late answer is ignored.
    fake->on("POST", "/Vello/credentials", FakeTransport::answer(200, "ok"));
    // The held request now gets a success, which would switch protection on and call back again if
    // it were still being waited for.
    fake->deliverAll();
    runUntilIdle();
    EXPECT_EQ(outcome, std::vector<bool>{false});
    EXPECT_EQ(flags(), (Flags{false, false, 2}));
}

TEST_F(PinCodeInformationManagerTest, TheLockIsDueByTheTimesOrWhenForced) {
    const double now = clock().now();
    struct Case {
        const char* name;
        bool forced;
        // Ages in seconds, subtracted from a single "now" because the clock stands still during
        // the loop.
        std::optional<double> activatedAgo, backgroundAgo;  // nothing: never written
        bool due;
    };
    // A forced lock is due whatever the times are. Otherwise there must have been an activation at
    // most 3 seconds ago, and the background time must be at least 300 seconds old or never
    // written. Both limits are inclusive: 3.0 and 300 are due, 3.5 and 299 are not.
    const Case cases[] = {
        {"forced", true, std::nullopt, std::nullopt, true},
        {"never activated", false, std::nullopt, 1000.0, false},
        {"300 s away", false, 0.0, 300.0, true},
        {"299 s away", false, 0.0, 299.0, false},
        {"checked 3 s after activation", false, 3.0, 400.0, true},
        {"checked 3.5 s after activation", false, 3.5, 400.0, false},
        {"background never noted", false, 1.0, std::nullopt, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row writes or removes every key it depends on, so no value lingers from the row
        // before.
        defaults().setBool(Pin::ForcedKey, c.forced);
        if (c.activatedAgo)
            defaults().setDouble(Pin::CheckActiveKey, now - *c.activatedAgo);
        else
            defaults().removeObjectForKey(Pin::CheckActiveKey);
        if (c.backgroundAgo)
            defaults().setDouble(Pin::TimestampKey, now - *c.backgroundAgo);
        else
            defaults().removeObjectForKey(Pin::TimestampKey);
        EXPECT_EQ(Pin::pinCodeTimerExpired(), c.due);
    }
}

TEST_F(PinCodeInformationManagerTest, ADueLockIsDecidedAtActivationAndWaitsForASlowSignIn) {
    defaults().setBool(Pin::ProtectionEnabledKey, true);
    // SetUp cleared the process state, so this is a first activation, which makes the lock due
    // without any background time being stored.
    Pin::activatePinCodeCheck();  // the launch
    advance(60);                  // a slow sign-in: the 3-s window has passed
    EXPECT_TRUE(Pin::pinCodeTimerExpired());

    // Stands for the lock having been answered. Left set, the forced flag alone would make every
    // later check due.
    defaults().setBool(Pin::ForcedKey, false);
    Pin::resetPinCodeTimer(false);  // to the background
    // One second below the limit: the activation decides that no lock is needed, and waiting 10
    // seconds more does not change that.
    advance(299);
    Pin::activatePinCodeCheck();
    advance(10);
    EXPECT_FALSE(Pin::pinCodeTimerExpired());
    Pin::resetPinCodeTimer(false);
    advance(300);
    Pin::activatePinCodeCheck();
    // Past the 3-second window the times alone would no longer make the lock due, so the result
    // must have been kept from the activation.
    advance(10);
    EXPECT_TRUE(Pin::pinCodeTimerExpired());

    // Without protection nothing becomes pending.
    setFlags({false, false, 0});
    Pin::resetPinCodeTimer(false);
    // Twice the time that locks above, so the missing protection is the sole reason for not
    // locking.
    advance(600);
    Pin::activatePinCodeCheck();
    advance(10);
    EXPECT_FALSE(Pin::pinCodeTimerExpired());
}

TEST_F(PinCodeInformationManagerTest, AWallClockSetBackDoesNotShortenTheTimeAway) {
    defaults().setBool(Pin::ProtectionEnabledKey, true);
    Pin::activatePinCodeCheck();  // the launch's lock, answered
    defaults().setBool(Pin::ForcedKey, false);
    struct Case {
        const char* name;
        double away, wallBack;  // seconds really away; how far the wall clock was set back meanwhile
        bool due;
    };
    // In the first row the wall clock shows just 400 - 390 = 10 seconds away, so the time must
    // also be measured by something other than the wall clock. In the fourth it reads 50 seconds
    // before the departure; that locks even though 100 seconds away would not.
    const Case cases[] = {
        {"away 400 s, clock back 390 s", 400, 390, true},
        {"away 400 s, clock back before the departure", 400, 1000, true},
        {"away 100 s, clock back 50 s", 100, 50, false},
        {"away 100 s, clock back before the departure", 100, 150, true},
        {"away 100 s, clock right", 100, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A due row would otherwise lock the rows after it, since a forced lock ignores the times.
        defaults().setBool(Pin::ForcedKey, false);
        Pin::resetPinCodeTimer(false);
        advance(c.away);
        // The clock is set back while the app is away, before the activation that makes the
        // decision.
        clock().setNow(clock().now() - c.wallBack);
        Pin::activatePinCodeCheck();
        EXPECT_EQ(Pin::pinCodeTimerExpired(), c.due);
        advance(10);
        EXPECT_EQ(Pin::pinCodeTimerExpired(), c.due);  // decided at the activation, after the window too
    }
}

TEST_F(PinCodeInformationManagerTest, LockStateThatCannotBeReadAtLaunchLocks) {
    const std::string sound = R"({"PinCodeProtectionEnabled":true,"PinCodeTimestampKey":1700000000.0})";
    const std::filesystem::path file = folder.root() / "defaults.json";
    // Empty, the opening brace alone, half the text, and everything but the closing brace: none of
    // these is complete JSON, as after a write that was cut short.
    for (std::size_t length : {std::size_t{0}, std::size_t{1}, sound.size() / 2, sound.size() - 1}) {
        SCOPED_TRACE(length);
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before the next line reads it.
        std::ofstream(file, std::ios::trunc) << sound.substr(0, length);
        base::UserDefaults::install(std::make_shared<base::UserDefaults>(file));
        // Without this the activation would not count as a launch, because the process has already
        // seen one in an earlier pass.
        Pin::resetProcessState();
        Pin::activatePinCodeCheck();  // the launch
        EXPECT_TRUE(Pin::pinCodeTimerExpired());
        // Protection is reported as on although the file could not supply it, so unreadable state
        // is not taken for "no PIN".
        EXPECT_TRUE(defaults().boolForKey(Pin::ProtectionEnabledKey));
    }
    // A file that reads, without protection, does not lock.
    std::ofstream(file, std::ios::trunc) << R"({"PinCodeProtectionEnabled":false})";
    base::UserDefaults::install(std::make_shared<base::UserDefaults>(file));
    Pin::resetProcessState();
    Pin::activatePinCodeCheck();
    EXPECT_FALSE(defaults().boolForKey(Pin::ProtectionEnabledKey));
    // The launch did not force a lock here, so it is the unreadable state, not the launch itself,
    // that locks in the loop above.
    EXPECT_FALSE(defaults().boolForKey(Pin::ForcedKey));
    // Replaces the defaults tied to the file in the temporary folder, so the tear-down and later
    // tests don't work on it.
    base::UserDefaults::install(base::UserDefaults::inMemory());
}

}  // namespace
}  // namespace murvel
