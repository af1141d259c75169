// What a request may reach: records only of the session's installation and its account, the session-less
// "credentials" post only for the identity it names and on what that identity owns, "removeprovider" only
// the session's own providers; an existing PIN changes only right after the account proved it knows it, and a
// shared account's installations keep PINs of their own; wrong passwords are limited (also when they come
// at once), creations of one name at once hear "account exists", and a deleted account leaves nothing that
// speaks for it.
#include "BackendFixture.h"
#include "ServiceDefaults.h"

#include <atomic>
#include <barrier>
#include <thread>

namespace backendtest {
namespace {

// Drives the backend over HTTPS as more than one installation and checks what each may reach.
// call() from the fixture speaks for the fixture's own session, as() for whichever session a test
// hands it, and credentials() has no session and names an identity in its body. Tests build their
// state through requests or straight in the archive, then compare status and body, and read the
// tables with count() where a reply alone would not prove what was kept or removed. An identity
// has to pass the handshake before it can sign in, which otherSession() does for kOther.
const std::string kOther = "2B3C4D5E-0000-4000-8000-00000000BEEF";

// create() and call() act through the fixture's session, so a new account is tied to that session.
// Later steps such as "deleteaccount", which sends only a password, depend on this.
class OwnershipTest : public BackendFixture {
protected:
    static std::string b64(const std::string& text) { return backend::ContentCipher::base64(text); }
    // Returns the identity the reply gives as deviceUuid, which the tests use as the account's id.
    // A reply that is no JSON object gives an empty string.
    std::string create(const std::string& name, const std::string& password) {
        auto created = json(call("upgradeaccount", {name, b64(password), name, "true"}).body);
        return created.IsObject() ? created["deviceUuid"].GetString() : std::string();
    }
    // `fields` is pasted in as raw JSON members, so it needs its own quotes and commas but no
    // braces: "credential_type":6 becomes {"uuid":"...","credential_type":6}.
    Reply credentials(const std::string& uuid, const std::string& fields) {
        return client->post("/Vello/credentials", R"({"uuid":")" + uuid + R"(",)" + fields + "}");
    }
    // Uses the same digest as answerChallenge(), so a PIN set with this secret can be proved
    // there. Base64 may hold '+', '/' and '=', hence the escaping.
    std::string pinSecret(const std::string& pin) {
        return BackendClient::escape(b64(backend::ContentCipher::sha256(pin)));
    }
    bool answerChallenge(const std::string& pin) {
        // Each answer asks for a challenge of its own first; "-3" is the credential type under
        // which the tests also set the PIN.
        std::string challenge =
            *backend::ContentCipher::fromBase64(call("authenticate", {"challenge", "-3"}).body);
        std::string digest = backend::ContentCipher::sha256(pin), bytes(32, '\0');
        // XOR hides the digest in the answer and can be undone by whoever knows the challenge:
        // 0x5A ^ 0x0F = 0x55, and 0x55 ^ 0x5A = 0x0F again.
        for (int i = 0; i < 32; ++i) bytes[i] = static_cast<char>(challenge[i] ^ digest[i]);
        return call("authenticate", {"response", "-3", b64(bytes)}).body == "true";
    }
    // A second installation with its own session and no account.
    std::string otherSession() {
        // Sign-in refuses an identity the backend has not met, so the handshake must come first.
        client->get("/Vello/handshake/validate/" + kOther);
        return json(client->get("/Vello/signin/" + kOther + "/Murvel/1.0/1").body)[1].GetString();
    }
    // A record of `owner` added straight to the archive.
    std::int64_t recordOf(const std::string& owner, const std::string& title) {
        backend::Archive::NewRecord nr;
        // The title goes into the JSON unescaped, so it must not contain quotes or backslashes.
        auto dictionary = backend::Json::parse(R"({"category":"note","date":1600000000,"title":")" + title +
                                               R"(","contentType":"text/plain"})");
        nr.dictionary.Swap(*dictionary);
        // No session is involved, so the owner may be an identity that never signed in.
        nr.owner = owner;
        return service->archive().addRecord(std::move(nr));
    }
    // Takes an installation's id or an account's, but does no handshake: the identity must be
    // known already. Element 1 of the sign-in reply is the session.
    std::string sessionOf(const std::string& identity) {
        return json(client->get("/Vello/signin/" + identity + "/Murvel/1.0/1").body)[1].GetString();
    }
    Reply as(const std::string& session, const std::string& command, const std::vector<std::string>& args) {
        std::string p = "/Vello/" + command + "/" + session;
        // Escaping each argument by itself keeps a JSON query or a name with a slash within one
        // path component.
        for (const auto& a : args) p += "/" + BackendClient::escape(a);
        return client->get(p);
    }
    std::int64_t count(const std::string& sql) {
        auto st = service->archive().db().prepare(sql);
        // -1 means no row came back, which keeps a failed lookup apart from a count of 0.
        return st.step() ? st.integer(0) : -1;
    }
};

TEST_F(OwnershipTest, CredentialsReachOnlyWhatTheirIdentityOwns) {
    const std::string account = create("anna@example.com", "secret1");
    ASSERT_FALSE(account.empty());
    // Called only for its side effect: kOther becomes a known installation, so the refusals below
    // are about ownership and not about an unknown identity.
    otherSession();
    const std::string evernote = R"("credential_type":6,"access_token":"t")";
    ASSERT_EQ(credentials(account, evernote).body, "ok");
    // The provider just added has the highest id.
    const std::string annas = std::to_string(count("SELECT max(id) FROM providers"));

    struct Case {
        const char* what;
        std::string uuid, fields;
        int status;
    };
    // The two accepted rows send the same kind of push token request as the refused one and differ
    // only in who names which device. This shows that the 403 comes from ownership and not from
    // the form of the request.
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
    // The owner's removal has to come after the other session's try; once the row is gone, a 404
    // would prove nothing.
    EXPECT_EQ(call("removeprovider", {annas}).status, 200);
    EXPECT_EQ(count("SELECT count(*) FROM providers WHERE id = " + annas), 0);
}

TEST_F(OwnershipTest, RecordsReachOnlyTheirInstallationAndItsAccount) {
    // An "and" without conjuncts excludes nothing, so "querycount" gives the number of records the
    // session can reach.
    const std::string all = R"({"operation":"and","conjuncts":[]})";
    const std::int64_t mineId = recordOf(device, "mine");
    const std::string mine = std::to_string(mineId);
    // Gives the record a real part "1". Without it the owner's request for that part could not
    // succeed and the other session's 404 would say nothing.
    service->archive().addSubContent(mineId, "1", service->archive().storeContent("part", "text/plain"),
                                     "text/plain");
    const std::string strangers = std::to_string(recordOf("4C0FFEE0-0000-4000-8000-000000000001", "theirs"));
    const std::string other = otherSession();
    struct Case {
        const char* what;
        std::string session, command;
        std::vector<std::string> args;
        int status;
        std::string body;
    };
    // A query over another's record answers 200 with an empty list, while edits and parts answer
    // 404. An empty `body` means the reply text is not compared, as with the temporary URL, which
    // is not known beforehand.
    const Case cases[] = {
        {"count of its own", session, "querycount", {all}, 200, "1"},
        {"count of another installation", other, "querycount", {all}, 200, "0"},
        {"another's record, raw", other, "query", {"when", "get", mine, "raw", "0", "1", "time"}, 200, "[]"},
        {"a tag on another's record", other, "addtagtodent", {mine, "tag", "x"}, 404, "No such record"},
        {"a tag off another's record", other, "removetagfromdent", {mine, "tag", "x"}, 404, "No such record"},
        {"a part of another's record",
         other,
         "gettemporaryurlforsubdent",
         {mine, "contentId", "1"},
         404,
         "No such part"},
        {"a record of nobody it knows",
         session,
         "addtagtodent",
         {strangers, "tag", "x"},
         404,
         "No such record"},
        {"a tag on its own", session, "addtagtodent", {mine, "tag", "x"}, 200, "OK"},
        {"a part of its own", session, "gettemporaryurlforsubdent", {mine, "contentId", "1"}, 200, ""},
    };
    for (const auto& c : cases) {
        Reply r = as(c.session, c.command, c.args);
        EXPECT_EQ(r.status, c.status) << c.what << ": " << r.body;
        if (!c.body.empty()) {
            EXPECT_EQ(r.body, c.body) << c.what;
        }
    }
    // A many-record edit reaches only its own.
    EXPECT_EQ(as(other, "addtagtodents", {all, "-1", "tag", "y"}).status, 200);
    // The edit above answers 200 even though it may not touch this record, so the record itself
    // has to be looked at.
    EXPECT_FALSE(service->archive().record(std::stoll(mine))->hasToken("tag", "y"));

    // An upload is its uploader's; once the installation has an account its records go with it, and a
    // session of the account reaches them.
    const std::string photo = R"({"contentType":"text/plain","provider":"p","id":"n1","content":"aGk="})";
    ASSERT_EQ(client->post("/Vello/dent/" + other, photo, {"X-Wirp-Version: 3"}).status, 200);
    EXPECT_EQ(as(other, "querycount", {all}).body, "1");
    EXPECT_EQ(call("querycount", {all}).body, "1");
    const std::string account =
        json(as(other, "upgradeaccount", {"own@example.com", b64("secret1"), "own@example.com", "true"})
                 .body)["deviceUuid"]
            .GetString();
    // All three counts stay 1: the uploader and its account's session see the one upload, and the
    // first installation still sees only "mine".
    EXPECT_EQ(as(other, "querycount", {all}).body, "1");
    EXPECT_EQ(as(sessionOf(account), "querycount", {all}).body, "1");
    EXPECT_EQ(call("querycount", {all}).body, "1");
}

TEST_F(OwnershipTest, AnExistingPinChangesOnlyRightAfterAProof) {
    const std::string account = create("pat@example.com", "secret1");
    const std::string remove = R"("credential_type":-3,"secret":null)";
    // A first PIN needs no proof of an older one; the changes below do.
    ASSERT_EQ(credentials(account, R"("credential_type":-3,"secret":")" + pinSecret("123456") + "\"").body,
              "ok");

    // Knowing the account id is not enough to lift the PIN, nor to replace it.
    EXPECT_EQ(credentials(account, remove).status, 403);
    EXPECT_EQ(credentials(account, R"("credential_type":-3,"secret":")" + pinSecret("000000") + "\"").status,
              403);
    EXPECT_TRUE(answerChallenge("123456"));  // still the person's PIN

    // A lock-out stays until the password: registering again does not lift it.
    for (int i = 0; i < backend::Commands::PinFailureLimit; ++i) answerChallenge("999999");
    // The right answer given above no longer helps: after the failed ones even this change is
    // refused, and so is the right PIN on the next check.
    EXPECT_EQ(credentials(account, R"("credential_type":-3,"secret":")" + pinSecret("000000") + "\"").status,
              403);
    EXPECT_FALSE(answerChallenge("123456"));
    // Logging in with the password ends the lock-out but leaves the PIN in place, as the next
    // answer shows.
    ASSERT_EQ(call("attachaccount", {"pat@example.com", b64("secret1"), device}).status, 200);

    // Right after the proof the PIN goes.
    EXPECT_TRUE(answerChallenge("123456"));
    EXPECT_EQ(credentials(account, remove).body, "ok");
    EXPECT_EQ(call("authenticate", {"challenge", "-3"}).status, 404);
}

TEST_F(OwnershipTest, ASharedAccountsInstallationsKeepPinsOfTheirOwn) {
    // Both installations sign in with the sample account attached.
    service->commands().setAttachSampleAccount(true);
    // The account is attached at sign-in, so the session has to be renewed after the switch is
    // set.
    session = sessionOf(device);
    const std::string other = otherSession();
    std::string sample;
    {
        // Sign-in gives the account's name, not its id, so the id is read from the table.
        auto st = service->archive().db().prepare("SELECT account_id FROM accounts WHERE name = ?1");
        st.bind(1, std::string(backend::Commands::SampleAccountName));
        ASSERT_TRUE(st.step());
        sample = st.text(0);
    }
    const std::string set = R"("credential_type":-3,"secret":")" + pinSecret("123456") + "\"";
    // The account's id is known to all who share it: a PIN on it needs a password log-in first.
    EXPECT_EQ(credentials(sample, set).status, 403);
    // The same secret that was refused for the account is accepted for the installation, so the
    // PIN belongs to `device` alone.
    ASSERT_EQ(credentials(device, set).body, "ok");
    EXPECT_TRUE(answerChallenge("123456"));
    EXPECT_EQ(as(other, "authenticate", {"challenge", "-3"}).status, 404);  // the other has none
    EXPECT_EQ(credentials(kOther, R"("credential_type":-3,"secret":")" + pinSecret("654321") + "\"").body,
              "ok");
    EXPECT_TRUE(answerChallenge("123456"));  // the first keeps its own

    // A proof dated after now (the clock went back since) opens no window for a change.
    service->archive().db().exec("UPDATE devices SET pin_verified = strftime('%s', 'now') + 3600");
    // The proof just given would allow this removal. Moved an hour ahead its age is -3600 seconds,
    // which a bare "younger than the window" check would accept.
    EXPECT_EQ(credentials(device, R"("credential_type":-3,"secret":null)").status, 403);
}

TEST_F(OwnershipTest, AccountNamesWithControlCharactersAreRefused) {
    // Covers a line feed inside the name, a carriage return at its end, and DEL, which lies above
    // the printable range instead of below it.
    for (const char* name : {"a\nb@example.com", "ab@example.com\r", "a\x7f@example.com"}) {
        Reply r = call("upgradeaccount", {name, b64("secret1"), name, "true"});
        EXPECT_EQ(r.status, 400) << r.body;
        EXPECT_TRUE(r.body.starts_with("Bad account: the name")) << r.body;
        EXPECT_EQ(call("resetpassword", {name}).body, "false");
    }
    EXPECT_EQ(count("SELECT count(*) FROM accounts"), 0);
}

TEST_F(OwnershipTest, WrongPasswordsAreLimitedPerAccount) {
    create("lee@example.com", "secret1");
    // All tries come from one address, so the limit for the pair of account and address is the one
    // reached.
    for (int i = 0; i < backend::PasswordAttempts::PairLimit; ++i) {
        EXPECT_EQ(call("attachaccount", {"lee@example.com", b64("wrong-1"), device}).body,
                  "authentication failed");
    }
    // The right password too is refused until the window has passed.
    Reply limited = call("attachaccount", {"lee@example.com", b64("secret1"), device});
    EXPECT_EQ(limited.status, 403);
    EXPECT_EQ(limited.body, "too many attempts");
    // Deleting checks the password against the same count, so switching commands gives no further
    // guesses.
    EXPECT_EQ(call("deleteaccount", {b64("secret1")}).body, "too many attempts");
}

TEST_F(OwnershipTest, WrongPasswordsAtOnceAreCheckedNoMoreThanTheLimit) {
    create("race@example.com", "secret1");
    // Must stay above PairLimit, or no request would be left over to be refused.
    constexpr int kThreads = 24;
    std::barrier together(kThreads);
    std::atomic<int> checked{0}, refused{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            // A client per thread, built before the barrier, so that the requests start together
            // and do not share the fixture's client.
            BackendClient own("https://127.0.0.1:" + std::to_string(service->port()), service->caFile());
            together.arrive_and_wait();
            Reply r = own.get(path("attachaccount", {"race@example.com", b64("wrong-1"), device}));
            if (r.body == "authentication failed") ++checked;
            if (r.body == "too many attempts") ++refused;
        });
    }
    for (auto& th : threads) th.join();
    // Holds only if an attempt is counted before its password is checked; counting afterwards
    // would let several threads pass on the same old count. Any other reply makes one of the two
    // sums fall short.
    EXPECT_EQ(checked.load(), backend::PasswordAttempts::PairLimit);
    EXPECT_EQ(refused.load(), kThreads - backend::PasswordAttempts::PairLimit);
}

TEST_F(OwnershipTest, EightCreationsOfOneNameAtOnceGiveOneAccount) {
    constexpr int kThreads = 8;
    std::barrier together(kThreads);
    // Sized up front: each thread writes only its own slot, so no lock is needed, and the slots
    // are read after the joins.
    std::vector<Reply> replies(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // `t` is captured by value because the loop changes it while the threads run.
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
    // Uses a kind the service knows, since this request has to be accepted.
    ASSERT_EQ(credentials(account, std::string(R"("credential_type":17,"provider_type_uuid":")") +
                                       backend::ServiceDefaults::providerKinds()[0].uuid +
                                       R"(","device_uuid":")" + device + "\"")
                  .body,
              "ok");
    ASSERT_EQ(
        credentials(account, R"("credential_type":7,"deviceToken":"AB","deviceUUID":")" + device + "\"").body,
        "ok");
    // Opened before the deletion, so that a session signed in with the account's own id is tested
    // beside the installation's.
    const std::string byAccount =
        json(client->get("/Vello/signin/" + account + "/Murvel/1.0/7").body)[1].GetString();

    ASSERT_EQ(call("deleteaccount", {b64("secret1")}).status, 200);
    EXPECT_EQ(call("storage").status, 404);  // the installation's session
    EXPECT_EQ(client->get("/Vello/storage/" + byAccount).status, 404);
    // Two providers and one push token were added above; counting whole tables also catches rows
    // that merely lost their link to the account.
    EXPECT_EQ(count("SELECT count(*) FROM providers"), 0);
    EXPECT_EQ(count("SELECT count(*) FROM push_tokens"), 0);
}

}  // namespace
}  // namespace backendtest
