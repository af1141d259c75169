// A "cid:" picture of a mail is served from the local backend: the protocol asks for the part's
// stored object, which is downloaded over TLS and decrypted with the key of its digest.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>

#include "LocalBackendTest.h"
#include "base/RunLoop.h"
#include "services/CIDURLProtocol.h"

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

class ContentLinksIntegrationTest : public LocalBackendTest {
protected:
    ContentLinksIntegrationTest() : LocalBackendTest(Archive::Empty) {}
};

TEST_F(ContentLinksIntegrationTest, AMailPictureIsServedFromTheLocalBackend) {
    ASSERT_TRUE(launchAndSignIn().has_value());

    // A picture part of one mail of the signed-in installation, stored (encrypted) by the backend as the
    // sample archive stores its parts.
    auto& archive = service().commands().archive();
    backend::Archive::NewRecord mail;
    {
        auto st = archive.db().prepare("SELECT user_id FROM sessions");
        ASSERT_TRUE(st.step());
        mail.owner = st.text(0);
    }
    auto dictionary = backend::Json::parse(R"({"category":"mail","date":1600000000,"title":"Pictures"})");
    mail.dictionary.Swap(*dictionary);
    const std::int64_t dentId = archive.addRecord(std::move(mail));
    const std::string contentId = "img-1@murvel.local";
    const std::string picture = std::string("\xFF\xD8\xFF\xE0", 4) + std::string(3000, 'p') + "\xFF\xD9";
    archive.addSubContent(dentId, contentId, archive.storeContent(picture, "image/jpeg"), "image/jpeg");

    CIDURLProtocol::registerProtocol();
    auto client = std::make_shared<Collect>();
    auto protocol = net::URLProtocol::protocolForRequest(
        {*net::URL::parse("cid:" + contentId),
         net::URL::parse(CIDURLProtocol::baseURLForDent(base::Value(dentId)))},
        client);
    ASSERT_NE(protocol, nullptr);
    protocol->startLoading();
    base::RunLoop::main().runUntil([&] { return client->done.load(); }, 30);

    EXPECT_TRUE(client->failure.empty()) << client->failure;
    EXPECT_EQ(client->mimeType, "image/jpeg");
    EXPECT_EQ(client->bytes, picture);
    EXPECT_FALSE(hasReports());
}

}  // namespace
}  // namespace murvel
