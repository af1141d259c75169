// The people popup as a person meets it in the running application on the sample archive: opened by the
// feed's "Contacts" card, read in "All" by a drag down its letter scrubber, a person opened, and Back.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "RunningApplication.h"
#include "ViewControllers/people/ContactCardButton.h"
#include "ViewControllers/people/PeopleCollectionCell.h"
#include "ViewControllers/people/PeoplePopupViewController.h"
#include "ViewControllers/people/PeopleViewController.h"
#include "app/PeopleGridChecks.h"
#include "gfx/Image.h"
#include "shell/SubMenuView.h"
#include "ui/AlphaScrubView.h"
#include "views/CollectionView.h"
#include "views/Renderer.h"

namespace murvel::test {
namespace {

class PeopleNavigationTest : public RunningApplication {
protected:
    // The popup, opened from the feed by the card at the start of its contact strip.
    void SetUp() override {
        RunningApplication::SetUp();
        auto feed = findSoon<views::Button>(
            [](const views::Button& button) { return button.accessibilityIdentifier() == "feed"; });
        ASSERT_TRUE(feed);
        tap(*feed, 4);
        auto card = findSoon<ContactCardButton>([](const ContactCardButton& c) { return !c.data(); });
        ASSERT_TRUE(card);
        tap(*card, 3);
        popup = frontAs<PeoplePopupViewController>();
        ASSERT_TRUE(popup);
    }
    void TearDown() override {
        popup.reset();
        RunningApplication::TearDown();
    }

    // The popup's sub-menu item `index` ("Most common", "Latest", "All").
    void chooseOrder(long index) {
        const auto& menu = *popup->subMenuView();
        const double unit = menu.unitWidth();
        const gfx::Point item{unit * (menu.leftRightUnitMargin() - 0.5) + 15 * unit * (index + 0.5),
                              menu.bounds().height() / 2};
        tapAt(menu.convertPointTo(item, window().get()), 3);
    }

    // The middle of the scrubber's letter `i`, in the window.
    static gfx::Point letter(const AlphaScrubView& scrubber, std::size_t i) {
        const double y = scrubber.bounds().height() * (static_cast<double>(i) + 1) /
                         (static_cast<double>(scrubber.letters().size()) + 1);
        return scrubber.convertPointTo({scrubber.bounds().width() / 2, y}, scrubber.window());
    }

    // The first section with a cell below the top of the shown part of the grid.
    static int sectionAtTop(views::CollectionView& grid) {
        const double top = grid.contentOffset().y + grid.adjustedContentInset().top;
        int section = -1;
        for (const auto& path : grid.indexPathsForVisibleItems())
            if (grid.layoutAttributesForItemAtIndexPath(path)->frame.maxY() > top &&
                (section < 0 || path.section < section))
                section = path.section;
        return section;
    }

    // The share of the pixels that differ between two pictures of one size.
    static double differing(const gfx::Image& a, const gfx::Image& b) {
        if (a.pixelWidth() != b.pixelWidth() || a.pixelHeight() != b.pixelHeight()) return 1;
        long count = 0;
        for (int y = 0; y < a.pixelHeight(); ++y)
            for (int x = 0; x < a.pixelWidth(); ++x) {
                const auto p = a.pixelAt(x, y), q = b.pixelAt(x, y);
                if (std::fabs(p.red - q.red) + std::fabs(p.green - q.green) + std::fabs(p.blue - q.blue) >
                    0.1)
                    ++count;
            }
        return static_cast<double>(count) / (a.pixelWidth() * a.pixelHeight());
    }

    std::shared_ptr<PeoplePopupViewController> popup;
};

TEST_F(PeopleNavigationTest, AScrubberDragCrossesLettersAndBackFromAPersonFindsThePopupAsItWas) {
    chooseOrder(2);
    auto people = popup->peopleViewController();
    ASSERT_EQ(people->sortOrder(), PeopleViewController::All);
    auto& grid = *people->collection();
    const auto& scrubber = *people->alphaScrubView();
    ASSERT_GE(scrubber.letters().size(), 10u);
    ASSERT_TRUE(reachable(scrubber));
    EXPECT_EQ(sectionAtTop(grid), 0);

    // A finger down on the first letter slides to the eighth: the list follows it letter by letter, the
    // letter shows all the while, and the popup stays where it is (its swipe to close does not take the
    // drag).
    const auto popupFrame = popup->view()->frame();
    views::TestDriver driver(frontWindow());
    const auto from = letter(scrubber, 0), to = letter(scrubber, 7);
    auto finger = driver.touchDown(from);
    for (int step = 1; step <= 21; ++step) {
        driver.touchMove(finger, from + (to - from) * (step / 21.0));
        if (step % 3 == 0) {
            settle(0.1);
            EXPECT_EQ(sectionAtTop(grid), step / 3) << "at step " << step;
            EXPECT_GT(people->scrubberLetterLabel()->alpha(), 0.5) << "at step " << step;
        }
    }
    EXPECT_EQ(people->scrubberLetterLabel()->text(), scrubber.letters()[7]);
    EXPECT_EQ(popup->view()->frame(), popupFrame);
    EXPECT_FALSE(popup->view()->isHidden());
    driver.touchUp(finger);
    settle(3);
    EXPECT_EQ(people->scrubberLetterLabel()->alpha(), 0);
    EXPECT_EQ(sectionAtTop(grid), 7);
    EXPECT_TRUE(everyShownCellNamed(grid));

    // A person tapped: the popup closes and the feed of that person shows in the root container.
    const double offset = grid.contentOffset().y;
    const auto before = views::Renderer::snapshot(*popup->view(), 1);
    picture("people-popup-before-a-person");
    auto person = find<PeopleCollectionCell>([](const PeopleCollectionCell& cell) {
        return cell.getPerson() && !cell.getPerson()->isPlaceholder();
    });
    ASSERT_TRUE(person);
    tap(*person, 3);
    EXPECT_FALSE(frontAs<PeoplePopupViewController>());
    ASSERT_TRUE(container()->isDrilldownMode());
    picture("people-popup-a-person");

    // Back finds the popup as it was: the same order, at the same place, the same picture.
    ASSERT_TRUE(reachable(*container()->backButton()));
    tap(*container()->backButton(), 3);
    EXPECT_FALSE(container()->isDrilldownMode());
    ASSERT_EQ(frontAs<PeoplePopupViewController>(), popup);
    picture("people-popup-after-back");
    EXPECT_EQ(people->sortOrder(), PeopleViewController::All);
    EXPECT_EQ(grid.contentOffset().y, offset);
    EXPECT_TRUE(everyShownCellNamed(grid));
    const auto after = views::Renderer::snapshot(*popup->view(), 1);
    ASSERT_TRUE(before && after);
    EXPECT_LT(differing(*before, *after), 0.01);
}

}  // namespace
}  // namespace murvel::test
