// The top bar's search panel over the root container: tokens narrow the filter that was current when the
// panel opened and are undone by the close button, executing pushes the feed, suggestions come from the
// backend's "getcommontags" and "getprefixedtags" and reach the field on the main queue; the blur while the
// menu is open; the sign-in notifications and the once-only registration report.
#include "WheelsMenuFixture.h"

#include <algorithm>

#include "LoginController.h"
#include "Vello/BackendURL.h"
#include "base/UserDefaults.h"
#include "device/AdvertisingIdentifierManager.h"
#include "gfx/Context.h"
#include "model/DeetSearchToken.h"
#include "shell/ConcealedViewDisabler.h"
#include "shell/MurvelRevealViewController.h"
#include "shell/WindowController.h"
#include "support/FakeTransport.h"
#include "ui/AlertController.h"
#include "ui/MurvelActivityIndicator.h"
#include "views/ImageView.h"
#include "views/Window.h"

namespace murvel::test {
namespace {

using support::FakeTransport;

// A canned answer: the fake returns both entries whatever was typed, and both display values begin
// with the "Ann" that the suggestion test types.
constexpr const char* SuggestionAnswer =
    R"([{"displayValue": "Anna", "name": "person", "value": "p1"}, {"displayValue": "Annual", "name": "tag", "value": "t1"}])";

// Builds a token with the same three keys that an entry of the suggestion answer has, so tests can
// add one without a round trip to the backend.
SearchTokenPtr personToken(const std::string& name, const std::string& value) {
    return DeetSearchToken::withDictionary(
        base::Dictionary{{"displayValue", name}, {"name", "person"}, {"value", value}});
}

// The code under test works on process-wide objects: the default transport, the backend address,
// the login session, the user defaults and the advertising manager. SetUp puts each of them into a
// known state, so no test depends on the one that ran before it.
class WindowControllerTest : public WheelsMenuTest {
protected:
    void SetUp() override {
        WheelsMenuTest::SetUp();
        installation_ = fake->installAsDefault();
        // Requests with no answer of their own get an empty JSON list. Opening the panel therefore
        // succeeds with no common tokens unless a test registers something else.
        fake->setFallback(FakeTransport::answer(200, "[]"));
        // The path part "/Vello/" is seven characters long, and sentPaths() cuts exactly that many
        // off. Change the two together.
        BackendURL::load("https://a.example:8443/Vello/");
        LoginController::controller().reset();
        // The session id turns up as a path segment of the suggestion requests, for example
        // "getcommontags/session-1234", and the tests compare it literally.
        LoginController::controller().setSessionId("session-1234");
        // Fresh in-memory defaults mean the flag behind the once-only registration report is unset
        // at the start of each test.
        base::UserDefaults::install(base::UserDefaults::inMemory());
        device::AdvertisingIdentifierManager::shared().reset();
    }
    // The base fixture is torn down while the fake is still installed, so a request made during
    // that teardown still meets the fake. Only then is the installation released.
    void TearDown() override {
        LoginController::controller().reset();
        BackendURL::load("");
        WheelsMenuTest::TearDown();
        installation_.reset();
    }

    // The window with start-up done, the filter `current` current, and the search panel opened.
    WindowController& openSearch(DentFilterPtr current) {
        start();
        // The filter has to be set before the panel is revealed, because the page takes the filter
        // current at that moment as its start filter.
        FilterManager::manager().setDentFilter(std::move(current));
        WindowController::revealSearchViewOfInstance();
        finishAnimations();
        return *page;
    }
    AutocompleteView& field() { return *page->searchField(); }
    // The person adds a token in the field (as picking it or converting typed words does).
    void addToken(const SearchTokenPtr& token) {
        // Adding takes two calls: the field stores the token, then the page is told directly so
        // that it narrows the filter. Removal needs no such second step, since the tests call only
        // removeToken() and expect the filter to follow.
        field().addToken(token);
        page->didAddToken(field(), token);
    }
    std::vector<std::string> sentPaths() const {
        std::vector<std::string> paths;
        // Drops the leading "/Vello/": "/Vello/getcommontags/session-1234" becomes
        // "getcommontags/session-1234". A path shorter than seven characters would make substr
        // throw.
        for (const auto& exchange : fake->journal()) paths.push_back(exchange.request.url.path().substr(7));
        return paths;
    }
    // Comparing the returned pointers asks whether it is the very same filter object, while
    // comparing the dereferenced values asks only for equal content. The tests use both on
    // purpose: identity for a restored filter, content for a narrowed one.
    static DentFilterPtr current() { return FilterManager::manager().dentFilter(); }

    std::shared_ptr<FakeTransport> fake = std::make_shared<FakeTransport>();

private:
    std::unique_ptr<FakeTransport::Installation> installation_;
};

// The expected filter is always built from the start filter plus the full set of tokens in one
// step, never from the previously narrowed filter. That is why removing a token can lead back
// exactly to an earlier result.
TEST_F(WindowControllerTest, TokensNarrowTheStartFilterAndRemovingThemRestoresIt) {
    const struct {
        const char* name;
        DentFilterPtr start;
    } cases[] = {
        {"a filter is current", DentFilter::withCategories({"mail"})},
        {"no filter is current", nullptr},
    };
    // Started once for both cases, so the second case also shows that the panel opens again on the
    // same page and picks up a new start filter, here none.
    start();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FilterManager::manager().setDentFilter(c.start);
        WindowController::revealSearchViewOfInstance();
        finishAnimations();
        EXPECT_EQ(page->startFilter(), c.start);

        auto anna = personToken("Anna", "p1"), bob = personToken("Bob", "p2");
        addToken(anna);
        auto annaOnly = DentFilter::withSearchTokens({anna}, false);
        // With no start filter there is nothing to add to, so the token filter stands alone. With
        // "mail" current, the result is that filter combined with the one for Anna.
        auto expected = c.start ? c.start->dentFilterByAddingOperation(annaOnly) : annaOnly;
        // The null check must be fatal, since the next line dereferences the pointer.
        ASSERT_TRUE(current());
        EXPECT_EQ(*current(), *expected);

        addToken(bob);
        auto both = DentFilter::withSearchTokens({anna, bob}, false);
        // Both tokens go into a single token filter that is added to the start filter once. Adding
        // Bob does not stack a second operation on the filter that already holds Anna.
        EXPECT_EQ(*current(), *(c.start ? c.start->dentFilterByAddingOperation(both) : both));

        field().removeToken(bob);  // as the field does when the person deletes the pill
        EXPECT_EQ(*current(), *expected);
        field().removeToken(anna);
        EXPECT_EQ(current(), c.start) << "the very filter object of the opening";

        // Executing now pushes nothing: the current filter is the start filter again.
        views::TestDriver::pressReturn();
        finishAnimations();
        // The stack is checked in both rounds, so neither case may leave an entry behind.
        EXPECT_TRUE(page->wheelsMenu()->viewControllerStack().empty());
        EXPECT_EQ(current(), c.start);
        EXPECT_EQ(page->searchBackgroundView()->alpha(), 0);
    }
}

TEST_F(WindowControllerTest, TheCloseButtonUndoesTheTokensAndLeavesAnUntouchedFilterAlone) {
    auto start = DentFilter::withCategories({"photo"});
    auto& top = openSearch(start);
    int writes = 0;
    // Observing starts only after openSearch() has set the filter, so the fixture's own write is
    // not counted and the counter can be expected to stay at zero.
    auto watch = FilterManager::manager().observe("dentFilter", [&] { ++writes; });
    top.closeButtonPressed();
    finishAnimations();
    EXPECT_EQ(writes, 0) << "nothing typed: the filter is not even written";
    EXPECT_EQ(current(), start);

    // The second opening starts from the same filter object, because the first close left it in
    // place. The identity check at the end relies on this.
    WindowController::revealSearchViewOfInstance();
    finishAnimations();
    addToken(personToken("Anna", "p1"));
    EXPECT_NE(current(), start);
    top.closeButtonPressed();
    finishAnimations();
    EXPECT_EQ(current(), start);
    EXPECT_EQ(top.searchBackgroundView()->alpha(), 0);
    EXPECT_TRUE(field().tokens().empty());
}

// Return is the counterpart of the close button: both close the panel and empty the field, but
// Return keeps the narrowed filter while the close button puts the start filter back.
TEST_F(WindowControllerTest, ExecutingPushesTheFeedOnceWithTheNarrowedFilterAndClosesThePanel) {
    auto start = DentFilter::withCategories({"mail"});
    auto& top = openSearch(start);
    auto& menu = *page->wheelsMenu();
    EXPECT_TRUE(field().textField()->isFirstResponder());
    EXPECT_EQ(top.keyboardHeight(), 336);
    // The search background fills what the keyboard leaves free: 844 - 336 = 508 points.
    EXPECT_EQ(top.searchBackgroundHeightConstraint(), 844 - 336);

    auto anna = personToken("Anna", "p1");
    addToken(anna);
    // Computed from the start filter before Return is pressed, so the expectation does not depend
    // on what the search does to the current filter.
    auto narrowed = start->dentFilterByAddingOperation(DentFilter::withSearchTokens({anna}, false));
    views::TestDriver::pressReturn();
    finishAnimations();

    ASSERT_EQ(menu.viewControllerStack().size(), 1u);
    // The pushed entry remembers the state to go back to, so it holds the unnarrowed filter by
    // identity, whereas the feed itself receives the narrowed one.
    EXPECT_EQ(menu.viewControllerStack()[0].dentFilter, start) << "the stack keeps the filter of the opening";
    EXPECT_EQ(menu.currentPrimaryViewId(), "feed");
    auto& feed = view("feed");
    // Must be fatal, because back() on an empty vector is undefined.
    ASSERT_FALSE(feed.filters.empty());
    EXPECT_EQ(*feed.filters.back().first, *narrowed);
    EXPECT_EQ(*current(), *narrowed) << "closing after a search keeps the search's filter";

    // The keyboard went, and with it the panel.
    EXPECT_FALSE(field().textField()->isFirstResponder());
    EXPECT_EQ(top.keyboardHeight(), 0);
    EXPECT_EQ(top.searchBackgroundView()->alpha(), 0);
    EXPECT_EQ(top.searchBackgroundHeightConstraint(), WindowController::ClosedSearchHeight);
    EXPECT_TRUE(field().tokens().empty());
}

TEST_F(WindowControllerTest, SuggestionsComeFromTheBackendAndAPickSearches) {
    auto start = DentFilter::withCategories({"mail"});
    openSearch(start);
    runUntilIdle();
    auto paths = sentPaths();
    ASSERT_FALSE(paths.empty());
    // (A preferences fetch retried on the clock may come in between; only the suggestion requests matter
    // here.)
    EXPECT_NE(std::find(paths.begin(), paths.end(), "getcommontags/session-1234"), paths.end())
        << "opening refreshes the common tokens";

    // Emptying the journal removes the requests made on opening, so the last path found below
    // comes after the typing.
    fake->clearJournal();
    // Registered without session and text, yet it answers
    // "/Vello/getprefixedtags/session-1234/Ann": the given path is matched as a prefix.
    fake->respond("GET", "/Vello/getprefixedtags", 200, SuggestionAnswer);
    ASSERT_TRUE(views::TestDriver::typeText("Ann"));
    // Has to be checked before the queues run, since the indicator stops once the answer has
    // arrived.
    EXPECT_TRUE(field().waitIndicator()->isAnimating());
    runUntilIdle();
    finishAnimations();
    ASSERT_EQ(sentPaths().back(), "getprefixedtags/session-1234/Ann");
    ASSERT_EQ(field().autocompleteSuggestions().size(), 2u);
    EXPECT_EQ(field().autocompleteSuggestions()[0]->displayValue(), "Anna");
    EXPECT_FALSE(field().waitIndicator()->isAnimating());
    // The free-text row for "Ann" first, then the two suggestions.
    auto& list = *field().autocompleteSuggestionsView();
    // One free-text row plus two suggestions makes three rows, and at 44 points a row the list is
    // 132 points high. The free text takes row 0, so suggestion i sits in row i + 1, and "Anna",
    // suggestion 0, is picked as row 1.
    ASSERT_EQ(list.numberOfRowsInSection(0), 3);
    EXPECT_EQ(field().autocompleteSuggestionsConstraint(), 3 * 44);
    EXPECT_EQ(field().autocompleteSuggestionsContainerView()->alpha(), 1);

    // Picking "Anna" adds it, searches, and pushes the feed with the start filter AND the token.
    field().didSelectRowAtIndexPath(list, {0, 1});
    finishAnimations();
    auto& menu = *page->wheelsMenu();
    ASSERT_EQ(menu.viewControllerStack().size(), 1u);
    ASSERT_FALSE(view("feed").filters.empty());
    // Takes the token object the field itself holds, so the expected filter is built from the same
    // token that was picked.
    auto anna = field().autocompleteSuggestions()[0];
    EXPECT_EQ(*view("feed").filters.back().first,
              *start->dentFilterByAddingOperation(DentFilter::withSearchTokens({anna}, false)));
}

// Calls the page's suggestion methods directly, without typing or transport, so that the test
// alone decides when an answer arrives and when the main queue runs.
TEST_F(WindowControllerTest, ASuggestionAnswerReachesTheHandlerOnlyOnTheMainQueueAndOnlyOnce) {
    auto& top = openSearch(nullptr);
    // Collects one element per handler call, so its size is the number of calls. The optional
    // tells a call without a list from a call with an empty one.
    std::vector<std::optional<std::vector<SearchTokenPtr>>> answers;
    top.autocompletionsForString(field(), "Ann", [&](auto tokens) { answers.push_back(std::move(tokens)); });
    std::vector<DeetSearchTokenPtr> tokens{
        DeetSearchToken::withDictionary(base::Dictionary{{"displayValue", "Anna"}})};

    top.receivedTokens(tokens);  // as from the request's callback queue
    EXPECT_TRUE(answers.empty()) << "the handler is not called in place";
    top.receivedTokens(tokens);  // a second answer finds no handler
    runUntilIdle();
    // Two answers came in but one call went out: the first answer used up the pending handler,
    // which leaves the second with nobody to call.
    ASSERT_EQ(answers.size(), 1u);
    ASSERT_TRUE(answers[0]);
    EXPECT_EQ(answers[0]->size(), 1u);
    EXPECT_FALSE(top.hasPendingSuggestions());

    // A token added before the answer arrives drops it.
    top.autocompletionsForString(field(), "Bob", [&](auto tokens) { answers.push_back(std::move(tokens)); });
    top.receivedTokens(tokens);
    // The order matters: the answer is already in but not yet delivered, because the main queue
    // has not run. Adding a token in that gap cancels the delivery, and the count stays at one.
    addToken(personToken("Bob", "p2"));
    runUntilIdle();
    EXPECT_EQ(answers.size(), 1u);
}

// Unlike the other tests, this one builds the real chain from the storyboard: an outer reveal
// controller, whose front is the inner one, whose front is the top bar. Each toggle of the inner
// controller switches the menu between open and closed, so the toggles must stay paired for the
// expected alphas to hold.
TEST_F(WindowControllerTest, TheContentBlursWhileTheMenuIsOpen) {
    MainStoryboard::registerScenes();
    auto outer = std::dynamic_pointer_cast<KpRevealViewController>(
        views::Storyboard(MainStoryboard::Name).instantiateInitial());
    show(outer);
    runUntilIdle();
    auto inner = std::dynamic_pointer_cast<MurvelRevealViewController>(outer->frontViewController());
    ASSERT_TRUE(inner);
    auto top = std::dynamic_pointer_cast<WindowController>(inner->frontViewController());
    ASSERT_TRUE(top);
    auto concealing = top->concealingView();
    EXPECT_EQ(concealing->alpha(), 0);

    inner->revealToggleAnimated(true);
    // Checked before the animations finish, so the picture must exist as soon as the toggle
    // returns.
    ASSERT_TRUE(concealing->image()) << "the blurred snapshot is taken before the slide";
    finishAnimations();
    EXPECT_EQ(concealing->alpha(), 1);
    inner->revealToggleAnimated(true);
    finishAnimations();
    EXPECT_EQ(concealing->alpha(), 0);
    EXPECT_TRUE(concealing->image()) << "the picture stays until the next concealing";

    // Where the window's presenter keeps what is on screen, the picture is read from it at half a pixel per
    // point, not drawn again.
    auto* window = top->view()->window();
    ASSERT_TRUE(window);
    std::vector<std::pair<gfx::Rect, double>> asked;
    // Stands in for the presenter: it records each requested rectangle and scale and hands back a
    // plain black picture, whose known colour makes the veil measurable.
    window->setPresentedPictureSource([&](const gfx::Rect& rect, double scale) {
        asked.emplace_back(rect, scale);
        return gfx::BitmapContext(rect.size, scale, true).makeImage();  // black
    });
    // Taken before the toggle, because the slide moves the view and the picture is expected to
    // cover its resting place.
    auto onScreen = top->view()->convertRectTo(top->view()->bounds(), nullptr);
    inner->revealToggleAnimated(true);
    // Removed straight after the toggle, so the later openings do not call the source again and
    // the count of one request belongs to this toggle.
    window->setPresentedPictureSource(nullptr);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].first, onScreen);
    EXPECT_DOUBLE_EQ(asked[0].second, WindowController::ConcealingScale);
    ASSERT_TRUE(concealing->image());
    // At half a pixel per point a view 300 points wide would give a picture 150 pixels wide.
    EXPECT_EQ(concealing->image()->pixelWidth(), static_cast<int>(asked[0].first.width() / 2));
    // White at opacity a over black gives a red value of a, as 0 * (1 - a) + 1 * a. The tolerance
    // accepts 0.58 to 0.62.
    EXPECT_NEAR(concealing->image()->pixelAt(50, 100).red, 0.6, 0.02) << "black under the white veil";
    finishAnimations();
    inner->revealToggleAnimated(true);
    finishAnimations();

    // With this flag set, opening the menu still raises the concealing view, but only to an alpha
    // of 0.02 instead of 1.
    top->supressesConcealingView = true;
    inner->revealToggleAnimated(true);
    finishAnimations();
    EXPECT_DOUBLE_EQ(concealing->alpha(), 0.02);
}

TEST_F(WindowControllerTest, KeyboardsElsewhereCloseThePanelWithoutEffectAndTheStatusBarFollowsTheViewers) {
    auto start = DentFilter::withCategories({"mail"});
    auto& top = openSearch(start);
    top.closeButtonPressed();
    finishAnimations();
    // Another text field's keyboard comes and goes: the closing runs again, nothing visible changes.
    views::TestDriver::showKeyboard(300);
    // The page records the height of a keyboard it did not ask for, so hiding that keyboard runs
    // the closing once more on a panel that is already closed. The start filter must survive this.
    EXPECT_EQ(top.keyboardHeight(), 300);
    views::TestDriver::dismissKeyboard();
    finishAnimations();
    EXPECT_EQ(top.keyboardHeight(), 0);
    EXPECT_EQ(top.searchBackgroundView()->alpha(), 0);
    EXPECT_EQ(current(), start);

    // Loading the top bar made navigation bars white and opaque with black titles, and bar-button titles
    // black; bars it places are attached to the top.
    EXPECT_EQ(views::NavigationBar::appearance().barTintColor, gfx::Color::white());
    EXPECT_EQ(views::NavigationBar::appearance().translucent, false);
    EXPECT_EQ(views::NavigationBar::appearance().titleTextAttributes.foregroundColor, gfx::Color::black());
    EXPECT_EQ(views::BarButtonItem::appearance().lookup(views::ControlState::Normal),
              (views::TextAttributes{std::nullopt, gfx::Color::black()}));
    auto bar = views::NavigationBar::create();
    EXPECT_EQ(top.positionForBar(*bar), views::BarPosition::TopAttached);
    // The appearance objects are shared by the whole process, so they are emptied again for later
    // tests. Only non-fatal checks come before this point, so a failed one does not skip the
    // cleanup.
    views::NavigationBar::appearance() = {};
    views::BarButtonItem::appearance().clear();

    EXPECT_FALSE(top.prefersStatusBarHidden());
    WindowController::setStatusBarVisible(false);
    EXPECT_TRUE(top.prefersStatusBarHidden());
    // Turned back on as the last step, which also leaves the shared setting visible for whatever
    // runs next.
    WindowController::setStatusBarVisible(true);
    EXPECT_FALSE(top.prefersStatusBarHidden());
}

TEST_F(WindowControllerTest, SignInNotificationsRunOnTheMainQueue) {
    start();
    std::vector<std::string> run;
    ShellHooks::installed().proceedWithExistingCredentials = [&] {
        run.push_back("proceedWithExistingCredentials");
    };
    bool detached = false;
    ShellHooks::installed().detachLaunchScreen = [&] { detached = true; };
    auto& center = base::NotificationCenter::defaultCenter();
    // The notification carries names rather than callbacks: the value under "proceed" is the name
    // of the hook expected to run.
    center.post("ExistingCredentials", nullptr,
                base::Dictionary{{"proceed", "proceedWithExistingCredentials"},
                                 {"abort", "abortExistingCredentials"}});
    // The post itself must not run the hook. It runs only once the main queue is worked off, and
    // the same holds for the failure case below.
    EXPECT_TRUE(run.empty());
    runUntilIdle();
    EXPECT_EQ(run, std::vector<std::string>{"proceedWithExistingCredentials"});

    center.post("FailedCredentials");
    EXPECT_FALSE(detached);
    runUntilIdle();
    finishAnimations();
    EXPECT_TRUE(detached);
    auto alert = AlertController::currentAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), "Registration failed");
    EXPECT_EQ(alert->message(),
              "Failed to register an account on the Murvel server. Please try again later!");
    ASSERT_EQ(alert->actions().size(), 1u);
    EXPECT_EQ(alert->actions()[0]->title(), "Ok");
}

TEST_F(WindowControllerTest, TheRegistrationIsReportedAtMostOncePerInstallation) {
    auto& advertising = device::AdvertisingIdentifierManager::shared();
    // Counts anew on each call, matching by path prefix, so it finds reports whatever provider and
    // identifier follow.
    auto reports = [&] { return fake->requests("GET", "/Vello/reportregistration").size(); };

    WindowController::externallyTrackUser();  // tracking not allowed: the flag is set, nothing is sent
    runUntilIdle();
    EXPECT_TRUE(base::UserDefaults::standard().boolForKey(WindowController::FirstTokenProcessedKey));
    advertising.setAdvertisingTrackingEnabled(true);
    WindowController::externallyTrackUser();
    runUntilIdle();
    EXPECT_EQ(reports(), 0u) << "never tried again, even once tracking is allowed";

    // Replacing the defaults clears the flag, while the advertising manager keeps tracking enabled
    // from above. Together they make the next call the first permitted one.
    base::UserDefaults::install(base::UserDefaults::inMemory());  // a new installation that allows tracking
    advertising.setAdvertisingIdentifier("6D92078A-8246-4BA4-AE5B-76104861E7DC");
    WindowController::externallyTrackUser();
    // The second call follows before any queue has run, so the flag must already be set by the
    // first call and not only when the request completes.
    WindowController::externallyTrackUser();
    runUntilIdle();
    ASSERT_EQ(reports(), 1u);
    EXPECT_EQ(fake->requests("GET", "/Vello/reportregistration")[0].url.path(),
              "/Vello/reportregistration/facebook/6D92078A-8246-4BA4-AE5B-76104861E7DC/ios");
}

}  // namespace
}  // namespace murvel::test
