// Record content from the local backend over TLS: a photo fetched by its link and a mail body fetched by its
// digest alone, both decrypted by the content store and then answered from its cache.
#include <gtest/gtest.h>

#if __has_include("Service.h")
#include <condition_variable>
#include <filesystem>
#include <mutex>

#include "gfx/Image.h"
#include "ChangeOf.h"
#include "SignIn.h"
#include "LoginController.h"
#include "model/DentFilter.h"
#include "support/SampleArchiveCopy.h"
#include "Service.h"
#include "Vello/ContentManager.h"
#include "Vello/ErrorReporter.h"
#include "support/TempAppFolder.h"
#include "Vello/BackendURL.h"
#include "Vello/JSONVelloRetriever.h"
#include "model/QueryVelloRetriever.h"
#include "Vello/StringVelloRetriever.h"

namespace murvel {
namespace {

class ContentIntegrationTest : public ::testing::Test {
protected:
    void SetUp() override {
        dataDir = folder.root() / "backend";
        support::copySampleArchive(dataDir);
        service = std::make_unique<backend::Service>(dataDir.string());
        service->start(0);
        net::HttpSession::setExtraCAFile(service->caFile());
        BackendURL::load(service->baseUrl());
        LoginController::controller().reset();
        ErrorReporter::setObserver([this](const ErrorReporter::Report& r) {
            std::lock_guard guard(lock);
            reports.push_back(r.message);
        });
        ASSERT_NO_FATAL_FAILURE(signInDevice("0F8C7A6B-1111-4222-8333-944455556677"));
    }
    void TearDown() override {
        ErrorReporter::setObserver(nullptr);
        LoginController::controller().reset();
        BackendURL::load("");
        net::HttpSession::setExtraCAFile("");
        service->stop();
        EXPECT_TRUE(reports.empty()) << reports.front();
    }

    // The first record of the filter whose "dentContentType" is `type` and that has a digest.
    DentPtr firstRecord(const DentFilterPtr& filter, const std::string& type) {
        auto query = QueryVelloRetriever::withQuery({*filter->urlRepresentation()}, 200, std::nullopt);
        EXPECT_TRUE(changeOf(query, "items", [&] { query->fetch(); }));
        auto items = query->items();
        if (!items) return nullptr;
        for (const auto& r : *items)
            if (r->dentContentType() == type && r->digest()) return r;
        return nullptr;
    }

    std::optional<base::Data> fetch(const std::optional<net::URL>& url, const std::string& digest) {
        std::mutex m;
        std::condition_variable done;
        int calls = 0;
        std::optional<base::Data> result;
        store->requestContentWithEitherURL(url, digest, [&](const std::optional<base::Data>& data) {
            std::lock_guard guard(m);
            ++calls;
            result = data;
            done.notify_all();
        });
        std::unique_lock guard(m);
        EXPECT_TRUE(done.wait_for(guard, std::chrono::seconds(60), [&] { return calls > 0; }));
        return result;
    }

    support::TempAppFolderScope folder;
    std::filesystem::path dataDir;
    std::unique_ptr<backend::Service> service;
    std::shared_ptr<ContentManager> store = ContentManager::make();
    std::mutex lock;
    std::vector<std::string> reports;
};

TEST_F(ContentIntegrationTest, PhotoByLinkAndMailBodyByDigest) {
    auto photo = firstRecord(DentFilter::withCategories({"media"}), "image/jpeg");
    ASSERT_TRUE(photo);
    auto link = StringVelloRetriever::withCommand("gettemporaryurl", {*photo->digest()});
    ASSERT_TRUE(changeOf(link, "response", [&] { link->fetch(); }));
    auto url = net::URL::parse(link->response().value_or(""));
    ASSERT_TRUE(url);
    auto bytes = fetch(url, *photo->digest());
    ASSERT_TRUE(bytes);
    EXPECT_EQ(bytes->toString(), service->archive().plainContent(*photo->digest()));
    EXPECT_TRUE(gfx::Image::decode(*bytes));

    auto mail = firstRecord(DentFilter::withCategories({"message"}), "message/rfc822");
    ASSERT_TRUE(mail);
    auto body = fetch(std::nullopt, *mail->digest());
    ASSERT_TRUE(body);
    EXPECT_EQ(body->toString(), service->archive().plainContent(*mail->digest()));
    EXPECT_NE(body->toString().find("\r\n\r\n"), std::string::npos);  // headers, then the body

    // Both now come from the cache, with the backend gone.
    service->stop();
    EXPECT_EQ(fetch(std::nullopt, *mail->digest()), body);
    EXPECT_EQ(fetch(url, *photo->digest()), bytes);
}

}  // namespace
}  // namespace murvel
#endif
