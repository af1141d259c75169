// Screens that open only several touches away from where a person starts, reached in the running application
// by its own controls: each case starts the application signed in to the sample account and touches what a
// person touches on the way, then looks for the screen's scene on the screen.
#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <string>
#include <vector>

#include "RunningApplication.h"
#include "ViewControllers/apps/AppsConfigurationPassiveCellView.h"
#include "ViewControllers/feed/FeedRegularCell.h"
#include "ViewControllers/feed/FeedV2ViewController.h"
#include "ViewControllers/people/ContactCardButton.h"
#include "ViewControllers/people/PeopleCollectionCell.h"
#include "ViewControllers/pinmarks/PinmarkCell.h"
#include "ViewControllers/tags/TagResultView.h"
#include "ViewControllers/topics/TopicsDiscItem.h"
#include "ViewControllers/topics/TopicsViewController.h"
#include "ViewControllers/wheel/WheelActionView2Controller.h"
#include "ViewControllers/wheel/WheelDiscButtons.h"
#include "services/PinCodeInformationManager.h"
#include "shell/AnimatedBurgerButton.h"
#include "shell/KpRevealViewController.h"
#include "shell/SideMenuButton.h"
#include "shell/WheelsMenuViewController.h"
#include "shell/WindowController.h"
#include "views/MapView.h"
#include "views/Switch.h"
#include "views/TableViewCell.h"

namespace murvel {
namespace {

class ScenesByTheirControlsTest : public test::RunningApplication {
public:
    // Touches, as a person makes them on the screen shown.
    void bottomBar(const std::string& id) {
        auto item = named(id);
        ASSERT_TRUE(item) << "the bottom bar's " << id;
        tap(*item, 4);
    }
    void button(const std::string& title) {
        auto found = findFurtherDown<views::Control>(titled(title));
        ASSERT_TRUE(found) << "a control \"" << title << "\"";
        tap(*found);
    }
    void sideMenu(const std::string& entry) {
        auto burger = find<AnimatedBurgerButton>();
        ASSERT_TRUE(burger);
        tap(*burger);
        auto item =
            findSoon<SideMenuButton>([&](const SideMenuButton& button) { return shows(button, entry); });
        ASSERT_TRUE(item) << "the side menu's \"" << entry << "\"";
        tap(*item, 3);
    }
    static std::shared_ptr<WheelsMenuViewController> root() {
        return WheelsMenuViewController::getSingletonInstance();
    }
    // The root container's multi-select bar of topics: share, edit, save, delete.
    void topicsBarButton(int index) {
        auto bar = root()->multiSelectBarButton(3, index);
        ASSERT_TRUE(bar->isEnabled()) << "the multi-select bar's button " << index;
        tap(*bar);
    }
    // The first topic of the category shown whose disc a touch reaches.
    void firstTopic() {
        auto topics =
            std::dynamic_pointer_cast<TopicsViewController>(root()->primaryViewController("topics"));
        ASSERT_TRUE(topics);
        for (double waited = 0; waited < 15; waited += 0.5) {
            for (const auto& topic : topics->topicsForCategory(topics->currentCategory())) {
                auto disc = topic->topicBubbleView;
                if (disc && find<views::View>([&](const views::View& v) { return &v == disc.get(); })) {
                    tap(*disc);
                    return;
                }
            }
            settle(0.5);
        }
        FAIL() << "no topic disc on the screen";
    }
    // A service's row of the apps screen: its add button, or for a service with accounts its arrow, which
    // shows them, and the line under them that adds one more.
    void addAccount(const std::string& service) {
        // The list shows once the services are known.
        ASSERT_TRUE(findSoon<AppsConfigurationPassiveCellView>());
        if (auto add = named(service + ": add an account", 0)) return tap(*add);
        auto open = named(service + ": show the accounts");
        ASSERT_TRUE(open) << "the apps row " << service;
        tap(*open);
        auto line = named(AppsConfigurationPassiveCellView::AddLineText);
        ASSERT_TRUE(line) << "the line that adds an account";
        tap(*line);
    }
    // The screen of a service's accounts, by its row's account names; there, the row that adds one more.
    void addFromTheAccountsScreen(const std::string& service) {
        auto accounts = findFurtherDown<views::Button>([&](const views::Button& button) {
            return button.accessibilityIdentifier() == service + ": the accounts screen";
        });
        ASSERT_TRUE(accounts) << "the accounts of " << service;
        tap(*accounts);
        auto add = findSoon<views::TableViewCell>(titled("Add an account"));
        ASSERT_TRUE(add);
        tap(*add);
    }
    // The digits on the keypad of the screen shown, one touch each.
    void keypad(const std::string& digits) {
        for (char digit : digits) {
            auto key = findSoon<views::Button>(titled(std::string(1, digit)));
            ASSERT_TRUE(key) << "the keypad's " << digit;
            tap(*key, 0.2);
        }
        settle(3);
    }
    // The application left in the background until its PIN lock is due, and back.
    void awayPastTheLock() {
        auto& app = views::Application::shared();
        app.setApplicationState(views::ApplicationState::Inactive);
        app.setApplicationState(views::ApplicationState::Background);
        settle(PinCodeInformationManager::LockAfterSeconds + 1);
        app.setApplicationState(views::ApplicationState::Inactive);
        app.setApplicationState(views::ApplicationState::Active);
        settle(3);
    }
    std::shared_ptr<views::Button> named(const std::string& name, double wait = 15) {
        return findSoon<views::Button>(
            [&](const views::Button& button) { return button.accessibilityIdentifier() == name; }, wait);
    }
};

using Touches = std::function<void(ScenesByTheirControlsTest&)>;
// A scene ("storyboard/identifier"), or words that show on the screen.
constexpr const char* Words = "words: ";
struct Way {
    std::string scene;
    std::vector<Touches> touches;
    const char* name = nullptr;               // the case's name, when not the scene's
    std::vector<std::string> alsoShown = {};  // scenes that show with it (a container and its content)
};

void PrintTo(const Way& way, std::ostream* out) {
    *out << way.scene;
}

Touches bottomBar(const char* id) {
    return [id](ScenesByTheirControlsTest& t) { t.bottomBar(id); };
}
Touches button(const char* title) {
    return [title](ScenesByTheirControlsTest& t) { t.button(title); };
}
Touches sideMenu(const char* entry) {
    return [entry](ScenesByTheirControlsTest& t) { t.sideMenu(entry); };
}
Touches keypad(const char* digits) {
    return [digits](ScenesByTheirControlsTest& t) { t.keypad(digits); };
}
// The account screen's PIN switch, and a PIN set on the screen it opens (typed twice).
const Touches pinSet = [](ScenesByTheirControlsTest& t) {
    t.sideMenu("Account");
    auto on = t.findSoon<views::Switch>();
    ASSERT_TRUE(on) << "the PIN switch";
    t.tap(*on);
    t.keypad("111111");
    t.keypad("111111");
};
const Touches awayPastTheLock = [](ScenesByTheirControlsTest& t) { t.awayPastTheLock(); };
Touches apps(const char* row) {
    return [row](ScenesByTheirControlsTest& t) { t.addAccount(row); };
}
const Touches firstPinmark = [](ScenesByTheirControlsTest& t) {
    auto row = t.findSoon<PinmarkCell>();
    ASSERT_TRUE(row) << "a pinmark of the list";
    t.tap(*row);
};
const Touches theContactsCard = [](ScenesByTheirControlsTest& t) {
    auto card = t.findSoon<ContactCardButton>([](const ContactCardButton& c) { return !c.data(); });
    ASSERT_TRUE(card);
    t.tap(*card);
};
// The first two persons of the grid.
const Touches twoPersons = [](ScenesByTheirControlsTest& t) {
    for (int i = 0; i < 2; ++i) {
        auto person = t.findSoon<PeopleCollectionCell>(
            [](const PeopleCollectionCell& cell) { return !cell.selectedForActions(); });
        ASSERT_TRUE(person);
        t.tap(*person);
    }
};
const Touches theTagsStrip = [](ScenesByTheirControlsTest& t) {
    auto strip = t.findSoon<TagResultView>();
    ASSERT_TRUE(strip);
    auto more = strip->goModalButton();
    ASSERT_TRUE(more);
    t.tap(*more);
};
const Touches selectTopic = [](ScenesByTheirControlsTest& t) {
    t.tap(*ScenesByTheirControlsTest::root()->multiSelectButton());
    t.firstTopic();
};
Touches topicsBar(int index) {
    return [index](ScenesByTheirControlsTest& t) { t.topicsBarButton(index); };
}
// A long press on the feed's first card opens the action wheel; its add disc, the add menu.
const Touches addMenuOfTheFirstCard = [](ScenesByTheirControlsTest& t) {
    auto card = t.findSoon<FeedRegularCell>();
    ASSERT_TRUE(card);
    t.longPress(*card);
    auto wheel = t.findSoon<views::View>([](const views::View& v) {
        auto* controller = v.viewController();
        return controller && dynamic_cast<WheelActionView2Controller*>(controller);
    });
    ASSERT_TRUE(wheel) << "the action wheel";
    auto add = static_cast<WheelActionView2Controller*>(wheel->viewController())
                   ->actionButtonWithTag(WheelActionView2Controller::AddTag);
    ASSERT_TRUE(add);
    t.tap(*add);
};

class ScenesByTheirControls : public ScenesByTheirControlsTest, public ::testing::WithParamInterface<Way> {};

std::string nameOf(const std::string& shown) {
    std::string name;
    for (char c : shown)
        if (std::isalnum(static_cast<unsigned char>(c))) name += c;
    return name;
}

TEST_P(ScenesByTheirControls, AreReachedFromTheStart) {
    auto info = [] { return nameOf(GetParam().name ? GetParam().name : GetParam().scene); };
    int step = 0;
    for (const auto& touch : GetParam().touches) {
        touch(*this);
        picture(info() + " " + std::to_string(++step));
        ASSERT_FALSE(HasFailure()) << "at touch " << step;
    }
    const std::string& shown = GetParam().scene;
    if (shown.rfind(Words, 0) == 0)
        EXPECT_TRUE(findSoon<views::Label>(titled(shown.substr(std::string(Words).size()))));
    else
        expectScene(shown);
    for (const auto& scene : GetParam().alsoShown) expectScene(scene);
}

INSTANTIATE_TEST_SUITE_P(
    Ways, ScenesByTheirControls,
    ::testing::Values(
        // Logging out first: the starts after it, in the same process, begin signed in again.
        Way{"OnboardingV3/LoginOrCreateAccountViewController",
            {sideMenu("Account"), button("Log out"), button("Log out") /* the question's answer */}},
        // The people popup over its grid of persons.
        Way{"PeopleView/PeoplePopupViewController",
            {bottomBar("feed"), theContactsCard},
            nullptr,
            {"PeopleView/PeopleViewController"}},
        Way{"PeopleView/MergeContactViewController",
            {bottomBar("feed"), theContactsCard, button("Select"), twoPersons, button("Merge")}},
        // The tags popup over its list of tags.
        Way{"TagsView/TagViewController",
            {bottomBar("feed"), theTagsStrip},
            nullptr,
            {"TagsView/TagPopupViewController"}},
        Way{"TopicsView/ImageAndTitleChooserViewController",
            {bottomBar("topics"), selectTopic, topicsBar(1)}},
        Way{"TopicsView/TopicsSaveMessageBox", {bottomBar("topics"), selectTopic, topicsBar(2)}},
        Way{"TopicsView/TopicsDeleteMessageBox", {bottomBar("topics"), selectTopic, topicsBar(3)}},
        Way{"WheelsActionView/TopicsSavedViewController",
            {bottomBar("feed"), addMenuOfTheFirstCard, button("Create a topic"), button("Save")}},
        Way{"Main/EMailCredentialsViewController", {sideMenu("Apps"), apps("Mail")}},
        Way{"Main/ICloudCredentialsViewController", {sideMenu("Apps"), apps("iCloud")}},
        // The side menu's screens, each in its container of the main storyboard.
        Way{"Apps/AppsViewController", {sideMenu("Apps")}, nullptr, {"Main/Apps"}},
        Way{"Settings/PreferencesViewController", {sideMenu("Settings")}, nullptr, {"Main/Settings"}},
        Way{"Statistics/StatisticsRootViewController",
            {sideMenu("Statistics")},
            nullptr,
            {"Main/Statistics"}},
        Way{"Help/HelpViewController", {sideMenu("Help")}, nullptr, {"Main/Help"}},
        Way{"Help/HelpConfirmTooltipsViewController", {sideMenu("Help"), button("Restart all tips")}},
        Way{"OnboardingV3/IntroScreens", {sideMenu("Help"), button("Show the intro again")}},
        Way{"Pinmarks/PinmarksListViewController", {sideMenu("Pinmarks")}, nullptr, {"Main/Pinmarks"}},
        Way{"Pinmarks/PinmarksDetailViewController", {sideMenu("Pinmarks"), firstPinmark}},
        Way{"Pinmarks/PinmarksCategoriesViewController", {sideMenu("Pinmarks"), button("+  Add a pinmark")}},
        Way{"Pinmarks/PinmarksCreateVehicleViewController",
            {sideMenu("Pinmarks"), button("+  Add a pinmark"), button("A vehicle")}},
        Way{"Pinmarks/PinmarksCreateResidenceViewController",
            {sideMenu("Pinmarks"), button("+  Add a pinmark"), button("A residence")}},
        Way{"Pinmarks/PinmarksCreateViewController",
            {sideMenu("Pinmarks"), button("+  Add a pinmark"), button("Something else")}},
        // The PIN lock shows when the application comes back after its time away; wrong PINs use up its
        // attempts.
        Way{"Account/PinCodeProtectViewController", {pinSet, awayPastTheLock}},
        Way{"Account/NoAttemptsLeftViewController",
            {pinSet, awayPastTheLock, keypad("222222"), keypad("222222"), keypad("222222"), keypad("222222"),
             keypad("222222")}},
        // The settings name no client of Spotify's: adding an account says so.
        Way{std::string(Words) + "Spotify cannot be connected: this build of Murvel has no client id for it "
                                 "(\"spotifyClientId\" in the settings).",
            {sideMenu("Apps"), [](ScenesByTheirControlsTest& t) { t.addFromTheAccountsScreen("Spotify"); }},
            "SpotifyWithoutAClient"}),
    [](const ::testing::TestParamInfo<Way>& info) {
        return nameOf(info.param.name ? info.param.name : info.param.scene);
    });

// A mostly sideways drag on the places map pans the map: the side menu, which a drag anywhere on the
// front may open, leaves it to the map.
TEST_F(ScenesByTheirControlsTest, ASidewaysDragOnTheMapPansTheMap) {
    bottomBar("places");
    ASSERT_FALSE(HasFailure());
    auto map = findSoon<views::MapView>();
    ASSERT_TRUE(map);
    const auto before = map->centerCoordinate();
    auto window = frontWindow();
    const auto middle = map->convertPointTo(map->bounds().center(), window.get());
    views::TestDriver(window).drag({middle.x - 100, middle.y}, {middle.x + 100, middle.y + 30}, 0.4);
    settle(2);
    auto* reveal = revealViewController(WindowController::shared().get());
    ASSERT_TRUE(reveal);
    EXPECT_EQ(reveal->frontViewPosition(), KpFrontHome) << "the side menu opened";
    EXPECT_NE(map->centerCoordinate().longitude, before.longitude) << "the map did not move";
}

// Logging out and in again, in one run of the application, leads back to the archive and its side menu.
TEST_F(ScenesByTheirControlsTest, LoggingInAgainAfterLoggingOutLeadsBackToTheArchive) {
    sideMenu("Account");
    button("Log out");
    button("Log out");
    ASSERT_FALSE(HasFailure());
    write("E-mail address or account ID", backend::Commands::SampleAccountName);
    write("Password", sampleAccountPassword());
    button("Log in");
    settle(8);
    ASSERT_FALSE(HasFailure());
    sideMenu("Pinmarks");
    ASSERT_FALSE(HasFailure());
    EXPECT_TRUE(sceneShown("Pinmarks/PinmarksListViewController"));
}

}  // namespace
}  // namespace murvel
