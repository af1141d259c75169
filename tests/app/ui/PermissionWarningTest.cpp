// The permission warning strip and badges: the strip opens only while a switched-on source lacks its
// permission and explains the first problem in a hint box; each badge shows for its own kinds and reports its
// count to the burger badge under its own name.
#include <gtest/gtest.h>

#include "Providers/PermissionDetector.h"
#include "Providers/ProvidersManager.h"
#include "UiFixture.h"
#include "base/DispatchQueue.h"
#include "base/NotificationCenter.h"
#include "base/UserDefaults.h"
#include "shell/MasterBurgerBadge.h"
#include "ui/HintBoxView.h"
#include "ui/PermissionDetectorBadge.h"
#include "ui/PermissionDetectorView.h"
#include "views/Control.h"

namespace murvel {
namespace {

using A = device::AuthorizationStatus;

class PermissionWarningTest : public test::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        switches("");
        PermissionDetector::setAuthorizationSource([this] { return authorizations; });
        posts = base::NotificationCenter::defaultCenter().addObserver(
            PermissionDetector::UpdateBurgerBadgeNotification, nullptr, [this](const base::Notification& n) {
                badgePosts.emplace_back(n.userInfo.getString("badgeName")->str(),
                                        n.userInfo.get("badgeCount").intValue());
            });
    }
    void TearDown() override {
        posts.cancel();
        switches("");
        PermissionDetector::setAuthorizationSource(nullptr);
        UiTest::TearDown();
    }
    // Turns on the switches named by letters: p photos, c contacts, k calendars, l locations.
    static void switches(const std::string& on) {
        const char letters[] = "pckl";
        const auto& table = ProvidersManager::activeProviderTable();
        for (std::size_t i = 0; i < table.size(); ++i)
            base::UserDefaults::standard().setBool(table[i].settingsKey,
                                                   on.find(letters[i]) != std::string::npos);
    }
    // A change the strip and badges follow, handed to the main queue.
    void providersChanged() {
        base::NotificationCenter::defaultCenter().post(ProvidersManager::UpdatedProvidersNotification,
                                                       nullptr);
        runUntilIdle();
    }

    PermissionDetector::Authorizations authorizations{A::Authorized, A::Authorized, A::Authorized,
                                                      A::Authorized};
    std::vector<std::pair<std::string, long long>> badgePosts;
    base::ObserverToken posts;
};

TEST_F(PermissionWarningTest, StripOpensWhileAProblemExistsAndExplainsIt) {
    auto host = root->view();
    auto strip = PermissionDetectorView::create({0, 100, 390, 56});
    host->addSubview(strip);
    strip->installHeightConstraints(host, 56);
    host->layoutIfNeeded();
    EXPECT_FALSE(strip->isOpen());
    EXPECT_EQ(strip->frame().height(), 0);

    // Only the photos switch on, location allowed only in use: the schedule's problem opens the strip.
    switches("p");
    authorizations.location = A::AuthorizedWhenInUse;
    providersChanged();
    EXPECT_TRUE(strip->isOpen());
    EXPECT_EQ(strip->closeConstraint.lock()->priority(), PermissionDetectorView::OpenPriority);
    EXPECT_EQ(strip->frame().height(), 56);

    strip->warningButton->sendActionsForControlEvents(views::ControlEvent::TouchUpInside);
    auto hint = strip->hintBox();
    ASSERT_TRUE(hint);
    EXPECT_EQ(hint->message(), PermissionDetector::warningText(256));
    EXPECT_EQ(hint->buttonLabels(), (std::vector<std::string>{"Settings", "OK"}));
    EXPECT_FALSE(hint->cancelAnywhereOk());
    auto settings =
        std::static_pointer_cast<views::Control>(hint->boxView()->viewWithTag(HintBoxView::FirstButtonTag));
    ASSERT_TRUE(settings);
    settings->sendActionsForControlEvents(views::ControlEvent::TouchUpInside);
    runUntilIdle();
    EXPECT_EQ(views::Application::shared().openedURLs(), std::vector<std::string>{"app-settings:"});

    // Switched off again: the strip collapses on the next activation.
    switches("");
    base::NotificationCenter::defaultCenter().post(views::AppNotification::DidBecomeActive, nullptr);
    runUntilIdle();
    EXPECT_FALSE(strip->isOpen());
    EXPECT_EQ(strip->frame().height(), 0);
}

TEST_F(PermissionWarningTest, BadgesShowForTheirKindsAndAddUpOnTheBurger) {
    auto burger = MasterBurgerBadge::create({0, 0, 20, 20});
    auto photos = PermissionDetectorBadge::create({0, 0, 20, 20});
    auto locations = PermissionDetectorBadge::create({0, 0, 20, 20});
    photos->setWatchProblems(68);
    locations->setWatchProblems(17);
    runUntilIdle();
    EXPECT_EQ(photos->alpha(), 0);
    EXPECT_EQ(badgePosts.back(), (std::pair<std::string, long long>{"PermissionDetectorBadge-11", 0}));

    // Photos on with its access restricted, locations on but allowed only in use: both show.
    switches("pl");
    authorizations.photos = A::Restricted;
    authorizations.location = A::AuthorizedWhenInUse;
    badgePosts.clear();
    providersChanged();
    EXPECT_EQ(photos->alpha(), 1);
    EXPECT_EQ(locations->alpha(), 1);
    EXPECT_EQ(badgePosts, (std::vector<std::pair<std::string, long long>>{
                              {"PermissionDetectorBadge-44", 1}, {"PermissionDetectorBadge-11", 1}}));
    EXPECT_EQ(burger->activeItems["PermissionDetectorBadge-44"], 1);
    EXPECT_EQ(burger->countLabel->text(), "  2  ");

    // All switches off: nothing shows, whatever the permissions.
    switches("");
    providersChanged();
    EXPECT_EQ(photos->alpha(), 0);
    EXPECT_EQ(locations->alpha(), 0);
    EXPECT_EQ(burger->containerView->alpha(), 0);
}

}  // namespace
}  // namespace murvel
