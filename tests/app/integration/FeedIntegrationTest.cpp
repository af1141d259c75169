// The feed of the local backend's sample archive, in-process over TLS: the first page renders (written to
// /tmp/feed/ for a look), and scrolling down loads the second page.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "ChangeOf.h"
#include "LoginController.h"
#include "SampleArchive.h"
#include "support/TempAppFolder.h"
#include "Service.h"
#include "base/RunLoop.h"
#include "gfx/Image.h"
#include "Vello/BackendURL.h"
#include "Vello/JSONVelloRetriever.h"
#include "Vello/StringVelloRetriever.h"
#include "views/Renderer.h"
#include "ViewControllers/feed/AnimatedFeedLoadingView.h"
#include "ViewControllers/feed/FeedRegularCell.h"
#include "ViewControllers/feed/FeedV2ViewController.h"

namespace murvel {
namespace {

class FeedIntegrationTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/murvel-feed-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        service_ = std::make_unique<backend::Service>(dir_);
        backend::SampleArchive::fill(service_->commands());
        service_->start(0);
        net::HttpSession::setExtraCAFile(service_->caFile());
        BackendURL::load(service_->baseUrl());
        LoginController::controller().reset();
        const std::string device = "0F8C7A6B-1111-4222-8333-944455556666";
        for (const char* step : {"validate", "acknowledge"}) {
            auto handshake = StringVelloRetriever::withQuery({"handshake", step, device});
            ASSERT_TRUE(changeOf(handshake, "response", [&] { handshake->fetch(); }));
        }
        auto signin = JSONVelloRetriever::withQuery({"signin", device, "Murvel", "1.0", "1"});
        ASSERT_TRUE(changeOf(signin, "response", [&] { signin->fetch(); }));
        auto answer = signin->response();
        ASSERT_TRUE(answer && answer->isArray() && answer->array().size() >= 2);
        LoginController::controller().setSessionId(answer->array()[1].stringValue());
    }
    void TearDown() override {
        LoginController::controller().reset();
        BackendURL::load("");
        net::HttpSession::setExtraCAFile("");
        service_->stop();
        service_.reset();
        std::filesystem::remove_all(dir_);
    }
    static void save(const views::View& view, const std::string& name) {
        std::filesystem::create_directories("/tmp/feed");
        auto picture = views::Renderer::snapshot(view, 3, true);
        ASSERT_TRUE(picture);
        auto png = picture->pngData();
        ASSERT_TRUE(png);
        std::ofstream("/tmp/feed/" + name, std::ios::binary).write(reinterpret_cast<const char*>(png->data()),
                                                                    static_cast<std::streamsize>(png->size()));
    }

    support::TempAppFolderScope folder_;
    std::string dir_;
    std::unique_ptr<backend::Service> service_;
};

TEST_F(FeedIntegrationTest, SampleArchiveFeedRendersAndPages) {
    auto feed = FeedV2ViewController::create();
    feed->loadViewIfNeeded();
    feed->view()->setFrame({0, 0, 390, 844});
    feed->setContentInset({0, 0, 0, 0});
    feed->updateWithFilter(nullptr, false);
    auto& loop = base::RunLoop::main();
    auto source = feed->dataSource();
    ASSERT_TRUE(loop.runUntil([&] { return source->dataItems() != nullptr; }, 60));
    EXPECT_EQ(source->recordsConsumed(), 40u);
    EXPECT_GT(source->dataItems()->size(), 10u);
    EXPECT_GT(source->sessionData().size(), 0u);
    feed->view()->layoutIfNeeded();
    loop.runUntil([&] { return feed->loadingView()->isHidden(); }, 5);
    loop.runUntil([] { return false; }, 1.5);  // the thumbnails arrive
    feed->view()->layoutIfNeeded();
    auto cells = feed->collectionView()->visibleCells();
    EXPECT_GT(cells.size(), 2u);
    save(*feed->view(), "feed-simple.png");

    // Scrolling down reaches the threshold and asks for the next page.
    auto& collection = *feed->collectionView();
    const auto before = source->recordsConsumed();
    for (int step = 0; step < 200 && source->recordsConsumed() == before; ++step) {
        auto offset = collection.contentOffset();
        collection.setContentOffset({0, std::min(offset.y + 400, std::max(0.0, collection.contentSize().height - 844))});
        collection.layoutIfNeeded();
        loop.runUntil([&] { return !source->prefetchInProgress(); }, 30);
    }
    EXPECT_EQ(source->recordsConsumed(), before + 40);
    loop.runUntil([] { return false; }, 1.5);
    feed->view()->layoutIfNeeded();
    save(*feed->view(), "feed-scrolled.png");

    for (int mode : {1, 2, 3}) {
        feed->subMenuItemSelected(mode);
        collection.setContentOffset({0, 0});
        loop.runUntil([] { return false; }, 0.4);
        feed->view()->layoutIfNeeded();
        save(*feed->view(), "feed-mode" + std::to_string(mode) + ".png");
    }
    FeedV2ViewController::setProcessFlowType(0);
}

}  // namespace
}  // namespace murvel
