// The permission warnings of the apps screens: the strip open above the on-device apps with their badges, its
// explanation, the burger badge counting the badges, and the Facebook failure scene of an attach.
#include "InProcessBackend.h"
#include "LookBook.h"
#include "Providers/PermissionDetector.h"
#include "Providers/ProvidersManager.h"
#include "base/UserDefaults.h"
#include "model/HTMLColor.h"
#include "ui/FacebookConnectFailedViewController.h"
#include "ui/PermissionDetectorBadge.h"
#include "ui/PermissionDetectorView.h"
#include "views/Label.h"
#include "views/Storyboard.h"

namespace page_Permissions {

using A = device::AuthorizationStatus;

// Photos and locations switched on; photo access restricted and location allowed only in use.
void permissionProblems() {
    // Writes a value for each provider in the table, not just for the two that are switched on, so
    // settings left by an earlier page cannot show through. The choice goes by position: entries 0
    // and 3 become true, the others false. Reordering the provider table would therefore switch on
    // different apps.
    const auto& table = murvel::ProvidersManager::activeProviderTable();
    for (std::size_t i = 0; i < table.size(); ++i)
        base::UserDefaults::standard().setBool(table[i].settingsKey, i == 0 || i == 3);
    // The fixed answers replace the detector's source for the whole process, not for one view, and
    // stay until clearPermissionProblems runs. The four values are positional: the first is the
    // location status and the third that of the photos.
    murvel::PermissionDetector::setAuthorizationSource([] {
        return murvel::PermissionDetector::Authorizations{A::AuthorizedWhenInUse, A::Authorized,
                                                          A::Restricted, A::Authorized};
    });
}

// Undoes permissionProblems, and each page that caused the problems calls it at its end. The
// settings are removed rather than set to false, so they count as not stored again, and the
// authorization source goes back to null.
void clearPermissionProblems() {
    for (const auto& row : murvel::ProvidersManager::activeProviderTable())
        base::UserDefaults::standard().removeObjectForKey(row.settingsKey);
    murvel::PermissionDetector::setAuthorizationSource(nullptr);
}

// A plain apps screen: a title, the warning strip and one row per on-device app with its badge.
std::shared_ptr<murvel::PermissionDetectorView> appsScreen(lookbook::Stage& stage) {
    // The problems are in place before the strip and the badges are created, so these meet them
    // from the start. They are left in place on return, because a caller may still want to open
    // the explanation; clearing them is the caller's task.
    permissionProblems();
    auto host = stage.root->view();
    host->setBackgroundColor(*murvel::HTMLColor::colorWithHTMLColor("F4F3F7"));
    auto title = std::make_shared<views::Label>();
    title->setFrame({20, 60, 350, 36});
    title->setFont(gfx::Font("ProximaNova-Semibold", 26));
    title->setText("Apps");
    host->addSubview(title);

    auto strip = murvel::PermissionDetectorView::create({0, 110, 390, 64});
    host->addSubview(strip);
    // The strip joins the host first, since its height constraints are installed with that host.
    strip->installHeightConstraints(host, 64);

    const auto& table = murvel::ProvidersManager::activeProviderTable();
    const char* names[] = {"Images", "Contacts", "Calendars", "Locations"};
    const unsigned monitors[] = {68, 34, 136, 17};
    // The bound of 4 keeps the index inside the two arrays above, whatever the length of the
    // provider table; a shorter table gives fewer rows.
    for (std::size_t i = 0; i < table.size() && i < 4; ++i) {
        // Rows are 59 high on a pitch of 60, which leaves a line of the background between them.
        // The fourth row starts at 196 + 3 * 60 = 376.
        const double y = 196 + 60.0 * static_cast<double>(i);
        auto row = views::View::create({0, y, 390, 59});
        row->setBackgroundColor(gfx::Color::white());
        auto label = std::make_shared<views::Label>();
        label->setFrame({20, 0, 250, 59});
        label->setFont(gfx::Font("ProximaNova-Regular", 18));
        label->setText(names[i]);
        row->addSubview(label);
        auto badge = murvel::PermissionDetectorBadge::create({300, 18, 24, 24});
        // Names, monitor values and provider table are matched by index alone, so their orders
        // must agree. The values for rows 0 and 3 are the ones the burger page uses for its two
        // badges.
        badge->setWatchProblems(monitors[i]);
        row->addSubview(badge);
        auto state = std::make_shared<views::Label>();
        state->setFrame({334, 0, 40, 59});
        state->setFont(gfx::Font("ProximaNova-Regular", 15));
        state->setTextColor(gfx::Color::fromWhite(0.5));
        // Reads the stored setting back instead of repeating the rule, so rows 0 and 3 say "On"
        // and the other two "Off".
        state->setText(base::UserDefaults::standard().boolForKey(table[i].settingsKey) ? "On" : "Off");
        row->addSubview(state);
        host->addSubview(row);
    }
    host->layoutIfNeeded();
    stage.advance(1);
    return strip;
}

lookbook::Page strip("permission-warning",
                     "The apps screen's warning strip open, with the badges of two apps",
                     [](lookbook::Stage& stage) {
                         // The strip returned here is not needed, as the host view holds it
                         // already. The clean-up waits until appsScreen has advanced the stage by
                         // a second.
                         appsScreen(stage);
                         clearPermissionProblems();
                     });

lookbook::Page explanation("permission-warning-help", "The warning strip's explanation with Settings and OK",
                           [](lookbook::Stage& stage) {
                               auto view = appsScreen(stage);
                               // The press comes while the permission problems still hold;
                               // clearing them earlier could take away what the explanation is
                               // about.
                               view->pressedWarningButton();
                               stage.advance(1);
                               clearPermissionProblems();
                           });

lookbook::Page burger("permission-burger-badge", "The burger badge counting two permission badges",
                      [](lookbook::Stage& stage) {
                          lookbook::FeedShell shell(stage);
                          permissionProblems();
                          // These badges are put into no view, so the vector is what keeps them
                          // alive while the stage advances. Being declared after the shell, it is
                          // destroyed before it.
                          std::vector<std::shared_ptr<murvel::PermissionDetectorBadge>> badges;
                          for (unsigned monitor : {68u, 17u}) {
                              badges.push_back(murvel::PermissionDetectorBadge::create({0, 0, 20, 20}));
                              badges.back()->setWatchProblems(monitor);
                          }
                          stage.advance(1);
                          // Both the permission state and the storyboard registry outlive this
                          // page, so they are reset here for the pages that follow.
                          clearPermissionProblems();
                          views::Storyboard::clearRegistry();
                      });

lookbook::Page facebook("facebook-connect-failed",
                        "The scene shown over the apps screen when Facebook answers with a temporary failure",
                        [](lookbook::Stage& stage) {
                            // Declared first so that it is still there while the apps screen
                            // loads, the failure scene is presented and the stage advances.
                            lookbook::LiveBackend live;
                            murvel::FacebookConnectFailedViewController::presentFrom(
                                lookbook::showAppsScreen(stage));
                            stage.advance(1);
                        });

}  // namespace page_Permissions
