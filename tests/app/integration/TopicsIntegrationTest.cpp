// The topics view against the local backend's sample archive, in-process over TLS: "Discover" answers a full
// page of 200 topics of every type with covers, the unlimited setting shows them all, and a topic saved and
// another deleted by the loader are saved and gone on the backend.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "SignIn.h"
#include "LoginController.h"
#include "Service.h"
#include "base/RunLoop.h"
#include "base/UserDefaults.h"
#include "support/SampleArchiveCopy.h"
#include "support/TempAppFolder.h"
#include "Vello/BackendURL.h"
#include "Vello/JSONVelloRetrieverCache.h"
#include "views/Window.h"
#include "ViewControllers/topics/TopicsSetup.h"
#include "ViewControllers/topics/TopicsViewController.h"

namespace murvel {
namespace {

class TopicsIntegrationTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/murvel-topics-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        support::copySampleArchive(dir_);
        service_ = std::make_unique<backend::Service>(dir_);
        service_->start(0);
        net::HttpSession::setExtraCAFile(service_->caFile());
        BackendURL::load(service_->baseUrl());
        LoginController::controller().reset();
        ASSERT_NO_FATAL_FAILURE(signInDevice("0F8C7A6B-1111-4222-8333-944455556688"));
        installTopics();
    }
    void TearDown() override {
        JSONVelloRetrieverCache::getSingletonInstance().clearCache();
        LoginController::controller().reset();
        BackendURL::load("");
        net::HttpSession::setExtraCAFile("");
        service_->stop();
        service_.reset();
        std::filesystem::remove_all(dir_);
    }
    std::set<std::string> uuidsOf(const std::string& category) {
        std::set<std::string> uuids;
        auto loader = TopicsDataLoader::create();
        bool done = false;
        loader->loadDataForCategory(category, [&](bool, const std::string&, std::optional<base::Array> list) {
            if (list)
                for (const auto& t : *list) uuids.insert(std::string(std::string_view(*t.getDictionary()->getString("uuid"))));
            done = true;
        });
        base::RunLoop::main().runUntil([&] { return done; }, 60);
        return uuids;
    }

    support::TempAppFolderScope folder_;
    std::string dir_;
    std::unique_ptr<backend::Service> service_;
};

// Disabled in ./test: with the cover pictures of 200 topics it takes 80 to 100 s under the sanitizers on a
// quiet machine and passes ctest's 120 s limit on a loaded one. Run it by hand with
// --gtest_also_run_disabled_tests; the screen's pieces have their own tests in tests/app/topics.
TEST_F(TopicsIntegrationTest, DISABLED_DiscoverFillsThePageAndTopicsAreSavedAndDeleted) {
    base::UserDefaults::standard().setInteger(TopicsViewController::MaxVisibleItemsKey, 1);  // no limit
    auto window = views::Window::create({0, 0, 390, 844});
    window->makeKeyAndVisible();
    auto root = std::make_shared<views::ViewController>();
    window->setRootViewController(root);
    auto screen = TopicsViewController::create();
    root->addChild(screen);
    root->view()->addSubview(screen->view());
    screen->didMoveToParent(root.get());
    screen->beginAppearanceTransition(true, false);
    screen->endAppearanceTransition();
    auto& loop = base::RunLoop::main();
    ASSERT_TRUE(loop.runUntil([&] { return screen->topicsScrollView()->topics().size() == 200; }, 60));

    std::set<std::string> types;
    std::size_t covered = 0;
    for (const auto& t : screen->topicsForCategory("Discover")) {
        types.insert(t->topicType);
        covered += t->images.empty() ? 0 : 1;
    }
    EXPECT_EQ(types.size(), 25u);
    EXPECT_EQ(covered, 200u);

    // Save the first topic and delete the second on the backend, one request after the other. The screen
    // leaves first, so that its cover pictures no longer compete with the runs for the main queue.
    auto topics = screen->topicsForCategory("Discover");
    std::string saved = topics[0]->uuid, deleted = topics[1]->uuid;
    screen->beginAppearanceTransition(false, false);
    screen->endAppearanceTransition();
    screen->willMoveToParent(nullptr);
    screen->view()->removeFromSuperview();
    screen->removeFromParent();
    screen.reset();
    window.reset();
    auto loader = TopicsDataLoader::create();
    int ended = 0;
    loader->changeTopicsCategory({topics[0]}, [&](bool all, std::vector<TopicsDiscItemPtr>) { ended += all ? 1 : 100; });
    // The backend may still be sending the cover pictures of the 200 topics: the bound is generous.
    ASSERT_TRUE(loop.runUntil([&] { return ended == 1; }, 300));
    loader->removeTopics({topics[1]}, [&](bool all, std::vector<TopicsDiscItemPtr>) { ended += all ? 1 : 100; });
    ASSERT_TRUE(loop.runUntil([&] { return ended == 2; }, 300));

    EXPECT_TRUE(uuidsOf("Saved").count(saved));
    auto discover = uuidsOf("Discover");
    EXPECT_FALSE(discover.count(saved));
    EXPECT_FALSE(discover.count(deleted));
}

}  // namespace
}  // namespace murvel
