// The service under concurrent writers, slow clients, text that is not UTF-8 and edits cut off midway.
#include "BackendFixture.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/ssl.h>

#include <barrier>
#include <chrono>
#include <map>
#include <random>
#include <set>
#include <thread>

namespace backendtest {
namespace {

using ReliabilityTest = BackendFixture;

const std::string kAll = R"({"operation":"and","conjuncts":[]})";

// A loopback connection that has sent the first byte of a TLS handshake and nothing more.
int dripConnection(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        if (fd >= 0) ::close(fd);
        return -1;
    }
    const char first = 0x16;  // a handshake record's type
    if (::send(fd, &first, 1, 0) != 1) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// A loopback connection that has sent nothing.
int idleConnection(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) return fd;
    if (fd >= 0) ::close(fd);
    return -1;
}

// TLS connections that finished their handshake and then ask nothing.
class IdleTlsClients {
public:
    explicit IdleTlsClients(int port, int count) : context_(SSL_CTX_new(TLS_client_method())) {
        for (int i = 0; i < count; ++i) {
            int fd = idleConnection(port);
            if (fd < 0) continue;
            SSL* ssl = SSL_new(context_);  // the handshake alone matters here: the peer is not verified
            SSL_set_fd(ssl, fd);
            if (SSL_connect(ssl) == 1) {
                clients_.push_back(ssl);
            } else {
                SSL_free(ssl);
                ::close(fd);
            }
        }
    }
    ~IdleTlsClients() {
        for (SSL* ssl : clients_) {
            int fd = SSL_get_fd(ssl);
            SSL_free(ssl);
            ::close(fd);
        }
        SSL_CTX_free(context_);
    }
    std::size_t size() const { return clients_.size(); }

private:
    SSL_CTX* context_;
    std::vector<SSL*> clients_;
};

std::string newDeviceId(std::mt19937_64& random) {
    char text[40];
    std::uint64_t a = random(), b = random();
    std::snprintf(text, sizeof text, "%08X-%04X-4%03X-8%03X-%012llX", unsigned(a >> 32),
                  unsigned(a >> 16) & 0xFFFF, unsigned(a) & 0xFFF, unsigned(b >> 52) & 0xFFF,
                  static_cast<unsigned long long>(b & 0xFFFFFFFFFFFFull));
    return text;
}

TEST_F(ReliabilityTest, ConcurrentWritersEachGetTheirOwnIds) {
    // Four threads create pinmarks and four post messages; every answered id must be the row the thread
    // wrote.
    constexpr int kThreads = 8, kEach = 20;
    std::vector<std::map<std::int64_t, std::string>> made(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            BackendClient own("https://127.0.0.1:" + std::to_string(service->port()), service->caFile());
            for (int i = 0; i < kEach; ++i) {
                std::string name = "w" + std::to_string(t) + "-" + std::to_string(i);
                Reply r = t % 2 ? own.post(path("messages"), R"({"message_type":")" + name + R"("})")
                                : own.get(path("createpinmark", {name, "tag", "{}"}));
                if (r.status == 200) made[t][std::stoll(r.body)] = name;
            }
        });
    }
    for (auto& th : threads) th.join();

    std::map<std::int64_t, std::string> pinmarks, messages;
    auto pinmarkList = json(call("getpinmarks").body);
    auto messageList = json(call("messages").body);
    for (const auto& p : pinmarkList.GetArray()) pinmarks[p["id"].GetInt64()] = p["name"].GetString();
    for (const auto& m : messageList.GetArray())
        messages[m["message_id"].GetInt64()] = m["message_type"].GetString();
    for (int t = 0; t < kThreads; ++t) {
        ASSERT_EQ(made[t].size(), static_cast<std::size_t>(kEach))
            << "thread " << t << " lost ids to another";
        const auto& table = t % 2 ? messages : pinmarks;
        for (const auto& [id, name] : made[t]) {
            auto it = table.find(id);
            ASSERT_NE(it, table.end()) << name;
            EXPECT_EQ(it->second, name) << "id " << id;
        }
    }
}

TEST_F(ReliabilityTest, TextThatIsNotUtf8IsRefusedAndNothingIsStored) {
    std::int64_t id = addRecord(R"({"category":"note","title":"plain"})");
    struct Case {
        const char* what;
        Reply reply;
    };
    Case cases[] = {
        {"path argument",
         client->get("/Vello/addtagtodent/" + session + "/" + std::to_string(id) + "/tag/%FF")},
        {"overlong form",
         client->get("/Vello/addtagtodent/" + session + "/" + std::to_string(id) + "/tag/%C0%AF")},
        {"message body", client->post(path("messages"), "{\"message_type\":\"a\xff\"}")},
        {"escaped upload", client->post("/Vello/dent/" + session, "%7B%22title%22%3A%22%FF%22%7D",
                                        {"X-Wirp-Version: 3", "Content-Type: application/json"})},
    };
    for (const auto& c : cases) EXPECT_EQ(c.reply.status, 400) << c.what << ": " << c.reply.body;
    EXPECT_EQ(json(call("messages").body).Size(), 0u);
    // Every page still reads as JSON, and the record kept its tags.
    auto page = json(call("query", {kAll, "0", "10"}).body);
    ASSERT_TRUE(page.IsArray());
    EXPECT_EQ(page.Size(), 1u);
    EXPECT_FALSE(service->archive().record(id)->hasToken("tag", "\xff"));

    // The writer refuses to make invalid JSON of what slipped past the checks.
    backend::JsonDocument d;
    d.SetObject();
    d.AddMember("t", backend::Json::string("a\xff", d.GetAllocator()), d.GetAllocator());
    EXPECT_THROW(backend::Json::write(d), std::invalid_argument);
}

TEST_F(ReliabilityTest, AManyRecordEditCutOffMidwayChangesNothing) {
    std::vector<std::int64_t> ids;
    for (int i = 0; i < 6; ++i)
        ids.push_back(addRecord(R"({"category":"note","title":"n)" + std::to_string(i) + "\"}"));
    int writes = 0;
    service->archive().setBeforeRecordWrite([&](std::int64_t) {
        if (++writes == 4) throw std::runtime_error("cut off");
    });
    EXPECT_EQ(call("addtagtodents", {kAll, "-1", "tag", "trip"}).status, 500);
    service->archive().setBeforeRecordWrite(nullptr);

    backend::Archive reopened(dir);  // what the database file holds
    for (auto id : ids) {
        EXPECT_FALSE(service->archive().record(id)->hasToken("tag", "trip")) << id;
        EXPECT_FALSE(reopened.record(id)->hasToken("tag", "trip")) << id;
    }
    // Done whole once nothing interrupts it.
    EXPECT_EQ(call("addtagtodents", {kAll, "-1", "tag", "trip"}).body, "6");
    for (auto id : ids) EXPECT_TRUE(service->archive().record(id)->hasToken("tag", "trip")) << id;
}

// A starved client would wait out a held connection's read time-out (5 s) or header time-out (10 s); the
// bound below stays under those but leaves room for a loaded machine running sanitizers.
constexpr auto kQuickAnswer = std::chrono::seconds(3);

TEST_F(ReliabilityTest, SlowClientsDoNotStarveOthers) {
    std::vector<int> slow;
    for (int i = 0; i < 16; ++i) {
        int fd = dripConnection(service->port());
        ASSERT_GE(fd, 0);
        slow.push_back(fd);
    }
    BackendClient fresh("https://127.0.0.1:" + std::to_string(service->port()), service->caFile());
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(fresh.get(path("storage")).status, 200);
    EXPECT_LT(std::chrono::steady_clock::now() - start, kQuickAnswer);
    for (int fd : slow) ::close(fd);
}

TEST_F(ReliabilityTest, HundredsOfIdleOrDrippingConnectionsDoNotDelayANormalClient) {
    const int port = service->port();
    // 64 TLS clients that ask nothing after their handshake, and 236 plain ones that are idle or drip.
    IdleTlsClients tls(port, 64);
    ASSERT_EQ(tls.size(), 64u);
    std::vector<int> plain(236, -1);
    auto connectPlain = [&] {
        for (std::size_t i = 0; i < plain.size(); ++i)
            plain[i] = i % 2 ? dripConnection(port) : idleConnection(port);
        return std::count(plain.begin(), plain.end(), -1) == 0;
    };
    ASSERT_TRUE(connectPlain());
    auto normalClientIsAnsweredQuickly = [&] {
        BackendClient fresh("https://127.0.0.1:" + std::to_string(port), service->caFile());
        auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(fresh.get(path("storage")).status, 200);
        EXPECT_LT(std::chrono::steady_clock::now() - start, kQuickAnswer);
    };
    normalClientIsAnsweredQuickly();
    // The plain ones hang up and come back at once, again and again: the service stays up and quick.
    for (int round = 0; round < 3; ++round) {
        for (int& fd : plain) ::close(fd);
        ASSERT_TRUE(connectPlain()) << round;
    }
    normalClientIsAnsweredQuickly();
    EXPECT_EQ(client->get(path("storage")).status, 200);  // a kept-alive client too
    for (int fd : plain) ::close(fd);
}

TEST_F(ReliabilityTest, SixteenNewInstallationsSignInAtOnce) {
    // Each sign-in of a new installation reads, attaches the sample account and writes a session; no read
    // may still hold its snapshot when the write comes ("database is locked").
    service->commands().setAttachSampleAccount(true);
    constexpr int kThreads = 16, kRounds = 6;
    std::barrier together(kThreads);
    std::vector<std::vector<std::string>> failures(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            std::mt19937_64 random(static_cast<std::uint64_t>(t) * 7919 + 1);
            BackendClient own("https://127.0.0.1:" + std::to_string(service->port()), service->caFile());
            for (int round = 0; round < kRounds; ++round) {
                std::string id = newDeviceId(random);
                Reply handshake = own.get("/Vello/handshake/validate/" + id);
                together.arrive_and_wait();
                Reply signin = own.get("/Vello/signin/" + id + "/Murvel/1.0/1");
                if (handshake.status != 200) failures[t].push_back("handshake " + handshake.body);
                if (signin.status != 200)
                    failures[t].push_back("signin " + std::to_string(signin.status) + " " + signin.body);
            }
        });
    }
    for (auto& th : threads) th.join();
    for (int t = 0; t < kThreads; ++t) EXPECT_TRUE(failures[t].empty()) << t << ": " << failures[t].front();
}

TEST_F(ReliabilityTest, TextThatCouldNotBeWrittenBackIsRefused) {
    // Each body is valid JSON over valid UTF-8 bytes, yet stands for what no answer could carry.
    auto credentials = [&](const std::string& fields) {
        return client->post("/Vello/credentials", R"({"uuid":")" + device + R"(",)" + fields + "}");
    };
    struct Case {
        const char* what;
        Reply reply;
    };
    const Case cases[] = {
        {"escaped apple id", credentials(R"("credential_type":5,"apple_id":"%FF","password":"p")")},
        {"escaped mail address",
         credentials(
             R"("credential_type":4,"mail_address":"a%C0%AF","host":"h","store":"imaps","password":"p")")},
        {"lone surrogate", credentials(R"("credential_type":3,"account_name":"\udc80","access_token":"t")")},
        {"lone surrogate key", client->post(path("messages"), R"({"message_type":"a","\udfff":1})")},
        {"overflowing exponent", client->post(path("messages"), R"({"message_type":"a","n":1e400})")},
        {"overflowing digits",
         client->post(path("messages"), R"({"message_type":"a","n":)" + std::string(400, '9') + "}")},
        {"overflowing fraction",
         client->post(path("messages"), R"({"message_type":"a","n":-17976931348623159.0e292})")},
    };
    for (const auto& c : cases) EXPECT_EQ(c.reply.status, 400) << c.what << ": " << c.reply.body;
    // Nothing of them was kept: every list still reads as JSON.
    for (const char* command : {"getproviders", "messages"}) {
        Reply r = call(command);
        EXPECT_EQ(r.status, 200) << command;
        EXPECT_TRUE(backend::Json::parse(r.body)) << command << ": " << r.body;
    }
    EXPECT_EQ(json(call("messages").body).Size(), 0u);
    // A proper surrogate pair is text.
    EXPECT_TRUE(backend::Json::parse(R"(["\ud83d\ude00"])"));
    EXPECT_FALSE(backend::Json::parse(R"([1e400])"));
}

class DeadlineTest : public BackendFixture {
protected:
    DeadlineTest() {
        limits.headerTimeout = std::chrono::milliseconds(200);
        limits.readTimeout = std::chrono::seconds(30);
    }
};

TEST_F(DeadlineTest, AConnectionThatDoesNotFinishItsRequestIsClosed) {
    int fd = dripConnection(service->port());
    ASSERT_GE(fd, 0);
    timeval limit{10, 0};  // a safety net only: the service closes long before
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    auto start = std::chrono::steady_clock::now();
    char byte;
    EXPECT_LE(::recv(fd, &byte, 1, 0), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    ::close(fd);
    // The worker is free again for a client that speaks.
    EXPECT_EQ(call("storage").status, 200);
}

class KeptAliveTest : public BackendFixture {
protected:
    KeptAliveTest() {
        limits.keepAliveTimeout = std::chrono::seconds(60);
        limits.headerTimeout = std::chrono::seconds(60);
    }
};

// The client keeps its connection open after an answer, as the application does; stopping the service ends
// it rather than waiting out the keep-alive time.
TEST_F(KeptAliveTest, StopDoesNotWaitForAClientsKeptAliveConnection) {
    ASSERT_EQ(call("storage").status, 200);  // the client's connection now waits for its next request
    auto start = std::chrono::steady_clock::now();
    service->stop();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
}

}  // namespace
}  // namespace backendtest
