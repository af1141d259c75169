// What a request may reach: the session-less "credentials" post acts only for the identity it names and on
// what that identity owns, "removeprovider" only on the session's own providers, and an existing PIN changes
// only right after the account proved it knows it; wrong passwords are limited, creations of one name at once
// hear "account exists", and a deleted account leaves nothing that speaks for it.
#include "BackendFixture.h"
#include "ServiceDefaults.h"

#include <barrier>
#include <thread>

namespace backendtest {
namespace {

const std::string kOther = "2B3C4D5E-0000-4000-8000-00000000BEEF";

class OwnershipTest : public BackendFixture {
protected:
    static std::string b64(const std::string& text) { return backend::ContentCipher::base64(text); }
    std::string create(const std::string& name, const std::string& password) {
        auto created = json(call("upgradeaccount", {name, b64(password), name, "true"}).body);
        return created.IsObject() ? created["deviceUuid"].GetString() : std::string();
    }
    Reply credentials(const std::string& uuid, const std::string& fields) {
        return client->post("/Vello/credentials", R"({"uuid":")" + uuid + R"(",)" + fields + "}");
    }
    std::string pinSecret(const std::string& pin) {
        return BackendClient::escape(b64(backend::ContentCipher::sha256(pin)));
    }
    bool answerChallenge(const std::string& pin) {
        std::string challenge =
            *backend::ContentCipher::fromBase64(call("authenticate", {"challenge", "-3"}).body);
        std::string digest = backend::ContentCipher::sha256(pin), bytes(32, '\0');
        for (int i = 0; i < 32; ++i) bytes[i] = static_cast<char>(challenge[i] ^ digest[i]);
        return call("authenticate", {"response", "-3", b64(bytes)}).body == "true";
    }
    // A second installation with its own session and no account.
    std::string otherSession() {
        client->get("/Vello/handshake/validate/" + kOther);
        return json(client->get("/Vello/signin/" + kOther + "/Murvel/1.0/1").body)[1].GetString();
    }
    std::int64_t count(const std::string& sql) {
        auto st = service->archive().db().prepare(sql);
        return st.step() ? st.integer(0) : -1;
    }
};

TEST_F(OwnershipTest, CredentialsReachOnlyWhatTheirIdentityOwns) {
    const std::string account = create("anna@example.com", "secret1");
    ASSERT_FALSE(account.empty());
    otherSession();
    const std::string evernote = R"("credential_type":6,"access_token":"t")";
    ASSERT_EQ(credentials(account, evernote).body, "ok");
    const std::string annas = std::to_string(count("SELECT max(id) FROM providers"));

    struct Case {
        const char* what;
        std::string uuid, fields;
        int status;
    };
    const Case cases[] = {
        {"another's provider", kOther, R"("credential_type":0,"credentials_id":)" + annas, 404},
        {"another's push token", kOther,
         R"("credential_type":7,"deviceToken":"AB","deviceUUID":")" + device + "\"", 403},
        {"another's on-device provider", kOther,
         R"("credential_type":17,"provider_type_uuid":"x","device_uuid":")" + device + "\"", 403},
        {"a PIN through an installation without account", kOther,
         R"("credential_type":-3,"secret":")" + pinSecret("111111") + "\"", 403},
        {"its own push token", kOther,
         R"("credential_type":7,"deviceToken":"AB","deviceUUID":")" + kOther + "\"", 200},
        {"its account's device's push token", account,
         R"("credential_type":7,"deviceToken":"CD","deviceUUID":")" + device + "\"", 200},
    };
    for (const auto& c : cases) {
        Reply reply = credentials(c.uuid, c.fields);
        EXPECT_EQ(reply.status, c.status) << c.what << ": " << reply.body;
    }
    EXPECT_EQ(count("SELECT count(*) FROM providers WHERE id = " + annas), 1);

    // "removeprovider" from another installation's session finds nothing; from the owner's it removes.
    EXPECT_EQ(client->get("/Vello/removeprovider/" + otherSession() + "/" + annas).status, 404);
    EXPECT_EQ(call("removeprovider", {annas}).status, 200);
    EXPECT_EQ(count("SELECT count(*) FROM providers WHERE id = " + annas), 0);
}

TEST_F(OwnershipTest, AnExistingPinChangesOnlyRightAfterAProof) {
    const std::string account = create("pat@example.com", "secret1");
    const std::string remove = R"("credential_type":-3,"secret":null)";
    ASSERT_EQ(credentials(account, R"("credential_type":-3,"secret":")" + pinSecret("123456") + "\"").body,
              "ok");

    // Knowing the account id is not enough to lift the PIN, nor to replace it.
    EXPECT_EQ(credentials(account, remove).status, 403);
    EXPECT_EQ(credentials(account, R"("credential_type":-3,"secret":")" + pinSecret("000000") + "\"").status,
              403);
    EXPECT_TRUE(answerChallenge("123456"));  // still the person's PIN

    // A lock-out stays until the password: registering again does not lift it.
    for (int i = 0; i < backend::Commands::PinFailureLimit; ++i) answerChallenge("999999");
    EXPECT_EQ(credentials(account, R"("credential_type":-3,"secret":")" + pinSecret("000000") + "\"").status,
              403);
    EXPECT_FALSE(answerChallenge("123456"));
    ASSERT_EQ(call("attachaccount", {"pat@example.com", b64("secret1"), device}).status, 200);

    // Right after the proof the PIN goes.
    EXPECT_TRUE(answerChallenge("123456"));
    EXPECT_EQ(credentials(account, remove).body, "ok");
    EXPECT_EQ(call("authenticate", {"challenge", "-3"}).status, 404);
}

TEST_F(OwnershipTest, WrongPasswordsAreLimitedPerAccount) {
    create("lee@example.com", "secret1");
    for (int i = 0; i < backend::PasswordAttempts::AccountLimit; ++i) {
        EXPECT_EQ(call("attachaccount", {"lee@example.com", b64("wrong-1"), device}).body,
                  "authentication failed");
    }
    // The right password too is refused until the window has passed.
    Reply limited = call("attachaccount", {"lee@example.com", b64("secret1"), device});
    EXPECT_EQ(limited.status, 403);
    EXPECT_EQ(limited.body, "too many attempts");
    EXPECT_EQ(call("deleteaccount", {b64("secret1")}).body, "too many attempts");
}

TEST_F(OwnershipTest, EightCreationsOfOneNameAtOnceGiveOneAccount) {
    constexpr int kThreads = 8;
    std::barrier together(kThreads);
    std::vector<Reply> replies(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            BackendClient own("https://127.0.0.1:" + std::to_string(service->port()), service->caFile());
            together.arrive_and_wait();
            replies[t] = own.get(
                path("upgradeaccount", {"same@example.com", b64("secret1"), "same@example.com", "true"}));
        });
    }
    for (auto& th : threads) th.join();
    int created = 0;
    for (const auto& r : replies) {
        if (r.status == 200)
            ++created;
        else
            EXPECT_EQ(r.status, 403) << r.body;
    }
    EXPECT_EQ(created, 1);
}

TEST_F(OwnershipTest, DeletingAnAccountEndsItsSessionsProvidersAndPushTokens) {
    const std::string account = create("del@example.com", "secret1");
    ASSERT_EQ(credentials(account, R"("credential_type":6,"access_token":"t")").body, "ok");
    ASSERT_EQ(credentials(account, std::string(R"("credential_type":17,"provider_type_uuid":")") +
                                       backend::ServiceDefaults::providerKinds()[0].uuid +
                                       R"(","device_uuid":")" + device + "\"")
                  .body,
              "ok");
    ASSERT_EQ(
        credentials(account, R"("credential_type":7,"deviceToken":"AB","deviceUUID":")" + device + "\"").body,
        "ok");
    const std::string byAccount =
        json(client->get("/Vello/signin/" + account + "/Murvel/1.0/7").body)[1].GetString();

    ASSERT_EQ(call("deleteaccount", {b64("secret1")}).status, 200);
    EXPECT_EQ(call("storage").status, 404);  // the installation's session
    EXPECT_EQ(client->get("/Vello/storage/" + byAccount).status, 404);
    EXPECT_EQ(count("SELECT count(*) FROM providers"), 0);
    EXPECT_EQ(count("SELECT count(*) FROM push_tokens"), 0);
}

}  // namespace
}  // namespace backendtest
