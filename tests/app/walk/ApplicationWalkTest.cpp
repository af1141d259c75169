// The whole application walked as a person would: from the start screen, every control of every screen it
// reaches (see ApplicationWalk.h), each screen of the application's own navigation in full first. It fails
// when a registered scene is never reached, when a touch changes nothing on the screen, when a warning or an
// error is logged, or when a path crashes. What it found is printed in full: the screens with the path to
// each, the scenes left, the touches that changed nothing, the log lines. MURVEL_WALK_PICTURES=DIR keeps a
// picture of each screen, named after the path to it; MURVEL_WALK_TRACE=1 prints the time each step and each
// screen's preparation took; MURVEL_WALK_SECONDS=N walks for N seconds of processor time instead of the test
// phase's budget (to see how far more time goes).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "ApplicationWalk.h"
#include "app/DeepScenes.h"

// Each screen is explored in forked copies of the application, and every page a copy writes to is copied
// first. Under AddressSanitizer the quarantine of freed memory (256 MB by default) hands out fresh pages all
// the time, and every new block is filled: both multiply the copying for nothing the walk looks at. (Read by
// the sanitizer's runtime at start; ASAN_OPTIONS still overrides it.)
extern "C" const char* __asan_default_options() {
    return "quarantine_size_mb=8:max_malloc_fill_size=0";
}

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool UnderAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool UnderAddressSanitizer = true;
#else
constexpr bool UnderAddressSanitizer = false;
#endif
#else
constexpr bool UnderAddressSanitizer = false;
#endif

struct Allowed {
    const char* what;  // a scene, or a part of a log line or of the path
    const char* reason;
};

// Scenes that only conditions reach, not a control.
const std::vector<Allowed> scenesOnlyConditionsReach = {
    {"Main/Connectivity", "the banner shows only while the backend's host cannot be reached"},
    {"Main/BackendResponds", "the banner shows only when the backend cancels a request by its policy"},
    {"Account/FacebookConnectFailed",
     "shown only when the backend answers a Facebook connection with a temporary failure"},
    {"Help/MurvelWebPageViewController",
     "help offers the web page only when the setting helpWebPageURL names one; the shipped settings name "
     "none"},
    {"FeedV2View/LocationEditViewController",
     "no control opens it: the feed card keeps its location button hidden, and the older list's \"Show on "
     "map\" opens the map panel"},
};

// The reasons that several touches allowed below share.
constexpr const char* SameBottomBarItem =
    "the bottom-bar item of the view shown only brings the top bars back to their resting place, where they "
    "are already";
constexpr const char* RowsWithoutSelection =
    "selecting a row of the settings does nothing: a row is edited by its own field, switch or chooser "
    "button";
constexpr const char* StatisticsRows = "the statistics list only shows its rows; a row has no action";
constexpr const char* BetweenItems =
    "a touch between a list's items finds no item under it, and the list acts only on the item under a touch";
constexpr const char* OtherCategory =
    "a tap on a feed card opens the viewer of a photo, note, contact, mail, music or document record; a card "
    "of "
    "any other category opens nothing (its long press opens the action wheel)";
constexpr const char* PageAwayFromLinks =
    "the viewer's page acts only on its links: a touch on its text opens nothing";
constexpr const char* CountryPickerUp =
    "the country field opens the country picker, which is up already: the field is tapped again while it "
    "shows";
constexpr const char* PhraseTokens =
    "the editor shows a pinmark's phrases as tokens without an action; one is removed by the delete button "
    "on "
    "its corner";
constexpr const char* MergeRow =
    "a row of the merge screen acts by its two choice buttons (the picture and the name kept); the row "
    "itself "
    "has no action";
// Touches after which nothing shows a change, where that is right: each names the screen (a part of its
// controllers' names) and the control by its words or accessibility identifier (as the step names it, without
// its place; a class alone stands for that class with any words), and, where the reason is a condition,
// checks it. Only a touch that lands on a list itself, between its items, is allowed on any screen.
struct AllowedTouch {
    const char* screen;   // "" for any screen (with a condition)
    const char* control;  // "Button \"Save\"", "long press on TableView", or a kind of item of a list
    const char* reason;
    bool (*holds)(const walk::Findings::Unchanged&) = nullptr;
};

// The step's label without its place in the window ("Button \"Save\" @40,120" is "Button \"Save\"").
std::string withoutPlace(const std::string& label) {
    const auto at = label.rfind(" @");
    return at == std::string::npos ? label : label.substr(0, at);
}

bool pathHas(const walk::Findings::Unchanged& touch, const std::string& part) {
    for (size_t i = 0; i + 1 < touch.path.size(); ++i)
        if (touch.path[i].label.find(part) != std::string::npos) return true;
    return false;
}

// The step before the touch (what opened the screen or put it in its state).
bool stepBeforeIs(const walk::Findings::Unchanged& touch, const std::string& part) {
    return touch.path.size() >= 2 && touch.path[touch.path.size() - 2].label.find(part) != std::string::npos;
}

// The touch landed on the list itself, not on one of its items.
bool onTheListItself(const walk::Findings::Unchanged& touch) {
    std::string label = withoutPlace(touch.path.back().label);
    if (label.rfind("long press on ", 0) == 0) label = label.substr(14);
    return label.substr(0, label.find(' ')) == touch.path.back().hitClass;
}

// The bottom-bar item touched is the view shown: the screen shows its view, or the path last chose it, or
// chose none and it is the start view of the sample settings (the timeline).
bool itemOfTheViewShown(const walk::Findings::Unchanged& touch) {
    static const std::map<std::string, std::string> views = {{"feed", "FeedV2ViewController"},
                                                             {"topics", "TopicsViewController"},
                                                             {"places", "PlacesViewController"},
                                                             {"timeline", "TimelineV2ViewController"}};
    const std::string label = withoutPlace(touch.path.back().label);
    std::string chosen = "timeline";
    for (size_t i = 0; i + 1 < touch.path.size(); ++i)
        for (const auto& [item, view] : views)
            if (withoutPlace(touch.path[i].label) == "Button \"" + item + "\"") chosen = item;
    for (const auto& [item, view] : views)
        if (label == "Button \"" + item + "\"")
            return touch.screen.find(view) != std::string::npos || chosen == item;
    return false;
}

const std::vector<AllowedTouch> unchangedAllowed = {
    {"", "FeedCollectionView", BetweenItems, onTheListItself},
    {"FeedV2ViewController", "FeedCollectionView",
     "a touch on the feed's list that no card takes as its own lands on a card of a category that opens "
     "nothing (a message, an event, a call) or between cards"},
    {"FeedV2ViewController", "long press on FeedCollectionView",
     "a long press on the feed's list that no card takes as its own lands between cards"},
    {"", "long press on FeedCollectionView", BetweenItems, onTheListItself},
    {"", "CollectionView", BetweenItems, onTheListItself},
    {"", "long press on CollectionView", BetweenItems, onTheListItself},
    {"", "TableView", BetweenItems, onTheListItself},
    {"", "long press on TableView", BetweenItems, onTheListItself},
    {"FeedV2ViewController", "FeedContentAreaSMSView", OtherCategory},
    {"FeedV2ViewController", "FeedContentAreaEventView", OtherCategory},
    {"FeedV2ViewController", "FeedContentAreaCallView", OtherCategory},
    {"MailDentViewController", "WebView::DocumentView", PageAwayFromLinks},
    {"HtmlDentViewController", "WebView::DocumentView", PageAwayFromLinks},
    {"TimelineV2ViewController", "long press on TimelineView",
     "a long press on the timeline acts on the disc under it; without one, nothing"},
    {"PlacesViewController", "MapView",
     "the map acts on a tap or a long press on a disc; its ground takes neither"},
    {"PlacesViewController", "long press on MapView",
     "the map acts on a tap or a long press on a disc; its ground takes neither"},
    {"TopicsViewController", "View",
     "the topics canvas acts on a topic; its ground takes only a triple tap (the physics panel)"},
    {"FeedV2ViewController", "long press on TagImageButton",
     "a tag of a card's tag plate acts on a tap (the feed of that tag); its long press does nothing (a tag "
     "of "
     "the tags strip above the cards opens the action wheel)",
     [](const walk::Findings::Unchanged& touch) {
         return touch.identity.find(" in TagsPlateView") != std::string::npos;
     }},
    {"FeedV2ViewController", "long press on ContactCardButton \"Contacts\"",
     "the contact strip's long press acts only on a person's card; the \"Contacts\" card opens the people "
     "list by a tap"},
    {"ConnectProvidersViewController", "ProviderCell",
     "selecting an account row of a provider type does nothing"},
    {"ConnectProvidersViewController", "long press on ProviderCell",
     "selecting an account row of a provider type does nothing"},
    {"PeopleViewController", "long press on PeopleCollectionCell",
     "while people are being selected, a long press opens nothing (a tap selects)",
     [](const walk::Findings::Unchanged& touch) { return pathHas(touch, "Button \"Select\""); }},
    {"DeleteAccountStep2ViewController", "Button \"Continue\"",
     "with fewer than six characters of password, Continue only gives the password field the focus, without "
     "a message; the field was tapped just before and has it already",
     [](const walk::Findings::Unchanged& touch) { return stepBeforeIs(touch, "TextFieldWithMargins"); }},
    {"PinmarksCreateVehicleViewController", "fill in the fields",
     "the country is chosen from its picker, not typed: its field, open to a touch once the vehicle has a "
     "name, opens the country picker, which the name has opened already",
     [](const walk::Findings::Unchanged& touch) { return pathHas(touch, "fill in the fields"); }},
    {"ImageAndTitleChooserViewController", "Button \"picture\"",
     "the strip opens on the slot already chosen: choosing it again leaves its check mark where it is",
     [](const walk::Findings::Unchanged& touch) { return !pathHas(touch, "Button \"picture\""); }},
    {"PinmarksCreateVehicleViewController", "TextField \"Country\"", CountryPickerUp,
     [](const walk::Findings::Unchanged& touch) { return pathHas(touch, "fill in the fields"); }},
    {"PinmarksCreateVehicleViewController", "TextField \"Sweden\"", CountryPickerUp,
     [](const walk::Findings::Unchanged& touch) { return pathHas(touch, "TextField \"Sweden\""); }},
    {"PinmarksCreateResidenceViewController", "TextField \"Country\"", CountryPickerUp,
     [](const walk::Findings::Unchanged& touch) { return pathHas(touch, "fill in the fields"); }},
    {"PinmarksCreateViewController", "Button \"Create\"",
     "without a name nothing is created, and the name field, empty, has the focus already: the editor opens "
     "on it",
     [](const walk::Findings::Unchanged& touch) { return !pathHas(touch, "fill in the fields"); }},
    {"MergeContactViewController", "PersonCell", MergeRow},
    {"MergeContactViewController", "long press on PersonCell", MergeRow},
    {"WheelActionView2Controller", "Button \"Overview\"",
     "the wheel's sub-menu item shown already (\"Overview\"), tapped again, shows the same",
     [](const walk::Findings::Unchanged& touch) { return pathHas(touch, "Button \"Overview\""); }},
    {"AppsViewController", "Button \"\u2715\"",
     "the notice that an account is connected withdraws itself after a few seconds: closed by its cross "
     "within the walk's settling, it ends as time alone ends it",
     [](const walk::Findings::Unchanged& touch) { return pathHas(touch, "Button \"Connect\""); }},
    {"PeoplePopupViewController", "Button \"Most common\"",
     "the people popup starts in the order \"Most common\", its sub-menu's first item: choosing it again "
     "loads the same list in the same order",
     [](const walk::Findings::Unchanged& touch) { return stepBeforeIs(touch, "\"Contacts\""); }},
    {"TagPopupViewController", "Button \"Latest\"",
     "the tags popup starts in the order \"Latest\": choosing it again, before another order was chosen, "
     "loads the same list in the same order",
     [](const walk::Findings::Unchanged& touch) {
         return !pathHas(touch, "Button \"Most common\"") && !pathHas(touch, "Button \"All\"");
     }},
    {"FeedV2ViewController", "Button \"sub-menu item 1\"",
     "the feed's first view mode is the one shown: choosing it again selects the layout already shown",
     [](const walk::Findings::Unchanged& touch) { return !pathHas(touch, "\"sub-menu item "); }},
    {"", "Button \"topics\"", SameBottomBarItem, itemOfTheViewShown},
    {"", "Button \"feed\"", SameBottomBarItem, itemOfTheViewShown},
    {"", "Button \"places\"", SameBottomBarItem, itemOfTheViewShown},
    {"", "Button \"timeline\"", SameBottomBarItem, itemOfTheViewShown},
    {"PreferencesViewController", "Button \"Save\"", "saving with no pending change does nothing",
     [](const walk::Findings::Unchanged& touch) { return stepBeforeIs(touch, "\"Settings\""); }},
    {"PreferencesViewController", "PreferenceButton",
     "a chooser button shows its chooser, with the row of the value chosen; tapped again while that chooser "
     "is open, it shows the same",
     [](const walk::Findings::Unchanged& touch) { return pathHas(touch, "PreferenceButton"); }},
    {"PreferencesViewController", "PreferencesGroupCell", RowsWithoutSelection},
    {"PreferencesViewController", "long press on PreferencesGroupCell", RowsWithoutSelection},
    {"PreferencesViewController", "PreferenceCell", RowsWithoutSelection},
    {"PreferencesViewController", "long press on PreferenceCell", RowsWithoutSelection},
    {"PreferencesViewController", "MobileNetworkUploadCell", RowsWithoutSelection},
    {"PreferencesViewController", "long press on MobileNetworkUploadCell", RowsWithoutSelection},
    {"StatisticsViewController", "StatisticsCell", StatisticsRows},
    {"StatisticsViewController", "long press on StatisticsCell", StatisticsRows},
    {"WheelActionView2Controller", "CategoryWheelButton \"0\"",
     "a category disc of the action wheel that counts no record takes no action"},
    {"PinmarksDetailViewController", "ProviderTypeCollectionViewCell",
     "the detail lists the kinds of source a pinmark applies to; the list has no action"},
    {"PinmarksDetailViewController", "long press on ProviderTypeCollectionViewCell",
     "the detail lists the kinds of source a pinmark applies to; the list has no action"},
    {"PinmarksCreateVehicleViewController", "TokenButton", PhraseTokens},
    {"PinmarksCreateResidenceViewController", "TokenButton", PhraseTokens},
    {"PinmarksDetailViewController", "TokenButton",
     "the detail shows a pinmark's phrases as tokens without an action; the editor removes one by the delete "
     "button on its corner"},
};

// The entry that allows `touch`, if any: its screen, its control (by the step's words, or by the kind of item
// the control is) and its condition.
const AllowedTouch* allowedTouch(const walk::Findings::Unchanged& touch) {
    const std::string label = withoutPlace(touch.path.back().label);
    const auto owned = touch.identity.find(": ");
    const std::string what = owned == std::string::npos ? touch.identity : touch.identity.substr(owned + 2);
    for (const auto& entry : unchangedAllowed) {
        if (*entry.screen && touch.screen.find(entry.screen) == std::string::npos) continue;
        const std::string control = entry.control;
        // (A kind of item is named by one of its classes.)
        const bool named =
            label == control || label.rfind(control + " \"", 0) == 0 ||
            (!what.empty() && (what == control || what.rfind(control + " ", 0) == 0 ||
                               (" " + what + " ").find(" " + control + " ") != std::string::npos));
        if (named && (!entry.holds || entry.holds(touch))) return &entry;
    }
    return nullptr;
}

// Log lines that are expected on the way.
const std::vector<Allowed> loggedAllowed = {
    {"primaryViewDidScroll:ignored (too small content height)",
     "the root container notes a scroll of a list too short to move the bars, in its own words"},
    {"meWithAccessToken:Failed with 404",
     "the stand-in backend serves no music service's web API: asked for the person's music account it "
     "answers "
     "404, which the playlist action notes and goes on without"},
    {"Help: the film cannot be played here",
     "no film player in the headless walk: the help screen says so plainly"},
    {"Onboarding: the introduction video cannot be played",
     "no film player in the headless walk: the welcome page says so plainly"},
};

// Pending mends on other branches: what the walk finds until they are merged. The lead trims these once the
// mends are in.
const std::vector<Allowed> pendingMends = {};

// The walk's tour (see walk::ApplicationWalk) tries every control of every screen that the side menu, the
// bottom bar and the sub-menu reach, on every run; then the depth is bounded (see walk::Limits) by the
// processor time its processes spend, so that a busy machine makes it slower but not shorter: within about a
// minute of it (three times the steps in the Release build as under AddressSanitizer) it reaches the side
// menu's account screens with the PIN and the deletion's steps, the primary views and the first screens
// behind them (people, tags, the action wheel), and the onboarding's pages of a first start. The scenes it
// does not reliably get to in that time (several touches deeper, the side menu's other screens, logging out)
// are in the table of deep scenes (app/DeepScenes.h), each reached by a navigation test in the same run; a
// scene reached by neither fails in the Release build. Under AddressSanitizer the same minute goes less far
// (how far depends on the machine's load): the scenes it leaves are printed. A touch that changes nothing and
// is not allowed above, and a line logged on the way, fail wherever they are met, and so does, in the Release
// build, a step that does not end within its limit (walk::Limits::stepSeconds of processor time, twice as
// long on the clock). Under AddressSanitizer such a step is printed: its allocator (this toolchain's) takes
// no care of a fork, and a copy forked while another thread of the application was inside it has been seen to
// wait for ever on a lock of it that thread held, which says nothing of the application.
constexpr bool RequireEveryScene = !UnderAddressSanitizer;
constexpr bool RequireEveryStepToEnd = !UnderAddressSanitizer;
constexpr bool RequireEveryTouchToChange = true;
constexpr bool RequireQuietLog = true;

const Allowed* allowedFor(const std::string& text, const std::vector<const std::vector<Allowed>*>& lists) {
    for (const auto* list : lists)
        for (const auto& entry : *list)
            if (text.find(entry.what) != std::string::npos) return &entry;
    return nullptr;
}

TEST(ApplicationWalkTest, EveryScreenIsReachedByItsControls) {
    // Each allowed touch names its screen (or checks that it fell between a list's items) and its control by
    // words or identifier, never by its place.
    for (const auto& entry : unchangedAllowed) {
        EXPECT_TRUE(*entry.screen || entry.holds) << entry.control << ": no screen";
        EXPECT_EQ(std::string(entry.control).find('@'), std::string::npos) << entry.control << ": a place";
    }
    const char* pictures = std::getenv("MURVEL_WALK_PICTURES");
    walk::Limits limits;
    if (const char* seconds = std::getenv("MURVEL_WALK_SECONDS")) {
        limits.processorSeconds = std::max(1.0, std::atof(seconds));
        limits.maxSeconds = std::max(limits.maxSeconds, limits.processorSeconds * 3);
    }
    walk::ApplicationWalk walker(limits);
    auto findings = walker.run(pictures ? pictures : "");

    std::printf(
        "The walk tried %zu steps in %.1f s (%.1f s of processor time); its tour, first, %zu steps in "
        "%.1f s (%.1f s of processor time).\n",
        findings.stepsTried, findings.seconds, findings.processorSeconds, findings.stepsToured,
        findings.tourSeconds, findings.tourProcessorSeconds);
    std::printf("Screens reached (%zu):\n", findings.screens.size());
    for (const auto& [screen, path] : findings.screens)
        std::printf("  %s\n      by %s\n", screen.c_str(), walk::describe(path).c_str());
    std::printf("Scenes reached (%zu of %zu):\n", findings.scenes.size(), findings.registeredScenes.size());
    for (const auto& [scene, path] : findings.scenes)
        std::printf("  %s  by %s\n", scene.c_str(), walk::describe(path).c_str());

    std::vector<std::string> unreached;
    // Scenes beyond the walk's time count when their navigation tests showed them in this run (ctest runs
    // the walk after them).
    const auto shownByTheirTests = murvel::test::scenesShownByTheirTests();
    if (!murvel::test::navigationRecord())
        std::printf(
            "No record of the navigation tests (MURVEL_NAVIGATION_RECORD): the deep scenes count as "
            "reached only through ctest, which runs the walk after those tests\n");
    for (const auto& scene : findings.registeredScenes) {
        if (findings.scenes.count(scene)) continue;
        if (auto deep = murvel::test::deepScene(scene); deep && shownByTheirTests.count(scene)) {
            std::printf("Scene reached by its navigation test: %s  by %s\n      (%s)\n", scene.c_str(),
                        std::string(deep->way).c_str(), std::string(deep->test).c_str());
            continue;
        }
        if (auto deep = murvel::test::deepScene(scene)) {
            std::printf("Scene of the deep scenes not shown by its navigation test in this run: %s (%s)\n",
                        scene.c_str(), std::string(deep->test).c_str());
            ADD_FAILURE() << "The navigation test " << deep->test << " did not show " << scene
                          << " in this run";
            continue;
        }
        auto allowed = allowedFor(scene, {&scenesOnlyConditionsReach, &pendingMends});
        std::printf("Scene never reached: %s%s%s\n", scene.c_str(), allowed ? " -- allowed: " : "",
                    allowed ? allowed->reason : "");
        if (!allowed) unreached.push_back(scene);
    }
    std::vector<std::string> unchanged;
    std::set<const AllowedTouch*> excused;
    for (const auto& step : findings.unchanged) {
        std::string text = walk::describe(step.path);
        const auto* touch = allowedTouch(step);
        if (touch) excused.insert(touch);
        const auto* pending = touch ? nullptr : allowedFor(text, {&pendingMends});
        const char* reason = touch ? touch->reason : pending ? pending->reason : nullptr;
        std::printf("Changed nothing: %s\n      on %s (the control: %s)%s%s\n", text.c_str(),
                    step.screen.c_str(), step.identity.c_str(), reason ? "\n      allowed: " : "",
                    reason ? reason : "");
        if (!reason) unchanged.push_back(text + " (on " + step.screen + ")");
    }
    // What the walk did not meet in this run (how far it goes differs by build and load): printed, so that
    // an entry no run needs any more is seen.
    for (const auto& entry : unchangedAllowed)
        if (!excused.count(&entry))
            std::printf("Allowed touch not met in this run: %s%s%s\n", entry.screen,
                        *entry.screen ? ": " : "", entry.control);
    std::vector<std::string> logged;
    for (const auto& line : findings.logged) {
        auto allowed = allowedFor(line.text, {&loggedAllowed, &pendingMends});
        std::printf("Logged: %s\n      after %s%s%s\n", line.text.c_str(), walk::describe(line.path).c_str(),
                    allowed ? "\n      allowed: " : "", allowed ? allowed->reason : "");
        if (!allowed) logged.push_back(line.text + " (after " + walk::describe(line.path) + ")");
    }
    for (const auto& crash : findings.crashes) {
        bool timedOut = crash.how.find("no end within") != std::string::npos;
        auto allowed = allowedFor(crash.how, {&pendingMends});
        std::printf("Ended abnormally (%s) after %s%s%s\n", crash.how.c_str(),
                    walk::describe(crash.path).c_str(), allowed ? "\n      allowed: " : "",
                    allowed ? allowed->reason : "");
        if ((!timedOut || RequireEveryStepToEnd) && !allowed)
            ADD_FAILURE() << "The application ended (" << crash.how << ") after "
                          << walk::describe(crash.path);
    }
    // A path that does not lead to the same place again (the account screen after "Log out" has been seen
    // to differ) is printed: the walk cannot follow it, but it says nothing of the application's controls.
    for (const auto& problem : findings.replayProblems)
        std::printf("A path did not replay: %s\n", problem.c_str());
    if (RequireEveryScene)
        for (const auto& scene : unreached) ADD_FAILURE() << "No control reaches the scene " << scene;
    if (RequireEveryTouchToChange)
        for (const auto& step : unchanged) ADD_FAILURE() << "A touch changed nothing: " << step;
    if (RequireQuietLog)
        for (const auto& line : logged) ADD_FAILURE() << "Logged on the way: " << line;
    // At least the start screen, the screen behind the first-use hint and the side menu.
    EXPECT_GE(findings.screens.size(), 3u);
}

}  // namespace
