// First-use hints: the due rules on the manual clock, each hint at most once, and the stored done-state.
#include <filesystem>

#include "ShellFixture.h"
#include "base/UserDefaults.h"
#include "shell/ApplicationHints.h"
#include "support/TempAppFolder.h"
#include "support/TestPictures.h"
#include "views/Renderer.h"

namespace murvel::test {
namespace {

using Names = std::vector<std::string>;

class ApplicationHintsTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        fresh();
    }
    void TearDown() override {
        hints().resetForTesting();
        ShellTest::TearDown();
    }
    // The engine as a new process finds it, with the defaults of this installation.
    void fresh() {
        hints().resetForTesting();
        hints().hintShownObserver = [this](const std::string& name) { shown.push_back(name); };
        hints().setContainer({[](const std::string&, const views::View&) {
                                  return gfx::Rect{10, 100, 200, 30};
                              },
                              [this] { return rangeAlpha; }});
        hints().setParentView(host);
    }
    static ApplicationHints& hints() { return ApplicationHints::getSingletonInstance(); }
    Names take() { return std::exchange(shown, {}); }
    void enter(const char* name) { hints().enteredView(nullptr, name); }

    support::TempAppFolderScope folder;
    std::shared_ptr<views::View> host = views::View::create({0, 0, 390, 844});
    Names shown;
    double rangeAlpha = 1;
};

TEST_F(ApplicationHintsTest, LongPressHintWaitsThreeMinutesAfterTheFirstShortPressAndOnlyInQualifyingViews) {
    // A fresh installation: no short press yet, so the first qualifying entry shows it at once.
    enter("Topics");
    EXPECT_EQ(take(), Names{"RangeButtonHint"});  // Topics never shows the long-press hint
    enter("Feed");
    EXPECT_EQ(take(), Names{"LongPressHint"});
    enter("Feed");
    EXPECT_EQ(take(), Names{"CategoryButtonHint"});
    enter("Feed");
    EXPECT_TRUE(take().empty());

    hints().restartAllHints();
    rangeAlpha = 0.5;  // hidden filter buttons: neither button hint
    hints().didShortPressInViewWithName("Feed");
    advance(179);
    enter("Places");
    EXPECT_TRUE(take().empty());
    advance(1);
    enter("Places");
    EXPECT_EQ(take(), Names{"LongPressHint"});

    // A long press before the time makes it unnecessary.
    hints().restartAllHints();
    hints().didLongPressInViewWithName("Feed");
    enter("Feed");
    EXPECT_TRUE(take().empty());
}

TEST_F(ApplicationHintsTest, PinchZoomFromTheSecondTimelineEntryUnlessTheLongPressHintTakesThatEntry) {
    hints().didShortPressInViewWithName("Timeline");
    rangeAlpha = 0;
    enter("Timeline");
    EXPECT_TRUE(take().empty());
    enter("Timeline");
    EXPECT_EQ(take(), Names{"PinchZoomHint"});

    hints().restartAllHints();
    advance(180);
    enter("Timeline");
    EXPECT_EQ(take(), Names{"LongPressHint"});  // the counter keeps its count across the restart
    enter("Timeline");
    EXPECT_EQ(take(), Names{"PinchZoomHint"});
}

TEST_F(ApplicationHintsTest, RangeButtonPressedBothWaysNeverShowsItsHint) {
    hints().didLongPressInViewWithName("Feed");
    hints().didShortPressRangeButton();
    hints().didLongPressRangeButton();
    enter("Feed");
    EXPECT_EQ(take(), Names{"CategoryButtonHint"});
    EXPECT_TRUE(hints().isHintDone("RangeButtonHint"));
}

TEST_F(ApplicationHintsTest, DrillDownsShowTheFilterBarHintsInTurn) {
    for (const Names& expected : {Names{"FilterbarHint"}, Names{"longpressstatushint"}, Names{}}) {
        hints().didDrillDown();
        EXPECT_EQ(take(), expected);
    }
    EXPECT_EQ(host->subviews().size(), 2u);  // both boxes went up over the host
    host->setBackgroundColor(gfx::Color::fromWhite(0.95));
    advance(1);
    if (auto path = support::keptPicture("shell3", "hints-filterbar.png"))
        views::Renderer::renderToPNG(*host, *path, 3);
}

TEST_F(ApplicationHintsTest, WhoIsThisWaitsSixMinutesAndTheDoneStateSurvivesARestart) {
    auto tags = views::View::create({0, 200, 390, 400});
    host->addSubview(tags);
    hints().didShortPressInViewWithName("Tags");
    advance(359);
    hints().didShowWhoIsThisTag(tags, {20, 20, 80, 80});
    EXPECT_TRUE(take().empty());
    advance(1);
    hints().didShowWhoIsThisTag(tags, {20, 20, 80, 80});
    EXPECT_EQ(take(), Names{"WhoIsThisHint"});
    hints().didLongPressInViewWithName("Feed");

    fresh();  // a new process
    EXPECT_TRUE(hints().isHintDone("WhoIsThisHint") && hints().isHintDone("LongPressHint"));
    EXPECT_FALSE(hints().isHintDone("FilterbarHint"));
    auto stored = base::UserDefaults::standard().dictionaryForKey(ApplicationHints::DoneKey);
    ASSERT_TRUE(stored);
    EXPECT_EQ(*stored->getString("LongPressHint"), "done");

    hints().restartAllHints();
    stored = base::UserDefaults::standard().dictionaryForKey(ApplicationHints::DoneKey);
    ASSERT_TRUE(stored);
    EXPECT_TRUE(stored->empty());
}

}  // namespace
}  // namespace murvel::test
