// Device handshake, sign-in, sessions, protocol headers and the test switches for cancelled requests.
#include "BackendFixture.h"

namespace backendtest {
namespace {

using SessionTest = BackendFixture;

TEST_F(SessionTest, HandshakeAndSignInFollowTheDeviceRegistration) {
    const std::string other = "1A2B3C4D-0000-4000-8000-00000000ABCD";
    // The first validation makes the server remember the device, so the same request is then
    // answered differently; the order of these two lines matters.
    EXPECT_EQ(client->get("/Vello/handshake/validate/" + other).body, "OK");
    EXPECT_EQ(client->get("/Vello/handshake/validate/" + other).body, "OK-UNREGISTERED");
    EXPECT_EQ(client->get("/Vello/handshake/acknowledge/" + other).body, "OK");
    EXPECT_EQ(client->get("/Vello/handshake/validate/not-a-uuid").status, 400);

    // Sign-in for a device that has been through the handshake yields six elements: element 1 is
    // the new session, which the storage request below puts in its path, and element 3 the account
    // name.
    auto answer = json(client->get("/Vello/signin/" + other + "/Murvel/1.0/7").body);
    ASSERT_TRUE(answer.IsArray());
    ASSERT_EQ(answer.Size(), 6u);
    EXPECT_EQ(answer[3].GetString(), std::string(""));  // no account attached
    std::string fresh = answer[1].GetString();
    EXPECT_NE(fresh, session);
    EXPECT_EQ(client->get("/Vello/storage/" + fresh).status, 200);

    // This id is well formed but no handshake introduced it, so the answer is 404, not the 400
    // that a malformed id gets from validation.
    Reply unknown = client->get("/Vello/signin/99999999-0000-4000-8000-000000000000/Murvel/1.0/7");
    EXPECT_EQ(unknown.status, 404);
    EXPECT_EQ(unknown.body, "no such account");
}

TEST_F(SessionTest, AccountSignInMarksTheAccountAndChecksThePassword) {
    std::string password = "c2VjcmV0";  // base64 of "secret"
    auto created =
        json(call("upgradeaccount", {"sam@example.com", password, "sam@example.com", "true"}).body);
    ASSERT_TRUE(created.IsObject());
    // The uuid returned for the new account serves as the sign-in id below, which is how the reply
    // comes to carry the account's name.
    std::string account = created["deviceUuid"].GetString();
    EXPECT_EQ(call("upgradeaccount", {"sam@example.com", password, "sam@example.com", "true"}).body,
              "account exists");

    auto answer = json(client->get("/Vello/signin/" + account + "/Murvel/1.0/7").body);
    EXPECT_EQ(answer[3].GetString(), std::string("sam@example.com"));
    // The name matches despite its capitals. The next call uses the registered spelling, so its
    // 403 comes from the password.
    EXPECT_EQ(call("attachaccount", {"SAM@example.com", password, device}).status, 200);
    Reply wrong = call("attachaccount", {"sam@example.com", "d3Jvbmc=", device});
    EXPECT_EQ(wrong.status, 403);
    EXPECT_EQ(wrong.body, "authentication failed");
}

TEST_F(SessionTest, UnknownSessionsAndMissingHeadersAreRefused) {
    Reply invalid = client->get("/Vello/storage/0123456789abcdef");
    EXPECT_EQ(invalid.status, 404);
    EXPECT_EQ(invalid.body, "Invalid Session");
    EXPECT_EQ(client->get("/Vello/storage").body, "Invalid Session");

    // The explicit header list decides here: no headers and version 12 are both refused with 400.
    EXPECT_EQ(client->get(path("storage"), {}).status, 400);
    EXPECT_EQ(client->get(path("storage"), {"X-Tarvik-Version: 12"}).status, 400);
    // Record uploads carry the record protocol's header instead.
    EXPECT_EQ(client->post(path("dent"), "{}", {"X-Tarvik-Version: 13"}).status, 400);
}

TEST_F(SessionTest, CancellationSwitchesAnswerAsTheClientExpects) {
    const std::string empty = R"({"operation":"and","conjuncts":[]})";
    // The switch is keyed by command name and holds until it is set again. The status also picks
    // the message: 503 reads as a timeout, 429 as an overriding request.
    service->commands().setForcedFailure("querycount", 503);
    Reply cancelled = call("querycount", {empty});
    EXPECT_EQ(cancelled.status, 503);
    // Searching backwards from position 0 can match at index 0 alone, so this checks a prefix and
    // leaves the rest of the message open.
    EXPECT_EQ(cancelled.body.rfind("Timed out by policy:", 0), 0u);
    EXPECT_EQ(call("storage").status, 200);  // other commands are not affected

    service->commands().setForcedFailure("querycount", 429);
    Reply overridden = call("querycount", {empty});
    EXPECT_EQ(overridden.status, 429);
    EXPECT_EQ(overridden.body.rfind("Cancelled due to overriding request", 0), 0u);

    // Zero lifts the switch, and the command answers with a real count again.
    service->commands().setForcedFailure("querycount", 0);
    EXPECT_EQ(call("querycount", {empty}).body, "0");
}

TEST_F(SessionTest, PinChallengeAcceptsOnlyTheDigestOfTheRegisteredPin) {
    auto created =
        json(call("upgradeaccount", {"pin@example.com", "cGlucGlu", "pin@example.com", "false"}).body);
    std::string account = created["deviceUuid"].GetString();
    EXPECT_EQ(call("authenticate", {"challenge", "-3"}).status, 404);  // no PIN yet

    std::string digest = backend::ContentCipher::sha256("123456");
    std::string secret = BackendClient::escape(backend::ContentCipher::base64(digest));
    // The type -3 registered here must be the one named in the authenticate calls, and the secret
    // is the PIN's digest, not the PIN.
    std::string body = R"({"uuid":")" + account + R"(","credential_type":-3,"secret":")" + secret + R"("})";
    EXPECT_EQ(client->post("/Vello/credentials", body).status, 200);

    // Fetches a new challenge for each attempt, XORs its 32 bytes with the digest and sends the
    // result back. With a challenge byte 0x5A and a digest byte 0x0F the answer holds 0x55, so the
    // digest itself is not what travels. A wrong PIN shows up as the body "false".
    auto respond = [&](const std::string& pinDigest) {
        auto challenge = backend::ContentCipher::fromBase64(call("authenticate", {"challenge", "-3"}).body);
        EXPECT_TRUE(challenge && challenge->size() == 32);
        std::string answer(32, '\0');
        for (int i = 0; i < 32; ++i) answer[i] = static_cast<char>((*challenge)[i] ^ pinDigest[i]);
        return call("authenticate", {"response", "-3", backend::ContentCipher::base64(answer)}).body;
    };
    EXPECT_EQ(respond(digest), "true");
    EXPECT_EQ(respond(backend::ContentCipher::sha256("654321")), "false");
}

}  // namespace
}  // namespace backendtest
