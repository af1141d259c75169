// Accounts as a real service keeps them: salted password hashes, the refusals the client tells apart, a
// password reset that does not tell who has an account, log-out and deletion, and the PIN challenge with its
// single-use challenges and its limit on wrong answers.
#include "BackendFixture.h"

namespace backendtest {
namespace {

// Helpers that encode passwords and PINs the way the commands expect them. They go through
// `call()`, which uses the fixture's current `session`, or straight through `client`, so a test
// that signs in again must store the new session first.
class AccountTest : public BackendFixture {
protected:
    static std::string b64(const std::string& text) { return backend::ContentCipher::base64(text); }
    // Answers the new account's id, or an empty string when the reply is not a JSON object, as
    // with a refusal.
    std::string create(const std::string& name, const std::string& password) {
        auto created = json(call("upgradeaccount", {name, b64(password), name, "true"}).body);
        return created.IsObject() ? created["deviceUuid"].GetString() : std::string();
    }
    int registerPin(const std::string& account, const std::string& pin) {
        // The PIN itself is not sent: its SHA-256 digest goes as base64, then escaped, so "+", "/"
        // and "=" arrive as %2B, %2F and %3D even inside the JSON body.
        std::string secret = BackendClient::escape(b64(backend::ContentCipher::sha256(pin)));
        return client
            ->post("/Vello/credentials",
                   R"({"uuid":")" + account + R"(","credential_type":-3,"secret":")" + secret + R"("})")
            .status;
    }
    std::string challenge() {
        return *backend::ContentCipher::fromBase64(call("authenticate", {"challenge", "-3"}).body);
    }
    // Proves knowledge of the PIN by XORing the challenge with the PIN's digest, byte by byte:
    // 0x5A with 0x0F gives 0x55. The challenge must have at least 32 bytes, the length of the
    // digest.
    std::string answer(const std::string& challengeBytes, const std::string& pin) {
        std::string digest = backend::ContentCipher::sha256(pin), bytes(32, '\0');
        for (int i = 0; i < 32; ++i) bytes[i] = static_cast<char>(challengeBytes[i] ^ digest[i]);
        return call("authenticate", {"response", "-3", b64(bytes)}).body;
    }
};

TEST_F(AccountTest, AccountCommandsRefuseWithTheTextsTheClientTellsApart) {
    struct Case {
        const char* name;
        std::string command;
        std::vector<std::string> args;
        int status;
        std::string body;  // empty: not compared
    };
    // The "taken", log-in, reset and delete rows below all rely on this account.
    ASSERT_FALSE(create("anna@example.com", "secret1").empty());
    // The rows run in order within one session. The log-in row attaches the account to the device,
    // so the wrong-password deletion after it is refused for its password. An unknown account and
    // a wrong password must give the same text, and a reset the same answer for known and unknown
    // addresses.
    const Case cases[] = {
        {"short password",
         "upgradeaccount",
         {"bo@example.com", b64("12345"), "bo@example.com", "true"},
         403,
         "bad secret"},
        {"not an e-mail", "upgradeaccount", {"bo@example", b64("secret1"), "bo@example", "true"}, 400, ""},
        {"taken",
         "upgradeaccount",
         {"ANNA@example.com", b64("secret2"), "anna@example.com", "true"},
         403,
         "account exists"},
        {"wrong password",
         "attachaccount",
         {"anna@example.com", b64("secret2"), device},
         403,
         "authentication failed"},
        {"unknown account",
         "attachaccount",
         {"nobody@example.com", b64("secret1"), device},
         403,
         "authentication failed"},
        {"log-in by e-mail", "attachaccount", {"Anna@Example.com", b64("secret1"), device}, 200, ""},
        {"reset, known address", "resetpassword", {"anna@example.com"}, 200, "true"},
        {"reset, unknown address", "resetpassword", {"nobody@example.com"}, 200, "true"},
        {"reset, not an address", "resetpassword", {"nobody"}, 200, "false"},
        {"delete, wrong password", "deleteaccount", {b64("secret2")}, 403, "authentication failed"},
    };
    for (const auto& c : cases) {
        // Adds the row's name to a failure message, as all rows share the same checks.
        SCOPED_TRACE(c.name);
        Reply reply = call(c.command, c.args);
        EXPECT_EQ(reply.status, c.status);
        if (!c.body.empty()) {
            EXPECT_EQ(reply.body, c.body);
        }
    }
    // The right password now succeeds, which also shows that the refused deletion in the table
    // left the account in place.
    EXPECT_EQ(call("deleteaccount", {b64("secret1")}).status, 200);
    EXPECT_EQ(call("storage").status, 404);  // the installation's session ended with its account
    // The old session is gone, so a new one is needed; without it the next refusal could come from
    // the dead session and not from the deleted account.
    session = json(client->get("/Vello/signin/" + device + "/Murvel/1.0/1").body)[1].GetString();
    EXPECT_EQ(call("attachaccount", {"anna@example.com", b64("secret1"), device}).status, 403);
}

TEST_F(AccountTest, LogOutDetachesTheDeviceForGoodEvenFromTheSampleAccount) {
    // Has to be set before the first sign-in, which is where the sample account gets attached.
    service->commands().setAttachSampleAccount(true);
    // In the sign-in answer, element 1 is the session and element 3 the account name.
    auto signIn = [&] { return json(client->get("/Vello/signin/" + device + "/Murvel/1.0/7").body); };
    auto first = signIn();
    EXPECT_EQ(first[3].GetString(), std::string(backend::Commands::SampleAccountName));
    // `call()` builds its path from this field, so the log-out applies to the session just signed
    // in.
    session = first[1].GetString();
    EXPECT_EQ(call("detachaccount").body, "ok");
    EXPECT_EQ(signIn()[3].GetString(), std::string(""));  // not attached again behind the person's back

    // A session signed in with the account id ends with the log-out.
    std::string account = create("carl@example.com", "secret1");
    // The account id stands where the device id stood before. Unlike the device's session, this
    // one must not outlive the log-out.
    auto byAccount = json(client->get("/Vello/signin/" + account + "/Murvel/1.0/7").body);
    session = byAccount[1].GetString();
    EXPECT_EQ(call("detachaccount").body, "ok");
    EXPECT_EQ(call("storage").status, 404);
}

TEST_F(AccountTest, PinChallengesAnswerOnceAndWrongAnswersAreLimited) {
    std::string account = create("pin@example.com", "secret1");
    ASSERT_EQ(registerPin(account, "123456"), 200);

    // Kept in a variable so that the same challenge can be answered twice: the second answer is
    // right as well, and fails only because of the reuse.
    std::string first = challenge();
    EXPECT_EQ(answer(first, "123456"), "true");
    EXPECT_EQ(answer(first, "123456"), "false");  // used up

    // Each wrong answer gets a fresh challenge, so it is refused for its PIN and not for a used-up
    // challenge.
    for (int i = 0; i < backend::Commands::PinFailureLimit; ++i)
        EXPECT_EQ(answer(challenge(), "000000"), "false");
    // The right PIN on a fresh challenge: only the lock-out can explain the refusal.
    EXPECT_EQ(answer(challenge(), "123456"), "false");  // locked out

    // A log-in with the password lifts the lock-out.
    ASSERT_EQ(call("attachaccount", {"pin@example.com", b64("secret1"), device}).status, 200);
    EXPECT_EQ(answer(challenge(), "123456"), "true");

    // Removing the PIN: no challenge any more.
    EXPECT_EQ(client
                  ->post("/Vello/credentials",
                         R"({"uuid":")" + account + R"(","credential_type":-3,"secret":null})")
                  .body,
              "ok");
    // The status is checked directly, since `challenge()` would try to decode the refusal's body.
    EXPECT_EQ(call("authenticate", {"challenge", "-3"}).status, 404);
}

}  // namespace
}  // namespace backendtest
