// A "cid:" picture of a mail is served from the local backend: the protocol asks for the part's
// stored object, which is downloaded over TLS and decrypted with the key of its digest.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>

#include "base/NotificationCenter.h"
#include "base/RunLoop.h"
#include "LoginController.h"
#include "net/HttpSession.h"
#include "Service.h"
#include "services/CIDURLProtocol.h"
#include "Vello/ErrorReporter.h"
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
    service.start(0);
    net::HttpSession::setExtraCAFile(service.caFile());
    BackendURL::load(service.baseUrl());
    std::vector<std::string> reports;
    ErrorReporter::setObserver([&](const ErrorReporter::Report& r) { reports.push_back(r.message); });

    // A picture part of one mail, stored (encrypted) by the backend as the sample archive stores its parts.
    const std::int64_t dentId = 4242;
    const std::string contentId = "img-1@murvel.local";
    const std::string picture = std::string("\xFF\xD8\xFF\xE0", 4) + std::string(3000, 'p') + "\xFF\xD9";
    auto& archive = service.commands().archive();
    archive.addSubContent(dentId, contentId, archive.storeContent(picture, "image/jpeg"), "image/jpeg");

    auto& login = LoginController::controller();
    login.reset();
    std::atomic<int> notes{0};
    std::vector<base::ObserverToken> tokens;
    for (const char* name : {"UpdatedSession", "UpdatedCredentials"})
        tokens.push_back(base::NotificationCenter::defaultCenter().addObserver(
            name, nullptr, [&](const base::Notification&) { ++notes; }));
    login.launch();
    base::NotificationCenter::defaultCenter().post(LoginController::ApplicationDidBecomeActive);
    base::RunLoop::main().runUntil([&] { return (notes > 0 && login.sessionId()) || !reports.empty(); }, 30);
    ASSERT_TRUE(login.sessionId().has_value());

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
    EXPECT_EQ(client->bytes, picture);
    EXPECT_TRUE(reports.empty());

    ErrorReporter::setObserver(nullptr);
    login.reset();
    BackendURL::load("");
    net::HttpSession::setExtraCAFile("");
    service.stop();
}

}  // namespace
}  // namespace murvel
