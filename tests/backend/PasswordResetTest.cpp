// The password reset through the stand-in: the token goes to a file of the data folder that only its owner
// reads, sets a new password once and only before it expires, and cuts off whoever had the account before;
// sessions end after their lifetime. Runs the command table on a set clock.
#include "Commands.h"
#include "Json.h"
#include "ServiceDefaults.h"
#include "base/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace backendtest {
namespace {

class PasswordResetTest : public ::testing::Test {
protected:
    void SetUp() override {
        archive = std::make_unique<backend::Archive>(scratch.path().string());
        commands = std::make_unique<backend::Commands>(*archive, [this] { return now; });
        ASSERT_EQ(send({"handshake", "validate", kDevice}).answer, "OK");
        signIn();
        ASSERT_EQ(send({"upgradeaccount", session, kName, b64("secret1"), kName, "true"}).status, 200);
    }
    void TearDown() override {
        commands.reset();
        archive.reset();
    }
    void signIn() {
        auto signin = backend::Json::parse(send({"signin", kDevice, "Murvel", "1.0", "1"}).answer);
        ASSERT_TRUE(signin && signin->IsArray());
        session = (*signin)[1].GetString();
    }
    static std::string b64(const std::string& text) { return backend::ContentCipher::base64(text); }
    backend::Exchange send(std::vector<std::string> components, std::string body = {}) {
        backend::Exchange ex;
        ex.method = body.empty() ? "GET" : "POST";
        ex.components = std::move(components);
        ex.body = std::move(body);
        ex.header = [](const std::string& name) {
            return name == "X-Tarvik-Version" ? std::string("13") : std::string();
        };
        ex.origin = "https://127.0.0.1:1";
        ex.peer = "127.0.0.1";
        commands->handle(ex);
        return ex;
    }
    // Asks for a reset and reads the token from the delivered message.
    std::string requestToken() {
        EXPECT_EQ(send({"resetpassword", session, kName}).answer, "true");
        std::filesystem::path folder = commands->resetMailFolder();
        std::filesystem::path message;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) message = entry.path();
        struct stat info {};
        EXPECT_EQ(::stat(message.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u);
        std::ifstream in(message);
        std::string line;
        while (std::getline(in, line))
            if (line.rfind("Token: ", 0) == 0) return line.substr(7);
        ADD_FAILURE() << "no token in " << message;
        return {};
    }
    backend::Exchange complete(const std::string& token, const std::string& password) {
        return send({"passwordreset"}, R"({"token":")" + token + R"(","password":")" + password + R"("})");
    }
    int logIn(const std::string& password) {
        return send({"attachaccount", session, kName, b64(password), kDevice}).status;
    }

    static constexpr const char* kDevice = "0F8C7A6B-1111-4222-8333-944455556666";
    static constexpr const char* kName = "rita@example.com";
    std::int64_t now = 1'700'000'000;
    base::TemporaryFolder scratch{"murvel-reset-test"};
    std::string session;
    std::unique_ptr<backend::Archive> archive;
    std::unique_ptr<backend::Commands> commands;
};

TEST_F(PasswordResetTest, ATokenSetsANewPasswordOnceWithinItsLifetime) {
    std::string token = requestToken();
    ASSERT_EQ(token.size(), 64u);
    EXPECT_EQ(complete(token, "12345").answer, "bad secret");  // too short: the token stays
    EXPECT_EQ(complete(token, "secret2").answer, "ok");
    EXPECT_EQ(complete(token, "secret3").status, 403);  // used up
    signIn();                                           // the reset ended the session
    EXPECT_EQ(logIn("secret1"), 403);
    EXPECT_EQ(logIn("secret2"), 200);

    now += backend::PasswordAttempts::ResetInterval;
    token = requestToken();
    now += backend::Commands::PasswordResetLifetime + 1;
    EXPECT_EQ(complete(token, "secret4").status, 403);  // expired
    EXPECT_EQ(complete("00" + token.substr(2), "secret4").status, 403);
    signIn();  // the session has outlived its lifetime meanwhile
    EXPECT_EQ(logIn("secret2"), 200);
}

TEST_F(PasswordResetTest, TheLimitOnWrongPasswordsEndsWithItsWindow) {
    for (int i = 0; i < backend::PasswordAttempts::PairLimit + 2; ++i) EXPECT_EQ(logIn("wrong-1"), 403);
    EXPECT_EQ(send({"attachaccount", session, kName, b64("secret1"), kDevice}).answer, "too many attempts");
    now += backend::PasswordAttempts::Window;
    EXPECT_EQ(logIn("secret1"), 200);
    // Unknown names count against the address; the account logged in from it stays reachable there.
    for (int i = 0; i < backend::PasswordAttempts::AddressLimit; ++i)
        send({"attachaccount", session, "nobody" + std::to_string(i) + "@example.com", b64("secret1"),
              kDevice});
    EXPECT_EQ(send({"attachaccount", session, "nobody@example.com", b64("secret1"), kDevice}).answer,
              "too many attempts");
    EXPECT_EQ(logIn("secret1"), 200);
    // Reset requests: one per account in its interval (the pending token stays), and the same answer.
    std::string token = requestToken();
    EXPECT_EQ(send({"resetpassword", session, kName}).answer, "true");
    EXPECT_EQ(complete(token, "secret2").answer, "ok");
}

TEST_F(PasswordResetTest, AResetCutsOffEverySessionAndInstallationOfTheAccount) {
    // A second installation logs in with the password, and signs in with the account's id as well.
    constexpr const char* kOther = "2B3C4D5E-0000-4000-8000-00000000BEEF";
    send({"handshake", "validate", kOther});
    const std::string other =
        (*backend::Json::parse(send({"signin", kOther, "Murvel", "1.0", "1"}).answer))[1].GetString();
    auto attached =
        backend::Json::parse(send({"attachaccount", other, kName, b64("secret1"), kOther}).answer);
    ASSERT_TRUE(attached && attached->IsObject());
    const std::string account = (*attached)["deviceUuid"].GetString();
    const std::string byAccount =
        (*backend::Json::parse(send({"signin", account, "Murvel", "1.0", "1"}).answer))[1].GetString();
    backend::Archive::NewRecord nr;
    auto dictionary = backend::Json::parse(R"({"category":"note","date":1600000000,"title":"kept"})");
    nr.dictionary.Swap(*dictionary);
    nr.owner = account;
    archive->addRecord(std::move(nr));

    ASSERT_EQ(complete(requestToken(), "secret2").answer, "ok");
    for (const auto& s : {session, other, byAccount})
        EXPECT_EQ(send({"storage", s}).answer, "Invalid Session");
    EXPECT_EQ(send({"signin", account, "Murvel", "1.0", "1"}).answer, "no such account");
    auto again = backend::Json::parse(send({"signin", kOther, "Murvel", "1.0", "1"}).answer);
    EXPECT_EQ(std::string((*again)[3].GetString()), "");  // no account attached any more
    EXPECT_EQ(
        send({"credentials"}, R"({"uuid":")" + account + R"(","credential_type":-3,"secret":null})").status,
        403);

    // The owner logs in with the new password; the account's records are still its.
    signIn();
    auto renewed =
        backend::Json::parse(send({"attachaccount", session, kName, b64("secret2"), kDevice}).answer);
    ASSERT_TRUE(renewed && renewed->IsObject());
    EXPECT_NE(std::string((*renewed)["deviceUuid"].GetString()), account);
    EXPECT_EQ(send({"querycount", session, R"({"operation":"and","conjuncts":[]})"}).answer, "1");
}

TEST_F(PasswordResetTest, SessionsEndAfterTheirLifetime) {
    EXPECT_EQ(send({"storage", session}).status, 200);
    now += backend::ServiceDefaults::SessionLifetime + 1;
    EXPECT_EQ(send({"storage", session}).answer, "Invalid Session");
    auto signin = backend::Json::parse(send({"signin", kDevice, "Murvel", "1.0", "1"}).answer);
    EXPECT_EQ(send({"storage", std::string((*signin)[1].GetString())}).status, 200);
}

}  // namespace
}  // namespace backendtest
