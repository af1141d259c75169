// The permission problem bits for the switches and authorizations, the strip's text and the badges' posts.
#include <gtest/gtest.h>

#include "Providers/PermissionDetector.h"
#include "Providers/ProvidersManager.h"
#include "base/NotificationCenter.h"
#include "base/UserDefaults.h"

namespace murvel {
namespace {

using device::AuthorizationStatus;
using A = AuthorizationStatus;

// Checks the detector in three stages: problem bits from switches and authorizations, the text for
// a set of bits, and the badge posts for a mask. Switches live in the standard user defaults and
// the authorization source is set globally, so both outlast a test and are cleared around each
// one. The first test passes authorizations in directly, while the badge test installs a source
// for postBadge to read.
class PermissionDetectorTest : public ::testing::Test {
protected:
    void SetUp() override { switches(""); }
    void TearDown() override {
        switches("");
        PermissionDetector::setAuthorizationSource(nullptr);
    }
    // Turns on the switches named by letters: p photos, c contacts, k calendars, l locations.
    static void switches(const std::string& on) {
        // Letter i belongs to row i of the provider table, so this string has to keep the table's
        // order. That order differs from the one in Authorizations, which starts with location.
        const char letters[] = "pckl";
        const auto& table = ProvidersManager::activeProviderTable();
        // Letters that are missing switch their row off, so each call replaces the whole state and
        // an empty string clears it.
        for (std::size_t i = 0; i < table.size(); ++i)
            base::UserDefaults::standard().setBool(table[i].settingsKey,
                                                   on.find(letters[i]) != std::string::npos);
    }
};

TEST_F(PermissionDetectorTest, ProblemBitsFollowTheSwitchesAndAuthorizations) {
    // A switch that is on without permission gives a base bit: 1 location, 2 contacts, 4 photos, 8
    // calendars. A restricted authorization adds the same bit shifted left by four, so restricted
    // contacts give 2 + 32 = 34. Photos also depend on location: 256 when it falls short of
    // Authorized, with 512 added when it is restricted. Sources that are switched off add nothing,
    // whatever their authorization.
    struct Case {
        const char* on;
        PermissionDetector::Authorizations authorizations;  // location, contacts, photos, calendars
        unsigned bits;
    } cases[] = {
        {"", {A::Restricted, A::Denied, A::Denied, A::Denied}, 0},
        {"p", {A::AuthorizedWhenInUse, A::Denied, A::Authorized, A::Denied}, 256},
        {"p", {A::Restricted, A::NotDetermined, A::Restricted, A::NotDetermined}, 256 | 512 | 68},
        {"l", {A::AuthorizedWhenInUse}, 1},
        {"l", {A::Restricted}, 17},
        {"l", {A::Authorized}, 0},
        {"pckl", {A::Authorized, A::Denied, A::Denied, A::Restricted}, 2 | 4 | 136},
        {"ck", {A::NotDetermined, A::Restricted, A::Denied, A::Authorized}, 34},
    };
    for (const auto& c : cases) {
        switches(c.on);
        EXPECT_EQ(PermissionDetector::allProblemsDetected(c.authorizations), c.bits) << c.on;
    }
}

TEST_F(PermissionDetectorTest, TheStripExplainsTheFirstProblemThatApplies) {
    // Photos' need for location comes before the denial of photos itself: with 256 and 4 both set,
    // the location advice is shown.
    EXPECT_NE(
        PermissionDetector::warningText(256 | 4).find("Location > ALWAYS.\n\nYou can also turn off all apps"),
        std::string::npos);
    EXPECT_NE(
        PermissionDetector::warningText(256 | 512).find("Unfortunately your location service is restricted."),
        std::string::npos);
    // Photos come before contacts here, and the restricted bit 64 within 68 selects the text about
    // a restriction instead of the one pointing to the settings.
    EXPECT_EQ(
        PermissionDetector::warningText(68 | 2),
        "You have turned on the images app, but Murvel does not have permission to access this data. Please "
        "have this restriction removed or turn off the images apps to resolve this problem.");
    EXPECT_EQ(
        PermissionDetector::warningText(8),
        "You have turned on the calendars app, but Murvel does not have permission to access this data.\n\n"
        "In Murvel's system settings choose:\nCalendars > On.\n\nYou can also turn off the calendars app to "
        "resolve this problem.");
    EXPECT_EQ(PermissionDetector::warningText(0), "Sorry, no help available.\nPlease contact Murvel.");
}

TEST_F(PermissionDetectorTest, BadgesPostTheirCountUnderTheirOwnName) {
    // With photos, contacts and locations on, these authorizations give 1 for location, 2 for
    // contacts and 256 for photos lacking full location access, 259 together.
    PermissionDetector::setAuthorizationSource([] {
        return PermissionDetector::Authorizations{A::AuthorizedWhenInUse, A::Denied, A::Authorized,
                                                  A::Authorized};
    });
    switches("pcl");
    std::vector<std::pair<std::string, std::int64_t>> posts;
    auto token = base::NotificationCenter::defaultCenter().addObserver(
        PermissionDetector::UpdateBurgerBadgeNotification, nullptr, [&](const base::Notification& n) {
            posts.emplace_back(n.userInfo.get("badgeName").stringValue(),
                               n.userInfo.get("badgeCount").intValue());
        });
    // The mask picks out the problems a badge stands for: 17 & 259 is 1 and 34 & 259 is 2, so both
    // post a count of 1. 68 & 259 is 0, which returns false but still posts, with count 0.
    EXPECT_TRUE(PermissionDetector::postBadge(17));
    EXPECT_TRUE(PermissionDetector::postBadge(34));
    EXPECT_FALSE(PermissionDetector::postBadge(68));
    // The name ends in the mask written in hexadecimal: 17 is 11, 34 is 22 and 68 is 44.
    EXPECT_EQ(posts, (std::vector<std::pair<std::string, std::int64_t>>{{"PermissionDetectorBadge-11", 1},
                                                                        {"PermissionDetectorBadge-22", 1},
                                                                        {"PermissionDetectorBadge-44", 0}}));
}

}  // namespace
}  // namespace murvel
