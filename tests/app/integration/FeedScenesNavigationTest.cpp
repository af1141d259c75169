// The screens behind the feed, reached as a person reaches them in the running application (the sample
// archive's feed, touches in the window): a card's record in its viewer, a card's tag editor, the
// multi-select bar's tag editor and hide confirmation, the action wheel's playlist dialog, and the older
// list behind a tag's feed with its own editors.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "RunningApplication.h"
#include "ViewControllers/feed/FeedRegularCell.h"
#include "ViewControllers/feed/FeedV2ViewController.h"
#include "ViewControllers/older/DentCells.h"
#include "ViewControllers/older/DentView.h"
#include "ViewControllers/older/SimpleViewController.h"
#include "ViewControllers/tags/EditMultiTagsViewController.h"
#include "ViewControllers/tags/EditSearchTokensViewController.h"
#include "ViewControllers/viewers/ContactDentViewController.h"
#include "ViewControllers/viewers/MailDentViewController.h"
#include "ViewControllers/viewers/MusicDentViewController.h"
#include "ViewControllers/wheel/ConfirmPlaylistNameViewController.h"
#include "ViewControllers/wheel/HideDentConfirmationViewController.h"
#include "ViewControllers/wheel/SlidingActionMenuButton.h"
#include "ViewControllers/wheel/SlidingActionMenuViewController.h"
#include "ViewControllers/wheel/WheelActionView2Controller.h"
#include "ViewControllers/wheel/WheelDiscButtons.h"
#include "app/SideMenuNavigation.h"
#include "model/Dent.h"
#include "model/SearchToken.h"
#include "shell/CategoryFilterMenuView.h"
#include "shell/SubMenuView.h"
#include "ui/TagImageButton.h"
#include "ui/TagsPlateView.h"
#include "ui/TokensView.h"
#include "views/Button.h"
#include "views/TableView.h"

namespace murvel::test {
namespace {

template <typename Viewer>
bool isA(const views::ViewController& shown) {
    return dynamic_cast<const Viewer*>(&shown) != nullptr;
}

class FeedScenesNavigationTest : public RunningApplication {
protected:
    // The feed, opened by its item of the bottom bar (the start view is another).
    void SetUp() override {
        RunningApplication::SetUp();
        auto item = buttonIdentified(*container()->view(), "feed");
        ASSERT_TRUE(item && reachable(*item));
        tap(*item);
        settle(4);
        ASSERT_TRUE(feed());
    }
    std::shared_ptr<FeedV2ViewController> feed() const {
        auto shown = container();
        return shown ? std::dynamic_pointer_cast<FeedV2ViewController>(shown->activeViewController())
                     : nullptr;
    }

    // The fourth item of the feed's sub-menu: the cards with their tags.
    void showTagView() {
        const auto& menu = container()->subMenuView();
        ASSERT_EQ(menu->itemCount(), 4u);
        const double unit = menu->unitWidth();
        gfx::Point item{unit * (menu->leftRightUnitMargin() - 0.5) + 15 * unit * 3.5,
                        menu->bounds().height() / 2};
        tapAt(menu->convertPointTo(item, window().get()));
        settle(1);
        ASSERT_EQ(menu->selectedItem(), 3);
    }
    // The category menu's entry for `category` ("music", "event", ...) chosen alone.
    void showOnly(const std::string& category) {
        auto root = container();
        ASSERT_TRUE(reachable(*root->filterMenuButton()));
        tap(*root->filterMenuButton());
        const auto& menu = *root->categoryFilterMenuView();
        for (std::size_t i = 0; i < menu.filterProperties().size(); ++i) {
            if (menu.filterProperties()[i].filter != category) continue;
            ASSERT_TRUE(reachable(*menu.categoryFilterButtons()[i]));
            tap(*menu.categoryFilterButtons()[i]);
        }
        // The open menu lies over the button: a touch there closes it.
        tapAt(inWindow(*root->filterMenuButton()));
        settle(3);
    }
    // The first card of the feed whose record `wanted` picks, brought on screen by dragging the list up as
    // a person reads on; nullptr when the feed holds none within its first pages. The sample archive ends on
    // the day the test runs, so where a kind's first card lies changes from day to day: the drags reach
    // about 150 cards down.
    std::shared_ptr<FeedRegularCell> cardWhere(const std::function<bool(const FeedItemData&)>& wanted) {
        auto shown = feed();
        if (!shown) return nullptr;
        auto& list = *shown->collectionView();
        for (int drags = 0; drags < 60; ++drags) {
            for (int section = 0; section < list.numberOfSections(); ++section) {
                for (int item = 0; item < list.numberOfItemsInSection(section); ++item) {
                    auto card = shown->dataSource()->dataItemForIndexPath({section, item});
                    if (!card || !card->dent || !wanted(*card)) continue;
                    auto cell = std::dynamic_pointer_cast<FeedRegularCell>(
                        list.cellForItemAtIndexPath({section, item}));
                    if (cell && fullyShown(*cell)) return cell;
                }
            }
            readOn(list);
        }
        return nullptr;
    }
    std::shared_ptr<FeedRegularCell> cardOfCategory(const std::string& category) {
        return cardWhere(
            [&](const FeedItemData& card) { return card.dent->category() == category && !card.sessionItem; });
    }
    // A touch on a card's content, which `cardWhere` found whole on the screen within reach (a card's parts
    // may lie over the middle of its content: the touch still goes to the card).
    void tapCard(const FeedRegularCell& card) { tapAt(inWindow(*card.mainView())); }
    // Whether the whole of `target` lies in the window's middle, between the top and the bottom bars.
    bool fullyShown(const views::View& target) {
        auto frame = target.convertRectTo(target.bounds(), window().get());
        return frame.minY() >= 120 && frame.maxY() <= window()->bounds().height() - 110 && reachable(target);
    }
    // The list dragged up by `distance` (down when negative), then left to come to rest.
    void readOn(const views::View& list, double distance = 300) {
        auto middle = inWindow(list);
        views::TestDriver(window()).drag({middle.x, middle.y + distance / 2},
                                         {middle.x, middle.y - distance / 2}, 0.5, 15);
        settle(2);
    }

    // The control `of` the first card of the older list that shows it within reach.
    std::shared_ptr<views::Button> olderCardControl(
        SimpleViewController& list,
        const std::function<std::shared_ptr<views::Button>(const DentCell&)>& of) {
        for (const auto& cell : list.dentsView()->visibleCells()) {
            auto card = std::dynamic_pointer_cast<DentCell>(cell);
            auto control = card ? of(*card) : nullptr;
            if (control && !control->isHidden() && fullyShown(*control)) return control;
        }
        return nullptr;
    }

    static std::shared_ptr<TagImageButton> firstTag(const views::View& root, bool special) {
        for (const auto& view : root.subviews()) {
            if (auto tag = std::dynamic_pointer_cast<TagImageButton>(view))
                if (tag->token() && tag->token()->isSpecialToken() == special && !tag->isHidden()) return tag;
            if (auto inside = firstTag(*view, special)) return inside;
        }
        return nullptr;
    }
    static std::shared_ptr<views::Button> buttonIdentified(const views::View& root, const std::string& id) {
        for (const auto& view : root.subviews()) {
            auto button = std::dynamic_pointer_cast<views::Button>(view);
            if (button && button->accessibilityIdentifier() == id && !button->isHidden()) return button;
            if (auto inside = buttonIdentified(*view, id)) return inside;
        }
        return nullptr;
    }
};

// Each suite runs in a process of its own, side by side: the record viewers, the editors and the wheel, the
// older list.
class FeedViewersNavigationTest : public FeedScenesNavigationTest {};
class FeedEditorsNavigationTest : public FeedScenesNavigationTest {};
class OlderListNavigationTest : public FeedScenesNavigationTest {};
class FeedReturnNavigationTest : public FeedScenesNavigationTest {};

TEST_F(FeedViewersNavigationTest, ATapOnACardOpensItsRecordInTheViewerOfItsKind) {
    struct Case {
        const char* category;
        bool (*opened)(const views::ViewController&);
        const char* scene;
    };
    const std::vector<Case> cases = {
        {"mail", &isA<MailDentViewController>, "Main/MailDentViewController"},
        {"note", &isA<HtmlDentViewController>, "Main/HtmlDentViewController"},
        {"contact", &isA<ContactDentViewController>, "Main/ContactDentViewController"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.category);
        auto cell = cardOfCategory(c.category);
        ASSERT_TRUE(cell) << "no card on screen";
        tapCard(*cell);
        settle(1);
        auto viewer = std::dynamic_pointer_cast<DentViewerBaseViewController>(front());
        ASSERT_TRUE(viewer && c.opened(*viewer));
        expectScene(c.scene);
        EXPECT_TRUE(viewer->dent && viewer->dent->isEqual(*cell->dataForCell()->dent));
        viewer->dismiss(false);
        settle(1);
    }
}

// Plays are folded into listening sessions: a session's card opens the session's feed, where each play
// opens in the music viewer.
TEST_F(FeedViewersNavigationTest, ASessionsFeedOpensAPlayInTheMusicViewer) {
    showOnly("music");
    auto session = cardWhere([](const FeedItemData& card) { return card.sessionItem != nullptr; });
    ASSERT_TRUE(session);
    auto before = feed();
    tapCard(*session);
    settle(3);
    ASSERT_NE(feed(), before);
    auto play = cardOfCategory("music");
    ASSERT_TRUE(play);
    tapCard(*play);
    settle(1);
    auto viewer = frontAs<MusicDentViewController>();
    ASSERT_TRUE(viewer);
    expectScene("Main/MusicDentViewController");
    EXPECT_TRUE(viewer->dent && viewer->dent->isEqual(*play->dataForCell()->dent));
}

// A calendar entry has no viewer: its card is read where it is.
TEST_F(FeedViewersNavigationTest, ATapOnACalendarCardOpensNothing) {
    showOnly("event");
    auto cell = cardOfCategory("event");
    ASSERT_TRUE(cell);
    auto before = front();
    tapCard(*cell);
    settle(1);
    EXPECT_EQ(front(), before);
}

// The cards show their tags and tag button in the feed's tag view.
TEST_F(FeedEditorsNavigationTest, ACardsTagButtonOpensTheTagEditorForItsRecord) {
    showTagView();
    auto cell = cardWhere([](const FeedItemData&) { return true; });
    ASSERT_TRUE(cell);
    ASSERT_TRUE(reachable(*cell->tagButton()));
    tap(*cell->tagButton());
    settle(1);
    ASSERT_TRUE(frontAs<EditSearchTokensViewController>());
    expectScene("FeedV2View/EditTag");
}

TEST_F(FeedEditorsNavigationTest, TheMultiSelectBarTagsOrHidesTheMarkedCards) {
    for (int bar : {2, 3}) {  // the tag editor, the hide confirmation
        SCOPED_TRACE(bar);
        auto root = container();
        // The top bar, gone while reading on, comes back as the list moves down a little.
        if (!reachable(*root->multiSelectButton())) readOn(*feed()->collectionView(), -60);
        ASSERT_TRUE(root->multiSelectButton() && reachable(*root->multiSelectButton()));
        tap(*root->multiSelectButton());
        auto cell = cardWhere([](const FeedItemData&) { return true; });
        ASSERT_TRUE(cell);
        tapCard(*cell);
        EXPECT_EQ(feed()->getMultiSelectCount(), 1);
        auto button = root->multiSelectBarButton(1, bar);
        ASSERT_TRUE(button && button->isEnabled() && reachable(*button));
        tap(*button);
        settle(1);
        if (bar == 2) {
            auto editor = frontAs<EditMultiTagsViewController>();
            ASSERT_TRUE(editor);
            expectScene("FeedV2View/MultiEditTag");
            editor->dismiss(false);
        } else {
            auto box = frontAs<HideDentConfirmationViewController>();
            ASSERT_TRUE(box);
            expectScene("Main/HideDentConfirmationViewController");
            box->dismiss(false);
        }
        settle(1);
        // Multi-select ends by the top bar's close button.
        if (!reachable(*root->closeButton())) readOn(*feed()->collectionView(), -60);
        ASSERT_TRUE(reachable(*root->closeButton()));
        tap(*root->closeButton());
    }
}

TEST_F(FeedEditorsNavigationTest, TheWheelOfAListeningSessionMakesAPlaylistOfIt) {
    showOnly("music");
    auto cell = cardWhere([](const FeedItemData& card) { return card.sessionItem != nullptr; });
    ASSERT_TRUE(cell);
    longPressAt(inWindow(*cell->mainView()));
    settle(2);
    auto wheel = frontAs<WheelActionView2Controller>();
    ASSERT_TRUE(wheel);
    expectScene("WheelsActionView/ActionView2Controller");
    auto add = wheel->actionButtonWithTag(WheelActionView2Controller::AddTag);
    ASSERT_TRUE(add && reachable(*add));
    tap(*add);
    settle(2);
    auto menu = frontAs<SlidingActionMenuViewController>();
    ASSERT_TRUE(menu);
    expectScene("WheelsActionView/SlidingActionMenuViewController");
    ASSERT_TRUE(menu->createPlaylistButton && menu->createPlaylistButton->isEnabled());
    tap(*menu->createPlaylistButton);
    settle(1);
    ASSERT_TRUE(frontAs<ConfirmPlaylistNameViewController>());
    expectScene("WheelsActionView/ConfirmPlaylistNameViewController");
}

TEST_F(OlderListNavigationTest, ATagsFeedLeadsToTheOlderListAndItsEditors) {
    showTagView();
    auto cell = cardWhere([](const FeedItemData& card) { return !card.dent->searchTokens().empty(); });
    ASSERT_TRUE(cell);
    auto tag = firstTag(*cell->tagsPlateView(), false);
    ASSERT_TRUE(tag && reachable(*tag));
    auto root = container();
    tap(*tag);
    settle(2);
    ASSERT_NE(feed(), nullptr);
    auto older = buttonIdentified(*root->view(), "older");

    ASSERT_TRUE(older && reachable(*older));
    tap(*older);
    settle(3);
    auto list = std::dynamic_pointer_cast<SimpleViewController>(root->activeViewController());
    ASSERT_TRUE(list);
    ASSERT_TRUE(list->isVisible());
    expectScene("SimpleView/SimpleViewController");

    // A tap on a card's tags: the tag editor, closed again by its "Done".
    auto tags = olderCardControl(*list, [](const DentCell& card) {
        for (const auto& view : card.dentView()->tokensView()->subviews())
            if (auto token = std::dynamic_pointer_cast<views::Button>(view)) return token;
        return std::shared_ptr<views::Button>();
    });
    ASSERT_TRUE(tags);
    tap(*tags);
    settle(1);
    ASSERT_TRUE(frontAs<EditSearchTokensViewController>());
    expectScene("SimpleView/EditTag");
    auto done = SideMenuNavigation::buttonTitled(*front()->view(), "Done");
    ASSERT_TRUE(done && reachable(*done));
    tap(*done);
    settle(1);
    ASSERT_FALSE(list->presentedViewController());

    // The multi-select bar's tag action: the tag editor for the marked cards.
    tap(*root->multiSelectButton());
    auto mark = olderCardControl(*list, [](const DentCell& card) { return card.multitaggedButton(); });
    ASSERT_TRUE(mark);
    tap(*mark);
    EXPECT_EQ(list->getMultiSelectCount(), 1);
    auto tagSelected = root->multiSelectBarButton(1, 2);
    ASSERT_TRUE(tagSelected->isEnabled() && reachable(*tagSelected));
    tap(*tagSelected);
    settle(1);
    ASSERT_TRUE(frontAs<EditMultiTagsViewController>());
    expectScene("SimpleView/MultiEditTag");
}

// A drill-down from a card of the feed (a tag of a card in the tags layout) and Back: the feed the person
// left shows again at the card where it was left, not from its first card.
TEST_F(FeedReturnNavigationTest, BackFromADrillDownFindsTheFeedWhereItWasLeft) {
    showTagView();
    auto left = feed();
    auto& list = *left->collectionView();
    for (int drags = 0; drags < 3; ++drags) readOn(list);
    auto cell = cardWhere([](const FeedItemData& card) { return !card.dent->searchTokens().empty(); });
    ASSERT_TRUE(cell);
    const double offset = list.contentOffset().y;
    ASSERT_GT(offset, 500);
    auto firstShown = [&] {
        auto paths = list.indexPathsForVisibleItems();
        std::sort(paths.begin(), paths.end());
        return paths.empty() ? nullptr : left->dataSource()->dataItemForIndexPath(paths.front());
    };
    const auto cardBefore = firstShown();
    ASSERT_TRUE(cardBefore);

    auto tag = firstTag(*cell->tagsPlateView(), false);
    ASSERT_TRUE(tag && reachable(*tag));
    tap(*tag);
    settle(2);
    ASSERT_NE(feed(), left);
    auto root = container();
    ASSERT_TRUE(reachable(*root->backButton()));
    tap(*root->backButton());
    settle(3);

    ASSERT_EQ(feed(), left);
    EXPECT_EQ(list.contentOffset().y, offset);
    EXPECT_EQ(firstShown(), cardBefore);
    EXPECT_FALSE(list.visibleCells().empty());
}

// A drag lifted half-way through the bars' movement, in the feed and on the timeline: the top bar and the
// sub-menu come to rest whole, away or in place, never cut in half.
TEST_F(FeedReturnNavigationTest, TheTopBarsComeToRestWholeAfterADragOnTheFeedOrTheTimeline) {
    auto root = container();
    for (const char* view : {"feed", "timeline"}) {
        SCOPED_TRACE(view);
        auto item = buttonIdentified(*root->view(), view);
        ASSERT_TRUE(item && reachable(*item));
        tap(*item, 4);
        ASSERT_EQ(root->topBarsState(), 1);
        auto middle = inWindow(*root->activeViewController()->view());
        // Far enough to move the bars part of their way (the first 100 points only gather), slowly, so that
        // nothing glides on once the finger lifts.
        views::TestDriver(window()).drag({middle.x, middle.y + 80}, {middle.x, middle.y - 80}, 1.6, 40);
        settle(2);
        EXPECT_TRUE(root->topBarsState() == 0 || root->topBarsState() == 1) << root->topBarsState();
        views::TestDriver(window()).drag({middle.x, middle.y - 20}, {middle.x, middle.y + 20}, 1.0, 20);
        settle(2);
        EXPECT_TRUE(root->topBarsState() == 0 || root->topBarsState() == 1) << root->topBarsState();
    }
}

}  // namespace
}  // namespace murvel::test
