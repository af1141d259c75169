// The topics data against the local backend's sample archive, in-process over TLS: "Discover" and "Saved"
// answer, and the save and delete runs change the archive.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "LocalBackendTest.h"
#include "LoginController.h"
#include "Service.h"
#include "Vello/BackendURL.h"
#include "Vello/JSONVelloRetrieverCache.h"
#include "ViewControllers/topics/TopicsDataLoader.h"
#include "ViewControllers/topics/TopicsSetup.h"
#include "base/RunLoop.h"
#include "support/SampleArchiveCopy.h"
#include "support/TempAppFolder.h"

namespace murvel {
namespace {

class TopicsIntegrationTest : public LocalBackendTest {
protected:
    TopicsIntegrationTest() : LocalBackendTest(Archive::Sample, "0F8C7A6B-1111-4222-8333-944455556688") {}
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(LocalBackendTest::SetUp());
        installTopics();
    }
    void TearDown() override {
        JSONVelloRetrieverCache::getSingletonInstance().clearCache();
        LocalBackendTest::TearDown();
    }
    // The answer of "gettopics" for a category.
    base::Array topicsOf(const std::string& category) {
        base::Array topics;
        auto loader = TopicsDataLoader::create();
        bool done = false;
        loader->loadDataForCategory(category,
                                    [&](bool success, const std::string&, std::optional<base::Array> list) {
                                        EXPECT_TRUE(success && list) << category;
                                        if (list) topics = std::move(*list);
                                        done = true;
                                    });
        EXPECT_TRUE(base::RunLoop::main().runUntil([&] { return done; }, 30)) << "no answer for " << category;
        return topics;
    }
    static std::string text(const base::Value& topic, const char* key) {
        const auto* value = topic.getDictionary() ? topic.getDictionary()->getString(key) : nullptr;
        return value ? std::string(std::string_view(*value)) : std::string();
    }
    static std::set<std::string> uuidsOf(const base::Array& topics) {
        std::set<std::string> uuids;
        for (const auto& t : topics) uuids.insert(text(t, "uuid"));
        return uuids;
    }
    // One topic as the topics view decodes it. Each decoded topic asks for its sources' icons, so only the
    // topics the runs need are decoded: the icons of 200 topics at once would hold up the runs' requests.
    static TopicsDiscItemPtr decoded(const base::Value& topic) {
        auto item = TopicsDiscItem::initWithZoom(0.5);
        EXPECT_TRUE(topic.getDictionary() && item->decodeData(*topic.getDictionary()));
        return item;
    }
};

// The loader against the backend: both categories answer, and a topic saved and another deleted by the
// sequential runs are saved and gone on the backend. Covers are not loaded: the discs and their pictures have
// their own tests in tests/app/topics.
TEST_F(TopicsIntegrationTest, CategoriesLoadAndTopicsAreSavedAndDeleted) {
    auto discover = topicsOf("Discover");
    auto saved = topicsOf("Saved");
    ASSERT_EQ(discover.size(), 200u);
    ASSERT_FALSE(saved.empty());
    std::set<std::string> types;
    for (const auto& t : discover) types.insert(text(t, "topicType"));
    EXPECT_EQ(types.size(), 25u);

    // Save one topic of "Discover", then delete another and one of "Saved", one request after the other.
    auto kept = decoded(discover[0]), dropped = decoded(discover[1]), unsaved = decoded(saved[0]);
    EXPECT_EQ(kept->categoryNames(), std::vector<std::string>{"Discover"});
    EXPECT_EQ(unsaved->categoryNames(), std::vector<std::string>{"Saved"});
    auto loader = TopicsDataLoader::create();
    std::optional<std::pair<bool, std::vector<TopicsDiscItemPtr>>> ended;
    auto done = [&](bool all, std::vector<TopicsDiscItemPtr> processed) {
        ended = {all, std::move(processed)};
    };
    loader->changeTopicsCategory({kept}, done);
    ASSERT_TRUE(base::RunLoop::main().runUntil([&] { return ended.has_value(); }, 30));
    EXPECT_TRUE(ended->first);
    EXPECT_EQ(ended->second, std::vector<TopicsDiscItemPtr>{kept});
    ended.reset();
    loader->removeTopics({dropped, unsaved}, done);
    ASSERT_TRUE(base::RunLoop::main().runUntil([&] { return ended.has_value(); }, 30));
    EXPECT_TRUE(ended->first);
    EXPECT_EQ(ended->second, (std::vector<TopicsDiscItemPtr>{dropped, unsaved}));

    auto discoverAfter = uuidsOf(topicsOf("Discover"));
    auto savedAfter = uuidsOf(topicsOf("Saved"));
    EXPECT_FALSE(discoverAfter.count(kept->uuid));
    EXPECT_FALSE(discoverAfter.count(dropped->uuid));
    EXPECT_TRUE(discoverAfter.count(text(discover[2], "uuid")));
    EXPECT_TRUE(savedAfter.count(kept->uuid));
    EXPECT_FALSE(savedAfter.count(unsaved->uuid));
    EXPECT_EQ(savedAfter.size(), saved.size());
}

}  // namespace
}  // namespace murvel
