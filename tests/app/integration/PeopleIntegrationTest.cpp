// The people view on the local backend's sample archive, in-process over TLS, headless: the view in each of
// its orders (pages and sections, the person index with its placeholders filled), then a merge of two
// people who share a name through the merge screen and "mergecontacts", after which the view lists one of
// them.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "LocalBackendTest.h"
#include "Service.h"
#include "Vello/BackendURL.h"
#include "Vello/JSONVelloRetrieverCache.h"
#include "ViewControllers/people/MergeContactViewController.h"
#include "ViewControllers/people/PeopleSetup.h"
#include "ViewControllers/people/PeopleViewController.h"
#include "base/RunLoop.h"
#include "support/SampleArchiveCopy.h"
#include "support/TempAppFolder.h"
#include "ui/AlphaScrubView.h"
#include "views/Storyboard.h"
#include "views/Window.h"

namespace murvel {
namespace {

class PeopleIntegrationTest : public LocalBackendTest {
protected:
    PeopleIntegrationTest() : LocalBackendTest(Archive::Sample, "0F8C7A6B-1111-4222-8333-944455556688") {}
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(LocalBackendTest::SetUp());
        views::Storyboard::clearRegistry();
        installPeople();
    }
    void TearDown() override {
        views::Storyboard::clearRegistry();
        JSONVelloRetrieverCache::getSingletonInstance().clearCache();
        LocalBackendTest::TearDown();
    }
};

TEST_F(PeopleIntegrationTest, EveryOrderOfTheSampleArchiveAndAMergeOfTwoNamesakes) {
    auto& loop = base::RunLoop::main();
    auto window = std::make_shared<views::Window>(gfx::Rect{0, 0, 390, 844});
    auto people = std::dynamic_pointer_cast<PeopleViewController>(
        views::Storyboard(PeopleViewController::StoryboardName).instantiateInitial());
    ASSERT_TRUE(people);
    window->setRootViewController(people);
    window->makeKeyAndVisible();
    auto loaded = [&] {
        return !people->prefetchInProgress() && !people->peopleIndexRetriever() &&
               people->data().sectionCount() > 0;
    };

    // "Most common": a first page of 64 in count bands, the most frequent first.
    ASSERT_TRUE(loop.runUntil(loaded, 60));
    EXPECT_EQ(people->data().sumOfElements() % 64,
              0);  // the first page (and the next, when its cells showed)
    EXPECT_GE(people->data().sectionCount(), 2);
    auto count = [](const std::shared_ptr<PeopleCellData>& p) {
        return p->data()->get("count").doubleValue();
    };
    EXPECT_GE(count(people->data().dataForIndexPath({0, 0})),
              count(people->data().dataForIndexPath({people->data().sectionCount() - 1, 0})));

    // "Latest": sections per time span, the most recent first.
    people->subMenuItemSelected(1);
    ASSERT_TRUE(loop.runUntil(loaded, 60));
    // The sample archive reaches the day it was made for: the latest people lie in the last days.
    auto latest = people->data().headerPartition(0).value_or("");
    EXPECT_TRUE(latest == "This week" || latest == "This month" || latest == "This year") << latest;

    // "All": the whole index as placeholders, a few hundred people, the first page filled.
    people->subMenuItemSelected(2);
    ASSERT_TRUE(loop.runUntil(
        [&] {
            return loaded() && !people->data().dataForIndexPath({0, 0})->isPlaceholder();
        },
        60));
    EXPECT_GT(people->data().sumOfElements(), 250);
    EXPECT_GE(people->alphaScrubView()->letters().size(), 20u);
    EXPECT_EQ(people->data().headerPartition(0).value_or(""), "A");

    // Two people with one name among the first page ("Anna Berg" twice): merged into the first with the
    // second's picture.
    std::map<std::string, std::vector<std::shared_ptr<PeopleCellData>>> byName;
    for (const auto& section : *people->data().data())
        for (const auto& item : section)
            if (!item->isPlaceholder()) byName[item->fullName().value_or("")].push_back(item);
    std::vector<std::shared_ptr<PeopleCellData>> pair;
    for (const auto& [name, items] : byName)
        if (items.size() == 2) pair = items;
    ASSERT_EQ(pair.size(), 2u);
    const auto before = people->data().sumOfElements();
    people->multiSelectActivation(true);
    for (const auto& item : pair) people->peopleSelection()->togglePerson(item);
    people->multiSelectMergeButtonPressed();
    auto screen = std::dynamic_pointer_cast<MergeContactViewController>(people->presentedViewController());
    ASSERT_TRUE(screen);
    loop.runUntil([] { return false; }, 0.5);
    screen->selectForName(screen->persons()[0]);
    screen->selectForPicture(screen->persons()[1]);
    screen->mergeButtonPressed();
    ASSERT_TRUE(loop.runUntil([&] { return !people->presentedViewController() && loaded(); }, 60));
    EXPECT_FALSE(people->selecting());
    EXPECT_EQ(people->data().sumOfElements(), before - 1);
}

}  // namespace
}  // namespace murvel
