// The burger badge: the sum of the latest count per name decides between nothing, the exclamation icon and a
// red count; a report without a count is logged and changes nothing.
#include <filesystem>

#include "ShellFixture.h"
#include "base/Log.h"
#include "base/NotificationCenter.h"
#include "shell/MasterBurgerBadge.h"
#include "support/TestPictures.h"
#include "views/Renderer.h"

namespace murvel::test {
namespace {

// Feeds the badge through the default notification center instead of calling it, and reads the
// outcome from the alphas and the text of its views. The badge is a fixture member, so it exists
// before the first post and keeps its counts through a test: each report() builds on the ones
// before it. report() also moves the clock on, so that shown() sees the state after the change.
class MasterBurgerBadgeTest : public ShellTest {
protected:
    static void report(const char* name, base::Value count) {
        base::Dictionary info{{"badgeName", name}};
        // A null count leaves the key out altogether; that is how a test sends a report without a
        // count.
        if (!count.isNull()) info.set("badgeCount", std::move(count));
        base::NotificationCenter::defaultCenter().post(MasterBurgerBadge::UpdateBurgerBadgeNotification,
                                                       nullptr, info);
        advance(0.6);
    }
    // "hidden", "icon" or the count text.
    std::string shown() const {
        // The container is asked first: at alpha 0 the answer is "hidden" whatever the icon and
        // the label hold.
        if (badge->containerView->alpha() == 0) return "hidden";
        if (badge->exclamationImageView->alpha() == 1 && badge->countLabel->alpha() == 0) return "icon";
        return badge->countLabel->text();
    }
    std::shared_ptr<MasterBurgerBadge> badge = MasterBurgerBadge::create({0, 0, 22, 16});
};

TEST_F(MasterBurgerBadgeTest, ShowsTheSumOfTheLatestCountPerName) {
    // The order matters, since the counts carry over. The sums run 1, 1, 2, 5, 2, 1, 0: a sum of 1
    // gives the icon, larger ones the number, 0 nothing.
    const std::pair<std::pair<const char*, int>, const char*> steps[] = {
        {{"PermissionDetectorBadge-4", 1}, "icon"},
        {{"PermissionDetectorBadge-4", 1}, "icon"},  // the same name again does not add up
        {{"BackendProviderFailedBadge", 1}, "  2  "},
        {{"MobileUploadPermissionBadge", 3}, "  5  "},
        {{"MobileUploadPermissionBadge", 0}, "  2  "},
        {{"PermissionDetectorBadge-4", 0}, "icon"},
        {{"BackendProviderFailedBadge", 0}, "hidden"},
    };
    EXPECT_EQ(shown(), "hidden");
    for (const auto& [input, expected] : steps) {
        report(input.first, input.second);
        EXPECT_EQ(shown(), expected) << input.first << " " << input.second;
        if (std::string(expected) == "  2  ") {
            show(std::make_shared<views::ViewController>());
            window->rootViewController()->view()->addSubview(badge);
            badge->setFrame({20, 40, 22, 16});
            advance(0);
            if (auto path = support::keptPicture("shell3", "burger-badge-count.png"))
                views::Renderer::renderToPNG(*badge, *path, 3);
        }
    }
}

TEST_F(MasterBurgerBadgeTest, AReportWithoutACountIsLoggedAndChangesNothing) {
    report("BackendProviderFailedBadge", 2);
    base::Log::Capture log;
    report("BackendProviderFailedBadge", base::Value());
    // A text is no count either: taken as a number it would replace the 2 and show 3.
    report("BackendProviderFailedBadge", "3");
    EXPECT_TRUE(log.contains("INTERNAL ERROR: Bad badge value received."));
    EXPECT_EQ(shown(), "  2  ");
}

}  // namespace
}  // namespace murvel::test
