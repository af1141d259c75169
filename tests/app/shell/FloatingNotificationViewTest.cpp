// The floating notification banner: the icon table, the card's width and the tap block.
#include <filesystem>

#include "ShellFixture.h"
#include "shell/FloatingNotificationView.h"
#include "support/TestPictures.h"
#include "views/Renderer.h"
#include "views/Screen.h"

namespace murvel::test {
namespace {

class FloatingNotificationViewTest : public ShellTest {};

TEST_F(FloatingNotificationViewTest, IconsFollowTheTable) {
    struct Case {
        std::int32_t icon;
        bool emojiShown, imageShown;
        const char* emoji;
        double noIconPriority;
    };
    // An icon with nothing to show raises the no-icon constraint to 750; the icons that show an
    // emoji or picture lower it to 250. Icon 7 still shows the emoji label, although its text is
    // empty.
    const Case cases[] = {
        {0, false, false, "", 750}, {1, true, false, "\U0001F389", 250}, {2, true, false, "\U0001F642", 250},
        {3, false, true, "", 250},  {7, true, false, "", 250},
    };
    auto banner = FloatingNotificationView::loadFromNib(390);
    // One banner goes through the whole table, so a call must also undo what the icon before it
    // left behind: from 2 to 3 the emoji label has to hide and lose its text.
    for (const auto& c : cases) {
        banner->setNotificationIcon(c.icon);
        EXPECT_EQ(!banner->emojiLabel->isHidden(), c.emojiShown) << c.icon;
        EXPECT_EQ(!banner->iconImageView->isHidden(), c.imageShown) << c.icon;
        EXPECT_EQ(banner->emojiLabel->text(), c.emoji) << c.icon;
        EXPECT_EQ(banner->noIconConstraint->priority(), c.noIconPriority) << c.icon;
    }
}

TEST_F(FloatingNotificationViewTest, TheCardIsSixteenPointsNarrowerThanTheScreenAndATapRunsTheBlock) {
    auto banner = FloatingNotificationView::loadFromNib(390);
    // The expected width comes from the main screen, not from the 390 handed to loadFromNib.
    EXPECT_EQ(banner->widthConstraint->constant(), views::Screen::main().bounds().width() - 16);
    banner->viewTapped(banner.get());  // no block: nothing happens
    int taps = 0;
    // The count rises only when the block is handed this very banner, so one check covers both the
    // call and its argument.
    banner->onTap = [&](FloatingNotificationView& tapped) { taps += &tapped == banner.get(); };
    banner->viewTapped(banner.get());
    EXPECT_EQ(taps, 1);

    banner->titleLabel->setText("Welcome to Murvel");
    banner->bodyLabel->setText("Your photos are being backed up.");
    banner->setNotificationIcon(FloatingNotificationView::Party);
    show(std::make_shared<views::ViewController>());
    window->rootViewController()->view()->addSubview(banner);
    banner->setFrame({0, 40, 390, FloatingNotificationView::Height});
    advance(0);
    // The picture is written only when keptPicture gives a path; no expectation depends on it.
    if (auto path = support::keptPicture("shell3", "floating-banner.png"))
        views::Renderer::renderToPNG(*window, *path, 3);
}

}  // namespace
}  // namespace murvel::test
