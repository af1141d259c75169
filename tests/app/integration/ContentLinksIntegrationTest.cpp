// A "cid:" picture of a sample mail is served from the local backend: the protocol asks for the part's
// stored object, which is downloaded over TLS and decrypted with the key of its digest.
#include <gtest/gtest.h>

#if __has_include("Service.h")
#include <atomic>
#include <filesystem>
#include <memory>

#include "base/NotificationCenter.h"
#include "base/RunLoop.h"
#include "ContentCipher.h"
#include "LoginController.h"
#include "net/HttpSession.h"
#include "SampleArchive.h"
#include "Service.h"
#include "services/CIDURLProtocol.h"
#include "services/ErrorReporter.h"
#include "support/TempAppFolder.h"
#include "Vello/BackendURL.h"

namespace murvel {
namespace {

struct Collect : net::URLProtocol::Client {
    std::atomic<bool> done{false};
    std::string mimeType, bytes, failure;
    void didReceiveResponse(const net::URLProtocol::LoadResponse& r) override { mimeType = r.mimeType; }
    void didLoadData(const base::Data& d) override { bytes += d.toString(); }
    void didFinishLoading() override { done = true; }
    void didFailWithError(const base::Error& e) override {
        failure = e.domain;
        done = true;
    }
};

TEST(ContentLinksIntegrationTest, AMailPictureIsServedFromTheLocalBackend) {
    support::TempAppFolderScope folder;
    base::RunLoop::main().attachToCurrentThread();
    auto dataDir = folder.root() / "backend";
    std::filesystem::create_directories(dataDir);
    backend::Service service(dataDir.string());
    backend::SampleArchive::fill(service.commands());
    service.start(0);
    net::HttpSession::setExtraCAFile(service.caFile());
    BackendURL::load(service.baseUrl());
    std::vector<std::string> reports;
    ErrorReporter::setObserver([&](const ErrorReporter::Report& r) { reports.push_back(r.message); });

    // The picture the archive holds for one mail.
    auto row = service.commands().archive().db().prepare(
        "SELECT dent_id, content_id FROM subcontent WHERE content_type = 'image/jpeg' ORDER BY dent_id LIMIT 1");
    ASSERT_TRUE(row.step());
    std::int64_t dentId = row.integer(0);
    std::string contentId = row.text(1);

    auto& login = LoginController::controller();
    login.reset();
    std::atomic<int> notes{0};
    auto token = base::NotificationCenter::defaultCenter().addObserver(
        "UpdatedSession", nullptr, [&](const base::Notification&) { ++notes; });
    login.launch();
    base::NotificationCenter::defaultCenter().post(LoginController::ApplicationDidBecomeActive);
    base::RunLoop::main().runUntil([&] { return (notes > 0 && login.sessionId()) || !reports.empty(); }, 30);
    ASSERT_TRUE(login.sessionId().has_value());

    // Until the content store is wired in, the test fetches and decrypts the object itself.
    auto session = net::HttpSession::make("test.content");
    CIDURLProtocol::setContentFetcher([session](const net::URL& url, const std::string& digest,
                                                CIDURLProtocol::ContentCompletion completion) {
        session->get(url, {}, [digest, completion](net::Result result) {
            std::optional<base::Data> plain;
            if (result.response && result.response->status == 200)
                if (auto text = backend::ContentCipher::decrypt(result.response->body.view(), digest)) plain = base::Data(*text);
            completion(plain);
        });
    });
    CIDURLProtocol::registerProtocol();
    auto client = std::make_shared<Collect>();
    auto protocol = net::URLProtocol::protocolForRequest(
        {*net::URL::parse("cid:" + contentId), net::URL::parse(CIDURLProtocol::baseURLForDent(base::Value(dentId)))},
        client);
    ASSERT_NE(protocol, nullptr);
    protocol->startLoading();
    base::RunLoop::main().runUntil([&] { return client->done.load(); }, 30);

    EXPECT_TRUE(client->failure.empty()) << client->failure;
    EXPECT_EQ(client->mimeType, "image/jpeg");
    ASSERT_GT(client->bytes.size(), 2u);
    EXPECT_EQ(client->bytes.substr(0, 2), "\xFF\xD8");  // a JPEG picture
    EXPECT_TRUE(reports.empty());

    CIDURLProtocol::setContentFetcher(nullptr);
    ErrorReporter::setObserver(nullptr);
    login.reset();
    BackendURL::load("");
    net::HttpSession::setExtraCAFile("");
    service.stop();
}

}  // namespace
}  // namespace murvel
#endif
