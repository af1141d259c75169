// The category filter menu over the root container: the table of five or six categories, the fly-out
// offsets, choosing categories (applied at once to every view and the filter bar), and what closing records:
// a drill-down step and a usage event only for a changed choice outside drill-down.
#include "WheelsMenuFixture.h"

#include "device/AnalyticsClient.h"
#include "model/PreferencesManager.h"
#include "services/MurvelMixpanel.h"
#include "shell/CategoryFilterMenuView.h"
#include "ui/DentFiltersView.h"
#include "ui/LetterDiscView.h"

namespace murvel::test {
namespace {

// Opens the menu in a running container, toggles categories by index and follows the result into
// the filter manager, the primary views, the filter bar, the drill-down stack and the recorded
// analytics calls. Toggling applies a filter straight away; closing then compares the choice with
// the one saved on opening to decide whether a step and an event are due. The account profile and
// the recorded calls outlive a single test, so both are reset before and after each one. Checks on
// alpha, transform and the stack come after the animations have finished.
class CategoryFilterMenuTest : public WheelsMenuTest {
protected:
    void SetUp() override {
        WheelsMenuTest::SetUp();
        PreferencesManager::manager().setAccountProfile("");
        MurvelMixpanel::resetForTesting();
        device::AnalyticsClient::clearRecordedCalls();
    }
    void TearDown() override {
        PreferencesManager::manager().setAccountProfile("");
        device::AnalyticsClient::clearRecordedCalls();
        WheelsMenuTest::TearDown();
    }
    // Counts since the last clear in SetUp, so later checks within a test compare running totals.
    // Other tracked names and other kinds of call are skipped.
    static std::size_t filterEvents() {
        std::size_t n = 0;
        for (auto& call : device::AnalyticsClient::recordedCalls())
            if (call.kind == "track" && call.name == "Filter") ++n;
        return n;
    }
    static std::vector<std::string> labels(const CategoryFilterMenuView& menu) {
        std::vector<std::string> out;
        for (auto& entry : menu.filterProperties()) out.push_back(entry.label);
        return out;
    }
};

TEST_F(CategoryFilterMenuTest, MusicLeadsUnlessALegacyAccountLacksTheMusicPreference) {
    auto& menu = *start().categoryFilterMenuView();
    EXPECT_EQ(labels(menu),
              (std::vector<std::string>{"Music", "Images", "Documents", "Commu..", "Events", "Contacts"}));
    EXPECT_EQ(menu.categoryFilterButtons().size(), 6u);
    EXPECT_EQ(menu.categoryFilterButtons()[3]->tag(), 3);
    EXPECT_EQ(menu.alpha(), 0);
    PreferencesManager::manager().setAccountProfile("legacy");
    // Rebuilds the entries for the changed profile; the label and button checks below read the
    // rebuilt set.
    menu.updateAppearance();
    EXPECT_EQ(labels(menu),
              (std::vector<std::string>{"Images", "Documents", "Commu..", "Events", "Contacts"}));
    EXPECT_EQ(menu.categoryFilterButtons().size(), 5u);
    // Five entries of three views each make 15. Left-over views from the six earlier entries would
    // add up to 18 more.
    EXPECT_EQ(menu.subviews().size(), 15u) << "the old buttons, labels and dots are gone";
}

TEST_F(CategoryFilterMenuTest, ElementsFlyOutInRowsAboveTheMenuButton) {
    auto& container = start();
    auto& menu = *container.categoryFilterMenuView();
    menu.showFilterMenu();
    ASSERT_TRUE(menu.isOpen());
    // The list is flat with three items per entry, so data[1] is the first button and data[4] the
    // second.
    const auto& data = menu.filterMenuAnimationData();
    ASSERT_EQ(data.size(), 18u) << "dot, button and label per entry";
    // Menus lower than 522 points shrink the row step and the buttons in proportion; taller ones
    // stay at full size. The first offset of 86 is not scaled.
    const double s = std::min(menu.bounds().height() / 522, 1.0);
    EXPECT_TRUE(data[0].keepAlpha);
    EXPECT_FALSE(data[1].keepAlpha);
    EXPECT_EQ(data[1].translateX, 0);
    EXPECT_EQ(data[1].translateY, -86);
    // Entries further out start earlier: the second button has 0.05 s less delay than the first.
    EXPECT_DOUBLE_EQ(data[1].delay, 0.25);
    EXPECT_DOUBLE_EQ(data[4].delay, 0.20);
    // The menu button sits low on a tall screen: enough rows for one column, each 92 points further up.
    EXPECT_EQ(data[4].translateX, 0);
    // At full scale the second button flies 86 + 92 = 178 points up.
    EXPECT_DOUBLE_EQ(data[4].translateY, -(86 + 92 * s));
    finishAnimations();
    EXPECT_EQ(menu.alpha(), 1);
    EXPECT_EQ(container.filterGradientView()->alpha(), 1);
    auto button = menu.categoryFilterButtons()[0];
    EXPECT_TRUE(button->transform().isIdentity());
    // The menu button's centre is brought into the menu's own coordinates, because the fly-out
    // offsets start from that point.
    auto origin = menu.convertPointFrom(container.filterMenuButton()->center(), container.view().get());
    EXPECT_NEAR(button->center().y, origin.y - 86, 0.001);
    EXPECT_NEAR(button->bounds().width(), 60 * s, 0.001);

    // Setting the recognizer's state by hand stands in for a real tap and runs its action.
    container.tapOutsideView()->gestureRecognizers()[0]->setState(views::GestureState::Ended);
    EXPECT_FALSE(menu.isOpen()) << "a tap beside the menu closes it";
    finishAnimations();
    EXPECT_EQ(menu.alpha(), 0);
    EXPECT_EQ(container.filterGradientView()->alpha(), 0);
    // A closed menu must not claim points even where its buttons were, or it would swallow touches
    // meant for the view below.
    EXPECT_FALSE(menu.pointInside(button->center(), nullptr));
}

TEST_F(CategoryFilterMenuTest, ChoosingAppliesAtOnceAndClosingInTheFeedPushesANewFeed) {
    auto& container = start();
    container.showPrimaryViewWithId("feed");
    auto& menu = *container.categoryFilterMenuView();
    menu.showFilterMenu();
    EXPECT_EQ(menu.savedFilterFlags(), 0u);
    menu.toggleFilterCategory(4);  // Events
    // The flags hold one bit per category index, so index 4 gives 16.
    EXPECT_EQ(menu.currentFilterFlags(), 1u << 4);
    auto applied = FilterManager::manager().dentFilter();
    ASSERT_TRUE(applied);
    EXPECT_TRUE(applied->includesCategory("event"));
    EXPECT_EQ(view("feed").filters.back().first, applied) << "every view has it before the menu closes";
    EXPECT_EQ(container.dentFiltersView()->dentFilter(), applied) << "and the filter bar shows it";
    finishAnimations();
    EXPECT_EQ(menu.categoryCheckmarkViews()[4]->alpha(), 1);
    // Once something is chosen, the unchosen buttons shrink to 0.8 and the chosen one keeps its
    // full size.
    EXPECT_EQ(menu.categoryFilterButtons()[0]->transform(), gfx::AffineTransform::makeScale(0.8, 0.8));
    EXPECT_TRUE(menu.categoryFilterButtons()[4]->transform().isIdentity());

    // Read before the close, so it is the filter from the time of opening. The pushed step must
    // carry this one, while the manager keeps the new events filter.
    auto saved = menu.savedDentFilter();
    menu.filterButtonPressed();
    EXPECT_EQ(filterEvents(), 1u);
    finishAnimations();
    ASSERT_EQ(container.viewControllerStack().size(), 1u);
    EXPECT_EQ(container.viewControllerStack()[0].dentFilter, saved);
    EXPECT_EQ(loads["feed"].size(), 2u) << "a new feed view";
    EXPECT_TRUE(FilterManager::manager().dentFilter()->includesCategory("event"));
}

TEST_F(CategoryFilterMenuTest, AllOrNothingIsNoChangeAndDrillDownRecordsNothing) {
    auto& container = start();
    container.showPrimaryViewWithId("timeline");
    auto& menu = *container.categoryFilterMenuView();
    menu.showFilterMenu();
    for (std::size_t i = 0; i < 6; ++i) menu.toggleFilterCategory(i);
    // Six set bits, 1 + 2 + 4 + 8 + 16 + 32 = 63. The filter then names no categories, or there is
    // no filter at all; the check accepts both.
    EXPECT_EQ(menu.currentFilterFlags(), 63u);
    EXPECT_FALSE(menu.flagsDifferent()) << "all six is no restriction, as nothing is";
    EXPECT_FALSE(FilterManager::manager().dentFilter() &&
                 FilterManager::manager().dentFilter()->categories());
    // Clearing bit 5 leaves 31, a real restriction. Setting it again returns to 63, so the close
    // that follows finds no change.
    menu.toggleFilterCategory(5);  // all but Contacts
    EXPECT_TRUE(menu.flagsDifferent());
    menu.toggleFilterCategory(5);
    menu.hideFilterMenu();
    finishAnimations();
    EXPECT_EQ(filterEvents(), 0u);
    EXPECT_TRUE(container.viewControllerStack().empty());

    // In another view a change pushes the same view with the new filter.
    menu.showFilterMenu();
    menu.toggleFilterCategory(1);
    menu.hideFilterMenu();
    finishAnimations();
    ASSERT_EQ(container.viewControllerStack().size(), 1u);
    // The step remembers which view it replaced.
    EXPECT_EQ(container.viewControllerStack()[0].replacedMenuId, "timeline");
    EXPECT_EQ(filterEvents(), 1u);

    // Closing while drilling down: the views keep the applied filter; no step, no event.
    menu.showFilterMenu();
    menu.toggleFilterCategory(2);
    auto applied = FilterManager::manager().dentFilter();
    menu.hideFilterMenu();
    finishAnimations();
    // The step pushed by the previous close is still on the stack, which is what makes this a
    // drill-down. Both counts therefore stay at 1 although the choice changed.
    EXPECT_EQ(container.viewControllerStack().size(), 1u);
    EXPECT_EQ(filterEvents(), 1u);
    EXPECT_EQ(FilterManager::manager().dentFilter(), applied);

    // Unchoosing the last chosen category with no other filter applies no filter at all.
    FilterManager::manager().setDentFilter(nullptr);
    menu.showFilterMenu();
    menu.toggleFilterCategory(3);
    menu.toggleFilterCategory(3);
    EXPECT_FALSE(FilterManager::manager().dentFilter());
}

TEST_F(CategoryFilterMenuTest, TheBarShowsTheContainersFilterAndItsOwnChangesReachTheViews) {
    auto& container = start();
    container.showPrimaryViewWithId("feed");
    auto& feed = view("feed");
    // Layout has to be up to date before the inset is read, as the value serves as the baseline
    // for the growth measured below.
    container.view()->layoutIfNeeded();
    const double topBefore = container.primaryViewRequestInsetForScrollToTop();

    auto events = DentFilter::withCategories({"event"});
    auto tokens = DentFilter::withDictionary(base::Dictionary{
        {"operation", "inSearchTokens"},
        {"tokens",
         base::Array{base::Dictionary{{"name", "tag"}, {"value", "alps"}, {"displayValue", "alps"}}}}});
    auto filter = DentFilter::withConjunctFilters({events, tokens});
    container.updateAllMainViewsWithFilter(filter);
    auto& bar = *container.dentFiltersView();
    EXPECT_EQ(bar.dentFilter(), filter);
    // One line per part of the conjunction. The tag line comes first although the events filter
    // was passed first, which is why the summary starts with "alps" and why lines()[0] is the tag
    // below.
    ASSERT_EQ(bar.lines().size(), 2u);
    container.view()->layoutIfNeeded();
    EXPECT_EQ(bar.frame().height(), 36 + DentFiltersView::TabHang);
    EXPECT_EQ(container.primaryViewRequestInsetForScrollToTop() - topBefore, 36 + DentFiltersView::TabHang)
        << "the content starts below the bar";
    EXPECT_EQ(bar.summaryText(), "alps, Events");

    std::string wheelName;
    ShellHooks::installed().openActionWheel = [&](DentFilterPtr, const std::string& name) {
        wheelName = name;
    };
    // The second recognizer on a line opens the action wheel; the hook above catches the name
    // instead of showing one.
    bar.lines()[0]->gestureRecognizers()[1]->setState(views::GestureState::Began);
    EXPECT_EQ(wheelName, "alps, Events") << "the wheel's collection is named by the summary";

    // The bar is expanded without animation before the delete button of a single line is used.
    bar.setVisuallyCompressed(false, false);
    bar.lines()[0]->deleteButtonPressed();
    finishAnimations();
    ASSERT_TRUE(FilterManager::manager().dentFilter());
    // With the tag gone, the remaining filter equals the plain events filter, not a conjunction
    // with one member. It is compared by content, since the bar may build a new object.
    EXPECT_TRUE(FilterManager::manager().dentFilter()->isEqual(*events));
    // The feed holds the very object the manager has, so a change made in the bar reaches both.
    EXPECT_EQ(feed.filters.back().first, FilterManager::manager().dentFilter());
    EXPECT_FALSE(feed.filters.back().second);
}

}  // namespace
}  // namespace murvel::test
