// The object-storage image view: the decrypted picture for the digest it wants, answers for a digest it no
// longer wants dropped, no fetch without an https URL or a digest, and a failed fetch clearing the picture.
#include <gtest/gtest.h>

#include <memory>

#include "../Vello/VelloFixture.h"
#include "../services/ContentSealing.h"
#include "Vello/ContentManager.h"
#include "base/Crypto.h"
#include "gfx/Image.h"
#include "support/TempAppFolder.h"
#include "ui/ObjectStorageImageView.h"

namespace murvel {
namespace {

using contenttest::digestOf;
using contenttest::sealed;
using support::FakeTransport;

// A 1x1 PNG.
const char* kSmallPng =
    "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==";

std::string pngOfWidth(int width) {
    const auto bytes = gfx::Image::create(width, 1)->pngData();
    return std::string(bytes->begin(), bytes->end());
}

class ObjectStorageImageViewTest : public VelloFixture {
protected:
    void SetUp() override {
        VelloFixture::SetUp();
        view->setContentManager(store);
    }
    // Serves the object at https://store.example/<name>, sealed with `digest`.
    void serve(const std::string& name, const std::string& plain, const std::string& digest) {
        fake->respond("GET", "/" + name, 200, sealed(plain, digest), {}, true);
    }
    double shownWidth() const { return view->image() ? view->image()->size().width : 0; }

    support::TempAppFolderScope folder;
    std::shared_ptr<ContentManager> store = ContentManager::make();
    std::shared_ptr<ObjectStorageImageView> view = std::make_shared<ObjectStorageImageView>();
};

TEST_F(ObjectStorageImageViewTest, ShowsTheDecryptedPictureOnTheMainQueue) {
    const std::string digest = digestOf(1);
    serve("icon", base::Crypto::base64DecodeLenient(kSmallPng)->toString(), digest);
    view->setImageUrl("https://store.example/icon", digest);
    EXPECT_EQ(view->digest(), digest);
    EXPECT_FALSE(view->image());
    runUntilIdle();
    ASSERT_TRUE(view->image());
    EXPECT_EQ(view->image()->size(), (gfx::Size{1, 1}));

    // Bytes that are no picture show none.
    const std::string junk = digestOf(2);
    serve("junk", "not a picture", junk);
    view->setImageUrl("https://store.example/junk", junk);
    runUntilIdle();
    EXPECT_FALSE(view->image());
}

TEST_F(ObjectStorageImageViewTest, AnAnswerForAnotherDigestIsDropped) {
    const std::string a = digestOf(10), b = digestOf(20);
    serve("a", pngOfWidth(3), a);
    serve("b", pngOfWidth(5), b);
    // B is in the store already, so its answer comes first; A's download is held back and arrives last.
    store->requestContentWithURL(*net::URL::parse("https://store.example/b"), b, nullptr);
    runUntilIdle();
    fake->setDelivery(FakeTransport::Delivery::Manual);
    view->setImageUrl("https://store.example/a", a);
    view->setImageUrl("https://store.example/b", b);
    runUntilIdle();
    EXPECT_EQ(shownWidth(), 5);
    ASSERT_EQ(fake->deliverAll(), 1u);
    runUntilIdle();
    EXPECT_EQ(shownWidth(), 5);
    EXPECT_EQ(view->digest(), b);

    // Changing the wanted digest directly also drops an answer on the way.
    view->setImageUrl("https://store.example/b", b);
    view->setDigest(a);
    runUntilIdle();
    EXPECT_EQ(shownWidth(), 5);
}

TEST_F(ObjectStorageImageViewTest, NoUrlOrDigestClearsAtOnceAndAFailedFetchClears) {
    const std::string digest = digestOf(30);
    serve("p", pngOfWidth(4), digest);
    view->setImageUrl("https://store.example/p", digest);
    runUntilIdle();
    ASSERT_EQ(shownWidth(), 4);
    const auto sentBefore = fake->requestCount();

    for (auto [url, wanted] :
         {std::pair<std::optional<std::string>, std::optional<std::string>>{std::nullopt, digest},
          {"https://store.example/p", std::nullopt},
          {"", digest},
          {"http://store.example/p", digestOf(50)}}) {
        view->setImage(gfx::Image::create(4, 1));
        view->setImageUrl(url, wanted);
        EXPECT_FALSE(view->image());  // at once
        EXPECT_EQ(view->digest(), wanted);
    }
    runUntilIdle();
    EXPECT_EQ(fake->requestCount(), sentBefore);

    // A download that fails, and a digest that is no digest: both clear the picture.
    const std::string missing = digestOf(40);
    fake->respond("GET", "/missing", 404);
    for (auto [url, wanted] : {std::pair<std::string, std::string>{"https://store.example/missing", missing},
                               {"https://store.example/p", "../../etc/passwd"}}) {
        SCOPED_TRACE(url);
        view->setImageUrl("https://store.example/p", digest);
        runUntilIdle();
        ASSERT_EQ(shownWidth(), 4);
        view->setImageUrl(url, wanted);
        runUntilIdle();
        EXPECT_FALSE(view->image());
    }
}

}  // namespace
}  // namespace murvel
