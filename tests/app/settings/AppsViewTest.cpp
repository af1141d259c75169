// The apps list and its rows against a registry of scripted lists: what rebuilds the rows, the section
// delimiters and the enabled count, the on-device rows (masks, the locations note, a refused switch), the web
// rows' lines open and closed, the mobile-data switch with its warning, and the two side-menu badges.
#include "app/StandInHooks.h"
#include "app/account/AccountFixture.h"

#include "ui/MurvelActivityIndicator.h"

#include "Providers/PermissionDetector.h"
#include "Providers/ProvidersManager.h"
#include "Vello/JSONVelloRetriever.h"
#include "ViewControllers/apps/AppsConfigurationActiveCellView.h"
#include "ViewControllers/apps/AppsConfigurationPassiveCellView.h"
#include "ViewControllers/apps/AppsViewController.h"
#include "ViewControllers/apps/ConnectSubViewController.h"
#include "ViewControllers/apps/MobileNetworkUploadView.h"
#include "ViewControllers/apps/ProviderCells.h"
#include "ViewControllers/apps/ProvidersViewController.h"
#include "base/Settings.h"
#include "base/UserDefaults.h"
#include "device/AlertPresenter.h"
#include "device/WebSignInPage.h"
#include "services/FacebookController.h"
#include "services/GoogleSignInClient.h"
#include "services/InstagramController.h"
#include "shell/WheelsMenuViewController.h"
#include "support/FakeDeviceStores.h"
#include "ui/PermissionDetectorBadge.h"
#include "ui/PermissionDetectorView.h"
#include "ui/UploadSuspendedWarning.h"
#include "views/ImageView.h"
#include "views/Label.h"
#include "views/Switch.h"
#include "views/TestDriver.h"

namespace murvel::test {
namespace {

using support::FakeTransport;

// The backend's answer for provider types, in list order. Dropbox and Mail carry a credentialType
// and get a web row each; the third type has none and must not appear, so these three entries make
// two rows.
constexpr const char* Types = R"([{"id":12,"uuid":"u-12","displayName":"Dropbox","credentialType":3},
                                  {"id":5,"uuid":"u-5","displayName":"Mail","credentialType":4},
                                  {"id":14,"uuid":"u-14","displayName":"No credentials"}])";
// Two accounts for type 12 and one for type 5, with one failure among them. The tests count on
// these numbers: three enabled accounts, three lines on the Dropbox row (two accounts and the add
// line) and a failed-account badge of 1.
constexpr const char* Accounts = R"([{"id":1,"providerType":12,"displayName":"anna@dropbox","failed":false},
                                     {"id":2,"providerType":12,"displayName":"work@dropbox","failed":true},
                                     {"id":3,"providerType":5,"displayName":"anna@mail.example"}])";

// Puts a fresh registry on a scripted backend, fake device stores and a permission question that
// answers itself. Nothing is fetched in SetUp: a test first changes the scripted members or stored
// switches it needs, then calls loadLists() and open(), in either order. Time moves only when a
// test advances it.
class AppsViewTest : public AccountFixture {
protected:
    void SetUp() override {
        AccountFixture::SetUp();
        // Some tests replace this hook, which outlives the fixture, so the installed one is kept
        // here and put back in TearDown.
        installedStage = ShellHooks::installed().onboardingStage;
        // The stored switches outlive a test. One left on would raise the enabled count, for
        // example from 3 to 4 in the first test.
        for (const auto& row : ProvidersManager::activeProviderTable())
            base::UserDefaults::standard().removeObjectForKey(row.settingsKey);
        base::UserDefaults::standard().removeObjectForKey(UploadSuspendedWarning::SuppressedKey);
        // The stores are handed out through this fixture, so TearDown must replace the environment
        // before the fixture goes.
        ProvidersManager::setEnvironment({[] { return std::optional<std::string>("user-1"); },
                                          [] { return std::optional<std::string>("DEVICE-1"); },
                                          [this] { return stores; }});
        auto screens = test::standInProviderScreens();
        // The question is recorded and answered within the same call, so no alert has to be
        // driven. With sayYes left at false the answer is "No".
        screens.askPermission = [this](const std::shared_ptr<views::ViewController>&,
                                       const std::string& question, std::function<void(bool)> answer) {
            questions.push_back(question);
            answer(sayYes);
        };
        screensInPlace.emplace(screens);
        // The answers are read from the members at the time of each request. A test can therefore
        // assign accounts and reload to play a changed backend. A path that begins with none of
        // these prefixes gets nullopt and is left to the fake's other answers.
        fake->setResponder([this](const net::Request& request) -> std::optional<net::Result> {
            const std::string path = request.url.path();
            if (path.rfind("/Vello/getallprovidertypes/", 0) == 0) return FakeTransport::answer(200, types);
            if (path.rfind("/Vello/clientidsandscopes", 0) == 0) return FakeTransport::answer(200, scopes);
            if (path.rfind("/Vello/getproviders/", 0) != 0) return std::nullopt;
            return FakeTransport::answer(200, accounts);
        });
        fake->setFallback(FakeTransport::answer(200, "ok"));
        // Every web service can be connected in this build (the rows without a client id are tried apart).
        base::Dictionary clients;
        for (const char* key : {"googleClientId", "microsoftClientId", "spotifyClientId", "dropboxAppKey",
                                "twitterConsumerKey", "evernoteConsumerKey"})
            clients.set(key, "client-1");
        base::Settings::setForTesting(clients);
        // Made after the environment, the screens, the answers and the settings, so whatever it
        // reads from them is already this test's own.
        registry = ProvidersManager::make();
        // Keeps each badge post in order as a name and a count, so badgePosts.back() is the latest
        // report of whichever badge posted last.
        badges = base::NotificationCenter::defaultCenter().addObserver(
            "UpdateBurgerBadgeNotification", nullptr, [this](const base::Notification& n) {
                badgePosts.emplace_back(n.userInfo.get("badgeName").stringValue(),
                                        n.userInfo.get("badgeCount").intValue());
            });
    }
    // The observer goes first because its callback writes to badgePosts, and the screen goes
    // before the registry it was built on. The rest undoes global state: environment, screens,
    // network source, onboarding hook and settings would otherwise reach into the next test.
    void TearDown() override {
        badges.cancel();
        screen.reset();
        registry.reset();
        ProvidersManager::setEnvironment({});
        screensInPlace.reset();
        UploadSuspendedWarning::setNetworkSource(nullptr);
        ShellHooks::installed().onboardingStage = installedStage;
        base::Settings::reload();
        AccountFixture::TearDown();
    }
    // The registry waits FirstFetchDelay before its first fetch, so the clock has to pass that
    // before the answers can be delivered. The ASSERT leaves only this helper: a test carries on
    // after a failure here.
    void loadLists() {
        advance(ProvidersManager::FirstFetchDelay);
        runUntilIdle();
        ASSERT_TRUE(registry->providersLoaded());
    }
    // Presents the screen on the fixture's root, then lets queued work and half a second pass so
    // that layout has settled. The reference belongs to screen and lasts only as long as screen
    // does.
    AppsConfigurationView& open() {
        screen = std::make_shared<AppsViewController>(registry);
        root->present(screen, false);
        runUntilIdle();
        advance(0.5);
        return *screen->appsView;
    }
    // Gives the rows of one kind in stacking order and skips the delimiters. The cast also accepts
    // derived rows, so asking for AppsConfigurationActiveCellView finds the photos row with the
    // mobile-data switch too. The result is a snapshot: after a rebuild it still holds the old
    // rows, so call it again. The screen must be open.
    template <class Row>
    std::vector<std::shared_ptr<Row>> rows() {
        std::vector<std::shared_ptr<Row>> found;
        for (const auto& view : screen->appsView->stackedViews())
            if (auto row = std::dynamic_pointer_cast<Row>(view)) found.push_back(row);
        return found;
    }
    // The network keeps the providers from uploading (no network, a provider switched on), or it does not.
    static void networkPrevents(bool prevents) {
        // The flag is captured by value, so the source stays valid after this returns. The post
        // carries no sender, which makes an open list rebuild its rows; changing the source alone
        // would tell nobody.
        UploadSuspendedWarning::setNetworkSource([prevents] { return prevents; });
        base::NotificationCenter::defaultCenter().post(ProvidersManager::UpdatedProvidersNotification);
    }

    std::shared_ptr<ProvidersManager> registry;
    // Optional so that the hooks can go in during SetUp and come out at a chosen point in
    // TearDown, not when the fixture is destroyed.
    std::optional<test::HooksInPlace<ProviderHooks>> screensInPlace;
    std::shared_ptr<AppsViewController> screen;
    std::shared_ptr<support::FakePhotoLibrary> photos = std::make_shared<support::FakePhotoLibrary>();
    std::shared_ptr<support::FakeContactStore> contacts = std::make_shared<support::FakeContactStore>();
    std::shared_ptr<support::FakeLocationManager> location = std::make_shared<support::FakeLocationManager>();
    // Built from the three fakes above, which must stay declared before it because members are
    // initialised in declaration order. The pointers are shared, so a status set on photos or
    // location is what the code under test sees.
    ProvidersManager::PermissionStores stores{photos, contacts,
                                              std::make_shared<support::FakeCalendarStore>(), location};
    base::StartUpHook<std::string()> installedStage{"AppsViewTest: the onboarding stage installed"};
    std::vector<std::string> questions;
    bool sayYes = false;
    std::string accounts = Accounts;
    std::string types = Types, scopes = "{}";
    // badgePosts is declared after this token and so is destroyed before it. That is why TearDown
    // cancels the observer explicitly.
    base::ObserverToken badges;
    std::vector<std::pair<std::string, std::int64_t>> badgePosts;
};

TEST_F(AppsViewTest, RowsFollowTheRegistryButNotTheSwitchesOwnNotification) {
    auto& apps = open();
    EXPECT_TRUE(apps.stackedViews().empty());  // not loaded yet: the indicator keeps turning
    EXPECT_FALSE(screen->activityIndicator->isHidden());
    loadLists();
    // A delimiter, four on-device rows, a delimiter and the two web types that have credentials.
    ASSERT_EQ(apps.stackedViews().size(), 8u);
    // With the two web rows and two delimiters this makes the eight views: 1 + 4 + 1 + 2.
    EXPECT_EQ(rows<AppsConfigurationActiveCellView>().size(), 4u);
    EXPECT_EQ(rows<AppsConfigurationPassiveCellView>().size(), 2u);
    EXPECT_TRUE(rows<AppsConfigurationActiveCellView>().back()->delimiterLineView->isHidden());
    EXPECT_TRUE(screen->activityIndicator->isHidden());
    // The failed Dropbox account counts as well, and no on-device app adds to the sum because
    // SetUp cleared the switches.
    EXPECT_EQ(apps.enabledAppsCount(), 3);  // two Dropbox accounts and one mail account

    // The ids are in row order, and each mask is two bits four places apart: 68 = 64 + 4, 34 = 32
    // + 2, 136 = 128 + 8, 17 = 16 + 1. No two rows share a bit, so a badge does not react to
    // another row's problem.
    const std::pair<const char*, unsigned> masks[] = {
        {"photos", 68}, {"contacts", 34}, {"calendars", 136}, {"locations", 17}};
    auto active = rows<AppsConfigurationActiveCellView>();
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(active[i]->providerId, masks[i].first);
        EXPECT_EQ(active[i]->permissionBadge->watchProblems(), masks[i].second);
    }

    // Index 0 is the delimiter, so this is the first app row. Its identity tells whether the list
    // was rebuilt, and holding the pointer keeps the old row alive, so a new row cannot turn up at
    // the same address.
    auto first = apps.stackedViews()[1];
    // The sender string decides. "active" leaves the rows alone, so a switch is not replaced while
    // it is being used; "connectivity" below rebuilds them. Nothing is run in between, so the
    // rebuild happens within the post itself.
    base::NotificationCenter::defaultCenter().post(
        ProvidersManager::UpdatedProvidersNotification,
        base::NotificationSender(std::make_shared<std::string>("active")));
    EXPECT_EQ(apps.stackedViews()[1], first);
    base::NotificationCenter::defaultCenter().post(
        ProvidersManager::UpdatedProvidersNotification,
        base::NotificationSender(std::make_shared<std::string>("connectivity")));
    EXPECT_NE(apps.stackedViews()[1], first);

    // Without web rows no delimiter is added, and an empty subset shows none of its section.
    apps.setupActiveProviders(std::vector<std::string>{"photos"}, std::vector<base::Value>{}, nullptr);
    ASSERT_EQ(apps.stackedViews().size(), 1u);
    // Photos is now the last row of its section and still shows its line, so the line does not
    // depend on being last.
    EXPECT_FALSE(rows<AppsConfigurationActiveCellView>()[0]->delimiterLineView->isHidden());
    base::UserDefaults::standard().setBool("ActivatePhotosProvider", true);
    // The registry still holds three accounts, but the view counts what it was last set up with:
    // photos switched on and no web rows. The stored switch is read at the call, without a
    // rebuild.
    EXPECT_EQ(apps.enabledAppsCount(), 1);
}

TEST_F(AppsViewTest, ARefusedSwitchReturnsToOffAndTheLocationsNoteFollowsThePermission) {
    loadLists();
    // An undecided permission is what makes a switch ask first. For locations it is also one of
    // the two conditions for the note tested below.
    location->status = device::AuthorizationStatus::NotDetermined;
    photos->status = device::AuthorizationStatus::NotDetermined;
    auto& apps = open();
    auto active = rows<AppsConfigurationActiveCellView>();
    auto photosRow = active[0], locationsRow = active[3];
    EXPECT_FALSE(locationsRow->noteShown());
    EXPECT_DOUBLE_EQ(locationsRow->preferredHeight(), 75);

    // "No" in the question turns the switch back off.
    photosRow->onOffSwitch->setOn(true);
    photosRow->switchChanged();
    runUntilIdle();
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_FALSE(photosRow->onOffSwitch->isOn());

    // Contacts were decided before: no question, and the note appears while locations are undecided.
    auto contactsRow = active[1];
    contactsRow->onOffSwitch->setOn(true);
    contactsRow->switchChanged();
    runUntilIdle();
    EXPECT_EQ(questions.size(), 1u);
    EXPECT_TRUE(contactsRow->onOffSwitch->isOn());
    // This is the row fetched before the contacts switch changed, so the note appears on the
    // existing row without a rebuild. It takes 25 points, from 75 to 100.
    EXPECT_TRUE(locationsRow->noteShown());
    EXPECT_DOUBLE_EQ(locationsRow->preferredHeight(), 100);
    EXPECT_EQ(locationsRow->noteLabel->text(), AppsConfigurationActiveCellView::LocationsNote);
    // Denied counts as decided, so the note goes although contacts are still on. The post rebuilds
    // the list, which is why the row is fetched again and locationsRow is not reused.
    location->status = device::AuthorizationStatus::Denied;
    base::NotificationCenter::defaultCenter().post(ProvidersManager::UpdatedProvidersNotification);
    EXPECT_FALSE(
        std::static_pointer_cast<AppsConfigurationActiveCellView>(rows<AppsConfigurationActiveCellView>()[3])
            ->noteShown());
    (void)apps;
}

TEST_F(AppsViewTest, WebRowsListTheirAccountsClosedAndOpen) {
    loadLists();
    open();
    auto web = rows<AppsConfigurationPassiveCellView>();
    auto dropbox = web[0];
    EXPECT_EQ(dropbox->titleLabel->text(), "Dropbox");
    ASSERT_EQ(dropbox->lines().size(), 3u);  // two accounts and the add line
    EXPECT_EQ(dropbox->enabledProviders(), 2);
    EXPECT_FALSE(dropbox->openCloseButton->isHidden());
    EXPECT_EQ(dropbox->addButton->alpha(), 0);
    // The lines keep their place in the list whether open or closed and only their heights change,
    // so the heights in order describe the state of the row.
    auto heights = [&] {
        std::vector<double> h;
        for (const auto& line : dropbox->lines()) h.push_back(line->heightConstraint->constant());
        return h;
    };
    // Closed, the two account lines take 25 each and the add line is folded to nothing. Open, all
    // three take 45.
    EXPECT_EQ(heights(), (std::vector<double>{25, 25, 0}));
    EXPECT_EQ(dropbox->lines()[1]->failedBadge->alpha(), 1);
    dropbox->openCloseButtonPressed();
    advance(0.5);
    EXPECT_EQ(heights(), (std::vector<double>{45, 45, 45}));
    EXPECT_EQ(dropbox->lines()[1]->failedBadge->alpha(), 1);  // failed in both states
    EXPECT_EQ(dropbox->lines()[2]->titleLabel->text(), AppsConfigurationPassiveCellView::AddLineText);
    // The button's tag tells an account line from the add line: 1 for the first account, whose id
    // is 1, and 0 for adding a new one.
    EXPECT_EQ(dropbox->lines()[0]->button->tag(), 1);
    EXPECT_EQ(dropbox->lines()[2]->button->tag(), 0);
    // The open height is 65 for the row itself, 135 for three lines and 10 below them: 210.
    EXPECT_DOUBLE_EQ(dropbox->preferredHeight(), 65 + 3 * 45 + 10);

    // A type without accounts shows its add button only.
    accounts = "[]";
    registry->reloadProviders();
    runUntilIdle();
    auto empty = rows<AppsConfigurationPassiveCellView>()[0];
    EXPECT_TRUE(empty->lines().empty());
    EXPECT_TRUE(empty->openCloseButton->isHidden());
    EXPECT_EQ(empty->addButton->alpha(), 1);
    EXPECT_FALSE(empty->isUnavailable());

    // Without its client id the service says so on its row, and its "+" explains instead of signing in.
    base::Settings::setForTesting({{"dropboxAppKey", ""}});
    registry->reloadProviders();
    runUntilIdle();
    std::shared_ptr<AppsConfigurationPassiveCellView> unavailable;
    // The loop keeps the last match. Mail comes after Dropbox, so if it were marked unavailable
    // too, the title check below would fail.
    for (const auto& row : rows<AppsConfigurationPassiveCellView>())
        if (row->isUnavailable()) unavailable = row;
    ASSERT_TRUE(unavailable);
    EXPECT_LT(unavailable->addButton->alpha(), 1);
    EXPECT_EQ(unavailable->titleLabel->text(), "Dropbox");
}

// A mail account removed as a person removes it: the row opened, its line's delete tapped in the window, the
// question answered "Disconnect"; the backend is asked to remove that account, and the row follows the new
// list.
TEST_F(AppsViewTest, AMailAccountIsRemovedFromItsRow) {
    // (The preferences answered as the backend does: an error alert over the screen would take the taps.)
    fake->respond("GET", "/Vello/preferences/", 200, "[]", {}, true);
    loadLists();
    open();
    views::TestDriver driver(window);
    // Layout comes first because the tap point is worked out from frames, which may be stale after
    // a rebuild. The centre is converted to window coordinates, so the tap lands on whatever lies
    // on top there, as a finger would.
    auto tapOn = [&](const views::View& target) {
        window->layoutIfNeeded();
        driver.tap(target.convertPointTo(target.bounds().center(), window.get()));
        runUntilIdle();
        advance(0.5);
    };
    // Looked up by title each time, since a reload replaces the row objects. Returns null when
    // there is no such row, which the callers check.
    auto mailRow = [&] {
        for (const auto& row : rows<AppsConfigurationPassiveCellView>())
            if (row->titleLabel->text() == "Mail") return row;
        return std::shared_ptr<AppsConfigurationPassiveCellView>();
    };
    auto mail = mailRow();
    ASSERT_TRUE(mail);
    ASSERT_EQ(mail->lines().size(), 2u);  // the account and the add line
    tapOn(*mail->openCloseButton);
    ASSERT_EQ(mail->lines()[0]->button->alpha(), 1) << "the row did not open";

    auto& alerts = device::AlertPresenter::shared();
    // Forgets the requests made while loading, so the count below covers only what the removal
    // sends.
    fake->clearJournal();
    tapOn(*mail->lines()[0]->button);
    auto question = alerts.current();
    ASSERT_TRUE(question) << "no question before the account goes";
    EXPECT_EQ(question->message, "Are you sure you want to disconnect this account for this provider?");
    EXPECT_EQ(question->title, "anna@mail.example");  // the account it is about
    // Set before the confirmation because the list is fetched again after the removal; set later,
    // the old account could come back. This list also drops the second Dropbox account, which the
    // test does not look at.
    accounts = R"([{"id":1,"providerType":12,"displayName":"anna@dropbox","failed":false}])";
    ASSERT_TRUE(alerts.chooseAction("Disconnect"));
    runUntilIdle();
    advance(1);
    auto paths = pathsSent();
    EXPECT_EQ(std::count(paths.begin(), paths.end(), "removeprovider/sess-1/3"), 1);
    mail = mailRow();
    ASSERT_TRUE(mail);
    EXPECT_TRUE(mail->lines().empty()) << "the removed account is still listed";
    EXPECT_EQ(mail->addButton->alpha(), 1);
}

TEST_F(AppsViewTest, TheMobileDataWarningShowsUntilClosedForGoodAndTheBadgesReport) {
    // Any stage but "onboardingDone" serves here: it gives the photos row that carries the
    // mobile-data switch.
    ShellHooks::installed().onboardingStage = [] { return std::string("images"); };
    base::UserDefaults::standard().setBool("ActivatePhotosProvider", true);
    networkPrevents(true);
    runUntilIdle();
    loadLists();
    open();
    auto photosRow = std::dynamic_pointer_cast<AppsConfigurationActivePhotoCellView>(
        rows<AppsConfigurationActiveCellView>()[0]);
    ASSERT_TRUE(photosRow);  // onboarding is not done: the photos row carries the switch
    // The reference lives inside photosRow. That pointer keeps the view usable after the list is
    // rebuilt further down.
    auto& upload = *photosRow->mobileNetworkUploadView;
    EXPECT_TRUE(upload.visible);
    EXPECT_TRUE(upload.warningShown());
    EXPECT_DOUBLE_EQ(upload.preferredHeight(),
                     MobileNetworkUploadView::SwitchHeight + MobileNetworkUploadView::WarningHeight);

    auto badge = MobileUploadPermissionBadge::create({0, 0, 20, 20});
    // The check follows the badge's creation with no queued work run in between, so the count must
    // be out by the time create() returns.
    EXPECT_EQ(badgePosts.back(), (std::pair<std::string, std::int64_t>{"MobileUploadPermissionBadge", 1}));
    upload.showView(false);  // collapsed even while the rule holds; the badge does not care
    EXPECT_DOUBLE_EQ(upload.preferredHeight(), 0);
    // Whether the warning is due comes from the network, the switches and the stored choice, not
    // from the view, so collapsing the view leaves it true.
    EXPECT_TRUE(UploadSuspendedWarning::isDue());
    EXPECT_FALSE(UploadSuspendedWarning::isDue(true));  // mobile data allowed

    upload.showView(true);
    // Emptied so that the 0 found below can only have been posted by closing the warning.
    badgePosts.clear();
    upload.closeWarningMessageButtonPressed();
    runUntilIdle();
    // The network still prevents uploads and photos is still on, so only the stored choice to
    // close the warning can make this false.
    EXPECT_FALSE(UploadSuspendedWarning::isDue());
    EXPECT_EQ(badgePosts.back(), (std::pair<std::string, std::int64_t>{"MobileUploadPermissionBadge", 0}));
    // The list was rebuilt (the notification carried no object): the new photos row shows no warning.
    auto rebuilt = std::dynamic_pointer_cast<AppsConfigurationActivePhotoCellView>(
        rows<AppsConfigurationActiveCellView>()[0]);
    ASSERT_TRUE(rebuilt);
    EXPECT_NE(rebuilt, photosRow);
    EXPECT_FALSE(rebuilt->mobileNetworkUploadView->warningShown());
    base::UserDefaults::standard().removeObjectForKey(UploadSuspendedWarning::SuppressedKey);
    base::UserDefaults::standard().removeObjectForKey("ActivatePhotosProvider");

    // Once onboarding is done the photos row is the plain one.
    ShellHooks::installed().onboardingStage = [] { return std::string("onboardingDone"); };
    // Replacing the hook notifies nobody. The kind of photos row is chosen when the rows are
    // built, so they have to be rebuilt by hand.
    screen->appsView->reloadProviders();
    EXPECT_FALSE(std::dynamic_pointer_cast<AppsConfigurationActivePhotoCellView>(
        rows<AppsConfigurationActiveCellView>()[0]));
}

// The apps screen carries the permission warning strip above its list: shut while nothing is missing, open
// (and the list below it) once a switched-on app lacks its permission.
TEST_F(AppsViewTest, TheWarningStripOpensAboveTheListWhileAPermissionIsMissing) {
    using A = device::AuthorizationStatus;
    PermissionDetector::Authorizations granted{A::Authorized, A::Authorized, A::Authorized, A::Authorized};
    // Captured by reference, so changing granted below is enough to change what the detector
    // reads. The source must be cleared before this function returns, because granted ends with
    // it.
    PermissionDetector::setAuthorizationSource([&granted] { return granted; });
    base::UserDefaults::standard().setBool("ActivatePhotosProvider", true);
    loadLists();
    open();
    auto& strip = *screen->permissionDetectorView;
    // Measured while the strip is shut, so the later check shows the list moved by exactly the
    // strip's height.
    const double listTop = screen->appsView->frame().y();
    EXPECT_FALSE(strip.isOpen());
    EXPECT_EQ(strip.frame().height(), 0);

    granted.photos = A::Denied;
    base::NotificationCenter::defaultCenter().post(ProvidersManager::UpdatedProvidersNotification);
    runUntilIdle();
    advance(1);
    EXPECT_TRUE(strip.isOpen());
    EXPECT_EQ(strip.frame().height(), AppsConfigurationView::PermissionStripHeight);
    EXPECT_EQ(screen->appsView->frame().y(), listTop + AppsConfigurationView::PermissionStripHeight);
    // The bottom edge stays at the bottom of the parent: the list gets shorter by the strip's
    // height and is not pushed off the screen.
    EXPECT_EQ(screen->appsView->frame().maxY(), strip.superview()->bounds().height());
    PermissionDetector::setAuthorizationSource(nullptr);
    base::UserDefaults::standard().removeObjectForKey("ActivatePhotosProvider");
}

TEST_F(AppsViewTest, TheFailedAccountBadgeWaitsForTheRegistryThenCountsFailures) {
    auto badge = BackendProviderFailedBadge::create({0, 0, 20, 20}, registry);
    // Before the lists arrive the badge stays silent and does not post 0, since an unknown number
    // of failures is not the same as none.
    EXPECT_TRUE(badgePosts.empty());  // the lists have not arrived
    EXPECT_EQ(badge->alpha(), 0);
    loadLists();
    runUntilIdle();
    ASSERT_FALSE(badgePosts.empty());
    // Of the three accounts only work@dropbox has failed.
    EXPECT_EQ(badgePosts.back(), (std::pair<std::string, std::int64_t>{"BackendProviderFailedBadge", 1}));
    advance(0.6);
    EXPECT_EQ(badge->alpha(), 1);
}

TEST_F(AppsViewTest, OneServicesAccountsListThemThenTheAddRowAndFollowTheRequest) {
    loadLists();
    // A request of the test's own, apart from the registry's fetches. It is completed before the
    // screen gets it, so the first row count comes from an answer already there.
    auto request = JSONVelloRetriever::withCommand("getproviders");
    request->fetch();
    runUntilIdle();
    auto accountsScreen = std::make_shared<ConnectProvidersViewController>(registry);
    root->present(accountsScreen, false);
    runUntilIdle();
    accountsScreen->setProviderType(registry->passiveProviderForId(base::Value(12)), request);
    EXPECT_EQ(accountsScreen->providersView->numberOfRowsInSection(0),
              3);  // two Dropbox accounts and the add row
    accounts = "[]";
    // The same request runs again and the screen takes its new answer without being told: two
    // accounts and the add row become the add row alone. The registry is not reloaded.
    request->fetch();
    runUntilIdle();
    EXPECT_EQ(accountsScreen->providersView->numberOfRowsInSection(0), 1);  // only the add row
    // The filter works on the raw answer. Of its three accounts only the mail one has providerType
    // 5.
    EXPECT_TRUE(ConnectProvidersViewController::providersOfType(
                    base::Json::parse(Accounts), *registry->passiveProviderForId(base::Value(5)))
                    .size() == 1);
}

// Two Google kinds that share one sign-in, and the scopes of each.
constexpr const char* GoogleTypes = R"([{"id":12,"uuid":"u-12","displayName":"Dropbox","credentialType":3},
                                        {"id":30,"uuid":"u-30","displayName":"Gmail","credentialType":2},
                                        {"id":31,"uuid":"u-31","displayName":"Google Drive","credentialType":2}])";
// The scopes are keyed by the type's id as text: "30" gives Gmail its "mail" and "31" gives Drive
// its "drive".
constexpr const char* GoogleScopes = R"({"google":{"applicationId":"srv","scope":"x",
                                         "scopeByType":{"30":["mail"],"31":["drive"]}}})";

using Scopes = std::optional<std::vector<std::string>>;

TEST_F(AppsViewTest, AGoogleAccountIsAddedWithTheSubServicesTickedInTheChooser) {
    // The types and scopes have to be in place before loadLists(), which is when the registry asks
    // for them.
    types = GoogleTypes;
    scopes = GoogleScopes;
    accounts = "[]";
    loadLists();
    auto accountsScreen = ConnectProvidersViewController::showAccounts(
        *root, registry, registry->passiveProviderForId(base::Value(30)));
    runUntilIdle();
    ASSERT_EQ(accountsScreen->providersView->numberOfRowsInSection(0), 1);  // only the add row
    // With no accounts the add row is row 0, and selecting it brings up the chooser. The screen
    // holds the chooser weakly, so it is locked here and may come back null. The lambda returns a
    // value, so it can only EXPECT; each caller asserts.
    auto openChooser = [&] {
        accountsScreen->didSelectRowAtIndexPath(*accountsScreen->providersView, {0, 0});
        runUntilIdle();
        advance(0.5);
        auto chooser = accountsScreen->chooser.lock();
        EXPECT_TRUE(chooser && accountsScreen->presentedViewController() == chooser);
        return chooser;
    };
    auto chooser = openChooser();
    ASSERT_TRUE(chooser);
    EXPECT_EQ(chooser->providerNameLabel->text(), "Google services");
    EXPECT_EQ(chooser->serviceQuestionLabel->text(),
              "Which Google services do you want searchable in Murvel?");
    // Dropbox is left out because its credentialType is 3, while both Google types have 2.
    ASSERT_EQ(chooser->serviceTableView->numberOfRowsInSection(0), 2);
    auto& table = *chooser->serviceTableView;
    for (int row = 0; row < 2; ++row) {
        auto cell = std::static_pointer_cast<ConnectSubTableViewCell>(
            chooser->cellForRowAtIndexPath(table, {0, row}));
        EXPECT_EQ(cell->tickMark->alpha(), 1) << "every sub-service starts ticked";
        EXPECT_EQ(cell->providerId, row == 0 ? 30 : 31);
        EXPECT_EQ(cell->name->text(), row == 0 ? "Gmail" : "Google Drive");
    }
    EXPECT_TRUE(chooser->connectButton->isEnabled());
    // Selecting a row flips its tick, so one selection on each row clears both.
    chooser->didSelectRowAtIndexPath(table, {0, 0});
    chooser->didSelectRowAtIndexPath(table, {0, 1});
    EXPECT_FALSE(chooser->connectButton->isEnabled()) << "nothing ticked, nothing to connect";
    // A marker value: if closing the chooser wrote any scopes, it would be overwritten.
    GoogleSignInClient::shared().setScopes(Scopes(std::vector<std::string>{"before"}));
    chooser->closeButtonPressed();
    runUntilIdle();
    advance(0.5);
    EXPECT_EQ(GoogleSignInClient::shared().scopes(), Scopes(std::vector<std::string>{"before"}))
        << "closing sends nothing";

    chooser = openChooser();
    ASSERT_TRUE(chooser);
    // The new chooser must start fully ticked again. Had the cleared ticks of the last one been
    // kept, this tap would turn Gmail on and the scopes would be "mail" in place of "drive".
    chooser->didSelectRowAtIndexPath(*chooser->serviceTableView, {0, 0});  // Gmail off, Drive stays
    chooser->connectButtonPressed();
    runUntilIdle();
    advance(0.5);
    EXPECT_FALSE(accountsScreen->presentedViewController());
    EXPECT_EQ(GoogleSignInClient::shared().scopes(), Scopes(std::vector<std::string>{"drive"}));
    // The sign-in client is shared by the whole process, so its scopes and the sign-in page are
    // reset for the tests that follow.
    GoogleSignInClient::shared().setScopes(std::nullopt);
    device::WebSignInPage::reset();
}

TEST_F(AppsViewTest, TheClosedAccountNamesOfAWebRowOpenThatServicesAccounts) {
    loadLists();
    open();
    auto dropbox = rows<AppsConfigurationPassiveCellView>().front();
    dropbox->accountsPressed();
    runUntilIdle();
    advance(0.5);
    auto accountsScreen =
        std::dynamic_pointer_cast<ConnectProvidersViewController>(screen->presentedViewController());
    ASSERT_TRUE(accountsScreen);
    EXPECT_EQ(accountsScreen->titleView->text(), "Dropbox accounts");
    EXPECT_EQ(accountsScreen->providersView->numberOfRowsInSection(0), 3);
    accountsScreen->closeButton->sendActionsForControlEvents(views::ControlEvent::TouchUpInside);
    runUntilIdle();
    advance(0.5);
    EXPECT_FALSE(screen->presentedViewController());
}

TEST_F(AppsViewTest, ProviderCellsShowTheirTypeAccountsAndSwitch) {
    loadLists();
    auto answer = base::Json::parse(Accounts);
    // Holds the accounts of both types, so the cells below have to pick out their own.
    std::vector<UserProviderPtr> all;
    for (const auto& element : answer->array())
        all.push_back(UserProvider::withDictionary(element.dictionary()));
    auto dropboxType = registry->passiveProviderForId(base::Value(12));

    auto typeCell = std::make_shared<ProviderTypeCell>();
    typeCell->setProviderType(dropboxType, all);
    EXPECT_EQ(typeCell->accountsView->text(), "anna@dropbox\nwork@dropbox");
    EXPECT_TRUE(typeCell->connectedView->image());
    // Built by hand because the registry has no type 40, which guarantees that no account matches.
    auto noAccounts = ProviderType::withDictionary(
        base::Dictionary{{"id", 40}, {"displayName", "Notes"}, {"credentialType", 6}});
    typeCell->setProviderType(noAccounts, all);
    // No accounts gives no value at all, not an empty text; the cell then shows it as "".
    EXPECT_FALSE(typeCell->accountsForProviders(all)) << "no account of the type";
    EXPECT_EQ(typeCell->accountsView->text(), "");
    EXPECT_FALSE(typeCell->connectedView->image());

    // Without a connected mark of its own the cell marks accounts, or the type's selection as it changes.
    auto plain = std::make_shared<ProviderTypeCell>(false);
    plain->setProviderType(noAccounts, all);
    EXPECT_EQ(plain->accessoryType(), views::TableViewCellAccessoryType::None);
    // The cell is not set up again here, so it must follow the type's selection by itself.
    noAccounts->setSelected(true);
    EXPECT_EQ(plain->accessoryType(), views::TableViewCellAccessoryType::Checkmark);
    noAccounts->setSelected(false);
    EXPECT_EQ(plain->accessoryType(), views::TableViewCellAccessoryType::None);

    const auto& table = ProvidersManager::activeProviderTable();
    // The stored value is true and the argument below is false, so a switch that is on can only
    // have come from the store. The tag of 2 is the app's index in the table.
    base::UserDefaults::standard().setBool(table[2].settingsKey, true);
    auto active = std::make_shared<ActiveProviderTypeCell>();
    active->setProviderData(table[2], false);  // the stored switch decides
    EXPECT_EQ(active->titleLabel->text(), "Calendars");
    EXPECT_TRUE(active->activeSwitch->isOn());
    EXPECT_EQ(active->activeSwitch->tag(), 2);
    EXPECT_EQ(active->delimiter->isHidden(), table[2].hideDelimiter);

    auto account = std::make_shared<ProviderAccountCell>();
    account->setProvider(*all[2]);
    EXPECT_EQ(account->accountView->text(), "anna@mail.example");
}

// Facebook and Instagram take their ids from the backend: without one they cannot connect here and show so,
// as the services whose client id the settings leave empty do.
TEST(ServicesWithoutAClientId, ShowAsNotAvailableAndSayWhy) {
    base::Settings::setForTesting({{"dropboxAppKey", ""}, {"spotifyClientId", "client"}});
    // Only credentialType varies, because the answer depends on the kind of sign-in and not on the
    // id.
    auto type = [](int credentialType) {
        return ProviderType::withDictionary(base::Dictionary{{"id", 1}, {"credentialType", credentialType}});
    };
    // Both ids are static and may have been set by earlier tests, so they are emptied first.
    FacebookController::setApplicationId("");
    InstagramController::setApplicationId("");
    // The result is the reason a service cannot connect, and it is empty when nothing is missing.
    // Here it blames the backend; for Dropbox it names the settings key to fill in.
    EXPECT_EQ(ProvidersManager::missingClientId(*type(CredentialsPost::Facebook)), "the backend named none");
    EXPECT_EQ(ProvidersManager::missingClientId(*type(CredentialsPost::Instagram)), "the backend named none");
    EXPECT_EQ(ProvidersManager::missingClientId(*type(CredentialsPost::Dropbox)),
              "\"dropboxAppKey\" in the settings");
    // Spotify passes because its id is set above, and Mail because it needs none.
    EXPECT_FALSE(ProvidersManager::missingClientId(*type(CredentialsPost::Spotify)));
    EXPECT_FALSE(ProvidersManager::missingClientId(*type(CredentialsPost::Mail)));
    FacebookController::setApplicationId("1234");
    InstagramController::setApplicationId("5678");
    EXPECT_FALSE(ProvidersManager::missingClientId(*type(CredentialsPost::Facebook)));
    EXPECT_FALSE(ProvidersManager::missingClientId(*type(CredentialsPost::Instagram)));
    FacebookController::setApplicationId("");
    InstagramController::setApplicationId("");
    base::Settings::setForTesting({});
}

}  // namespace
}  // namespace murvel::test
