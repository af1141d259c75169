// The whole application walked as a person would: from the start screen, every control of every screen it
// reaches (see ApplicationWalk.h). It fails when a registered scene is never reached, when a touch changes
// nothing on the screen, when a warning or an error is logged, or when a path crashes. What it found is
// printed in full: the screens with the path to each, the scenes left, the touches that changed nothing, the
// log lines. MURVEL_WALK_PICTURES=DIR keeps a picture of each screen, named after the path to it;
// MURVEL_WALK_TRACE=1 prints the time each step and each screen's preparation took; MURVEL_WALK_SECONDS=N
// walks for N seconds of processor time instead of the test phase's budget (to see how far more time goes).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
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
    const char* what;  // a scene, or a part of a log line or of the step's label
    const char* reason;
    const char* after = nullptr;  // for a touch: a part of the path before it (a mode the screen is in)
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

// Touches after which nothing shows a change, where that is right: "screen: the step", the step with its
// words (a part of it is enough).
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
const std::vector<Allowed> unchangedAllowed = {
    {": FeedCollectionView", BetweenItems},
    {": long press on FeedCollectionView", BetweenItems},
    {": CollectionView", BetweenItems},
    {": long press on CollectionView", BetweenItems},
    {": TableView", BetweenItems},
    {": long press on TableView", BetweenItems},
    {"| FeedV2ViewController: FeedRegularCell FeedCellTextView FeedContentAreaSMSView", OtherCategory},
    {"| FeedV2ViewController: FeedRegularCell FeedCellTextView FeedContentAreaEventView", OtherCategory},
    {"| FeedV2ViewController: FeedRegularCell FeedCellTextView FeedContentAreaCallView", OtherCategory},
    {"MailDentViewController: WebView::DocumentView", PageAwayFromLinks},
    {"HtmlDentViewController: WebView::DocumentView", PageAwayFromLinks},
    {": long press on TimelineView",
     "a long press on the timeline acts on the disc under it; without one, nothing"},
    {": MapView", "the map acts on a tap or a long press on a disc; its ground takes neither"},
    {": long press on MapView", "the map acts on a tap or a long press on a disc; its ground takes neither"},
    {"TopicsViewController, WheelsMenuViewController: View",
     "the topics canvas acts on a topic; its ground takes only a triple tap (the physics panel)"},
    {": long press on ContactCardButton \"Contacts\"",
     "the contact strip's long press acts only on a person's card; the \"Contacts\" card opens the people "
     "list "
     "by a tap"},
    {"ConnectProvidersViewController: ProviderCell",
     "selecting an account row of a provider type does nothing"},
    {"ConnectProvidersViewController: long press on ProviderCell",
     "selecting an account row of a provider type does nothing"},
    {": long press on PeopleCollectionCell",
     "while people are being selected, a long press opens nothing (a tap selects)", "Button \"Select\""},
    {"DeleteAccountStep2ViewController: Button \"Continue\"",
     "with fewer than six characters of password, Continue only gives the password field the focus, without "
     "a message; the field was tapped and has it already",
     "TextFieldWithMargins"},
    {"PinmarksCreateVehicleViewController: fill in the fields",
     "the country is chosen from its picker, not typed: its field, open to a touch once the vehicle has a "
     "name, opens the country picker, which the name has opened already",
     "fill in the fields"},
    {"ImageAndTitleChooserViewController: Button @195,428",
     "the strip opens on the slot already chosen: choosing it again leaves its check mark where it is"},
    {"PinmarksCreateVehicleViewController: TextField @195,346", CountryPickerUp, "fill in the fields"},
    {"PinmarksCreateVehicleViewController: TextField \"Sweden\"", CountryPickerUp, "TextField \"Sweden\""},
    {"PinmarksCreateResidenceViewController: TextField @195,402", CountryPickerUp, "fill in the fields"},
    {"PinmarksCreateViewController: Button \"Create\"",
     "without a name nothing is created, and the name field, empty, has the focus already: the editor opens "
     "on it"},
    {"MergeContactViewController: PersonCell", MergeRow},
    {"MergeContactViewController: long press on PersonCell", MergeRow},
    {"WheelActionView2Controller: Button @254,141",
     "the wheel's sub-menu item shown already (\"Overview\"), tapped again, shows the same",
     "Button @254,141"},
    {"AppsViewController: Button \"\u2715\"",
     "the notice that an account is connected withdraws itself after a few seconds: closed by its cross "
     "within the walk's settling, it ends as time alone ends it",
     "Button \"Connect\""},
    {"PeoplePopupViewController, PeopleViewController: Button @73,120",
     "the people popup starts in the order \"Most common\", its sub-menu's first item: choosing it again "
     "loads the same list in the same order"},
    {"FeedV2ViewController, WheelsMenuViewController: Button @56,116",
     "the feed's first view mode is the one shown: choosing it again selects the layout already shown"},
    {": Button \"topics\"", SameBottomBarItem},
    {": Button \"feed\"", SameBottomBarItem},
    {": Button \"places\"", SameBottomBarItem},
    {": Button \"timeline\"", SameBottomBarItem},
    {"PreferencesViewController: Button \"Save\"", "saving with no pending change does nothing"},
    {"PreferencesViewController: PreferenceButton",
     "a chooser button shows its chooser, with the row of the value chosen; tapped again while that chooser "
     "is "
     "open, it shows the same",
     "PreferenceButton"},
    {"PreferencesViewController: PreferencesGroupCell", RowsWithoutSelection},
    {"PreferencesViewController: long press on PreferencesGroupCell", RowsWithoutSelection},
    {"PreferencesViewController: PreferenceCell", RowsWithoutSelection},
    {"PreferencesViewController: long press on PreferenceCell", RowsWithoutSelection},
    {"PreferencesViewController: MobileNetworkUploadCell", RowsWithoutSelection},
    {"PreferencesViewController: long press on MobileNetworkUploadCell", RowsWithoutSelection},
    {"StatisticsViewController: StatisticsCell", StatisticsRows},
    {"StatisticsViewController: long press on StatisticsCell", StatisticsRows},
    {"WheelActionView2Controller: CategoryWheelButton \"0\"",
     "a category disc of the action wheel that counts no record takes no action"},
    {"PinmarksDetailViewController: ProviderTypeCollectionViewCell",
     "the detail lists the kinds of source a pinmark applies to; the list has no action"},
    {"PinmarksDetailViewController: long press on ProviderTypeCollectionViewCell",
     "the detail lists the kinds of source a pinmark applies to; the list has no action"},
    {"PinmarksCreateVehicleViewController: TokenButton", PhraseTokens},
    {"PinmarksCreateResidenceViewController: TokenButton", PhraseTokens},
    {"PinmarksDetailViewController: TokenButton",
     "the detail shows a pinmark's phrases as tokens without an action; the editor removes one by the delete "
     "button on its corner"},
};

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

// The walk is bounded (see walk::Limits) by the processor time its processes spend, so that a busy machine
// makes it slower but not shorter: within about a minute of it (three times the steps in the Release build
// as under AddressSanitizer) it reaches the side menu's account screens with the PIN and the deletion's
// steps, the primary views and the first screens behind them (people, tags, the action wheel), and the
// onboarding's pages of a first start. The scenes it does not reliably get to in that time (several touches
// deeper, the side menu's other screens, logging out) are in the table of deep scenes (app/DeepScenes.h),
// each reached by a navigation test; a scene reached by neither fails in the Release build. Under
// AddressSanitizer the same minute goes less far (how far depends on the machine's load: a loaded run has
// left the account deletion's last steps and the tags popup): the scenes it leaves are printed. A touch that
// changes nothing and is not allowed above (which of them the walk meets depends on how far it got in its
// time) and a line logged on the way fail wherever they are met, and so does, in the Release build, a step
// that does not end within its limit (walk::Limits::stepSeconds of processor time, twice as long on the
// clock). Under AddressSanitizer such a step is printed: its allocator (this toolchain's) takes no care of a
// fork, and a copy forked while another thread of the application was inside it has been seen to wait for
// ever on a lock of it that thread held, which says nothing of the application.
constexpr bool RequireEveryScene = !UnderAddressSanitizer;
constexpr bool RequireEveryStepToEnd = !UnderAddressSanitizer;
constexpr bool RequireEveryTouchToChange = true;
constexpr bool RequireQuietLog = true;

const Allowed* allowedFor(const std::string& text, const std::vector<const std::vector<Allowed>*>& lists,
                          const std::string& before = {}) {
    for (const auto* list : lists)
        for (const auto& entry : *list)
            if (text.find(entry.what) != std::string::npos &&
                (!entry.after || before.find(entry.after) != std::string::npos))
                return &entry;
    return nullptr;
}

TEST(ApplicationWalkTest, EveryScreenIsReachedByItsControls) {
    const char* pictures = std::getenv("MURVEL_WALK_PICTURES");
    walk::Limits limits;
    if (const char* seconds = std::getenv("MURVEL_WALK_SECONDS")) {
        limits.processorSeconds = std::max(1.0, std::atof(seconds));
        limits.maxSeconds = std::max(limits.maxSeconds, limits.processorSeconds * 3);
    }
    walk::ApplicationWalk walker(limits);
    auto findings = walker.run(pictures ? pictures : "");

    std::printf("The walk tried %zu steps in %.1f s (%.1f s of processor time).\n", findings.stepsTried,
                findings.seconds, findings.processorSeconds);
    std::printf("Screens reached (%zu):\n", findings.screens.size());
    for (const auto& [screen, path] : findings.screens)
        std::printf("  %s\n      by %s\n", screen.c_str(), walk::describe(path).c_str());
    std::printf("Scenes reached (%zu of %zu):\n", findings.scenes.size(), findings.registeredScenes.size());
    for (const auto& [scene, path] : findings.scenes)
        std::printf("  %s  by %s\n", scene.c_str(), walk::describe(path).c_str());

    std::vector<std::string> unreached;
    for (const auto& scene : findings.registeredScenes) {
        if (findings.scenes.count(scene)) continue;
        // Scenes beyond the walk's time: their navigation tests take the way to each.
        if (auto deep = murvel::test::deepScene(scene)) {
            std::printf("Scene reached by its navigation test: %s  by %s\n      (%s)\n", scene.c_str(),
                        std::string(deep->way).c_str(), std::string(deep->test).c_str());
            continue;
        }
        auto allowed = allowedFor(scene, {&scenesOnlyConditionsReach, &pendingMends});
        std::printf("Scene never reached: %s%s%s\n", scene.c_str(), allowed ? " -- allowed: " : "",
                    allowed ? allowed->reason : "");
        if (!allowed) unreached.push_back(scene);
    }
    std::vector<std::string> unchanged;
    for (const auto& step : findings.unchanged) {
        std::string text = walk::describe(step.path);
        const std::string before = walk::describe(walk::Path(step.path.begin(), step.path.end() - 1));
        auto allowed = allowedFor(step.screen + ": " + step.path.back().label, {&unchangedAllowed}, before);
        if (!allowed) allowed = allowedFor(step.screen + " | " + step.identity, {&unchangedAllowed}, before);
        if (!allowed) allowed = allowedFor(text, {&pendingMends});
        std::printf("Changed nothing: %s\n      on %s (the control: %s)%s%s\n", text.c_str(),
                    step.screen.c_str(), step.identity.c_str(), allowed ? "\n      allowed: " : "",
                    allowed ? allowed->reason : "");
        if (!allowed) unchanged.push_back(text + " (on " + step.screen + ")");
    }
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
