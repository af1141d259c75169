// Root-container tests: primary views that answer from a script and write what they are asked into a
// shared journal, scenes for them in every primary view's storyboard, and the container in a phone-sized
// window inside the top-bar controller that hosts it.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ShellFixture.h"
#include "Vello/Session.h"
#include "base/Log.h"
#include "model/CheckPointSupervisor.h"
#include "model/DentFilter.h"
#include "model/FilterManager.h"
#include "services/DeepLinkManager.h"
#include "shell/MainStoryboard.h"
#include "shell/WheelsMenuViewController.h"
#include "shell/WindowController.h"
#include "views/Storyboard.h"

namespace murvel::test {

// Primary view whose answers are plain fields a test sets beforehand and whose calls are kept for
// checking afterwards. Appearance calls and the title, sub-menu, range, category, tag search and
// multi-select visibility questions go into the shared journal. Filters, insets, retractions and
// commands go into vectors of its own, so they never show up in an expected journal sequence.
class ScriptedView : public MainViewBaseViewController {
public:
    ScriptedView(std::string name, std::shared_ptr<std::vector<std::string>> journal)
        : name(std::move(name)), journal_(std::move(journal)) {}

    std::string name;
    // Answers.
    std::string title;
    std::optional<std::string> styledTitle;
    std::optional<std::vector<SubMenuItem>> subMenu;
    std::shared_ptr<gfx::Image> rangeImage;
    bool category = false, tagSearch = false, multiSelect = false;
    long barType = 0, count = 0, selectedSub = 0;
    // Read through operator[], so an index the test never set counts as disabled and is entered as
    // false.
    std::map<long, bool> enabled;
    // What it was told.
    std::vector<std::pair<DentFilterPtr, bool>> filters;
    std::vector<gfx::EdgeInsets> insets;
    std::vector<double> retractions;
    std::vector<std::string> commands;

    void viewWillAppear(bool) override { note("will+"); }
    // Notes before it reports: the container puts its questions in answer to primaryViewChanged,
    // so they stand after "did+" in the journal. A view without a host only notes.
    void viewDidAppear(bool) override {
        note("did+");
        if (auto* host = primaryHost()) host->primaryViewChanged(*this);
    }
    void viewWillDisappear(bool) override { note("will-"); }
    void viewDidDisappear(bool) override { note("did-"); }

    std::optional<gfx::AttributedString> queryAttributedNavigationBarTitle() override {
        note("styledTitle");
        if (!styledTitle) return std::nullopt;
        return gfx::AttributedString(*styledTitle);
    }
    // The comma operator notes the question first and then yields the answer. With no title set
    // the view's name is given, so a view named "feed" gives the title "feed".
    std::string queryNavigationBarTitle() override { return note("title"), title.empty() ? name : title; }
    std::shared_ptr<gfx::Image> queryRangeFilterButtonImage() override { return note("range"), rangeImage; }
    std::optional<std::vector<SubMenuItem>> querySubMenuItems() override { return note("subMenu"), subMenu; }
    bool querySubMenuShadow() override { return note("shadow"), false; }
    long querySubMenuMargins() override { return note("margins"), 2; }
    long querySelectedSubMenuItem() override { return note("selected"), selectedSub; }
    bool queryCategoryFilterButtonVisible() override { return note("category"), category; }
    bool queryTagSearchButtonVisible() override { return note("tagSearch"), tagSearch; }
    bool queryMultiSelectButtonVisible() override { return note("multiSelect"), multiSelect; }
    long queryMultiSelectBarType() override { return barType; }
    long getMultiSelectCount() override { return count; }
    bool multiSelectButtonIsEnabled(long index) override { return enabled[index]; }

    // Keeps the zoom flag beside the filter, so a test can compare both at once as a pair.
    void updateWithFilter(DentFilterPtr filter, bool zoom) override {
        filters.emplace_back(std::move(filter), zoom);
    }
    void setContentInset(const gfx::EdgeInsets& i) override { insets.push_back(i); }
    void retractUserInterfaceParts(double f) override { retractions.push_back(f); }
    void subMenuItemSelected(long index) override { commands.push_back("sub " + std::to_string(index)); }
    void multiSelectActivation(bool on) override { commands.push_back(on ? "activate" : "deactivate"); }
    void multiSelectDone() override { commands.push_back("done"); }
    void multiSelectShareButtonPressed() override { commands.push_back("share"); }
    void multiSelectSaveButtonPressed() override { commands.push_back("save"); }
    void multiSelectTagEditPressed() override { commands.push_back("tagEdit"); }

private:
    // An entry is the view's name, a space and the event, such as "feed will+". All views made by
    // one fixture write into the same vector, which is what lets a test check the order between
    // the leaving and the arriving view.
    void note(const std::string& what) { journal_->push_back(name + " " + what); }
    std::shared_ptr<std::vector<std::string>> journal_;
};

class WheelsMenuTest : public ShellTest {
protected:
    // Clears the process-wide state (scene registry, checkpoints, deep link, session, filter,
    // hooks) before a container exists, because the container meets all of it as soon as it is
    // opened. Some tests call this and TearDown themselves to run several start-ups in one body.
    void SetUp() override {
        ShellTest::SetUp();
        views::Storyboard::clearRegistry();
        CheckPointSupervisor::getSingletonInstance().reset();
        DeepLinkManager::getSingletonInstance().resetDeepLink();
        Session::current().clear();
        FilterManager::manager().setDentFilter(startFilter);
        installedHooks = ShellHooks::installed();
        ShellHooks::installed() = standInHooks();
        // Reads the member when it is called, so a test may set startViewPreference after SetUp,
        // as long as it does so before the start view is chosen.
        ShellHooks::installed().startViewPreference = [this] { return startViewPreference; };
        static const std::pair<const char*, const char*> storyboards[] = {
            {"TopicsView", "topics"},     {"FeedV2View", "feed"},   {"PlacesView", "places"},
            {"TimelineView", "timeline"}, {"PeopleView", "people"}, {"TagsView", "tags"}};
        for (auto [storyboard, id] : storyboards) {
            std::string name = id;
            // The script is looked up when the scene is instantiated, not here. A test must
            // therefore fill script[id] before that view is first loaded; for "topics", the usual
            // start view, that means before start().
            views::Storyboard::registerScene(storyboard, "scripted", [this, name] {
                auto view = std::make_shared<ScriptedView>(name, journal);
                if (auto& setup = script[name]) setup(*view);
                // Holds a reference to every view made, in load order. Views the container has
                // dropped stay alive, so a test can still ask whether they have a parent.
                loads[name].push_back(view);
                return view;
            });
            views::Storyboard::setInitialScene(storyboard, "scripted");
        }
    }
    void TearDown() override {
        page.reset();
        ShellTest::TearDown();
        ShellHooks::installed() = installedHooks;
        CheckPointSupervisor::getSingletonInstance().reset();
        Session::current().clear();
        views::Storyboard::clearRegistry();
    }

    // The page with the container, shown in the window.
    WheelsMenuViewController& open() {
        page = std::make_shared<WindowController>();
        page->awakeFromNib();
        show(page);
        return *page->wheelsMenu();
    }
    // Opens and runs start-up with the account attached until the start view is shown.
    WheelsMenuViewController& start() {
        // The account state is set before the checkpoints, and the 1.8 seconds let the start chain
        // run through to the start view. Clearing the journal at the end means that a test's
        // expected sequence begins with its own first action.
        auto& menu = open();
        Session::current().setLoginState(Session::AccountAttached);
        auto& checkpoints = CheckPointSupervisor::getSingletonInstance();
        checkpoints.setCheckPointReached("loginDone");
        checkpoints.setCheckPointReached("preferencesLoaded");
        advance(1.8);
        journal->clear();
        return menu;
    }
    // The view loaded last under the id, which after a drill-down is the fresh one and not the
    // first. An id that was never loaded makes at() throw.
    ScriptedView& view(const std::string& id) { return *loads.at(id).back(); }
    // Null when no primary view is shown or when the shown one is not a ScriptedView, so tests
    // assert on it before they read the name.
    ScriptedView* active(WheelsMenuViewController& menu) {
        return dynamic_cast<ScriptedView*>(menu.activeViewController().get());
    }
    // Moves the clock by two seconds, which also counts towards running timers. Tests that measure
    // time use advance() with exact steps instead.
    void finishAnimations() { advance(2); }

    // Hooks that do what the installed ones do without the screens and services around the container:
    // onboarding done, no launch screen, no PIN lock due, no unseen topics, nothing reported.
    // A test replaces the ones it watches.
    static ShellHooks standInHooks() {
        // Hooks that take a callback answer it before they return, so no start-up step is left
        // waiting on a screen that these tests do not have.
        ShellHooks hooks;
        hooks.onboardingStage = [] { return std::string("onboardingDone"); };
        hooks.removeStoredCredentials = [] {};
        hooks.requestOnboardingType = [](std::function<void()> answered) { answered(); };
        hooks.launchScreenToOnboardingColor = [](std::function<void()> done) { done(); };
        hooks.launchScreenFirstTime = [] { return false; };
        hooks.attachLaunchScreen = [](const std::shared_ptr<views::View>&, double) {};
        hooks.detachLaunchScreen = [] {};
        hooks.offscreenRendererHost = [](const std::shared_ptr<views::View>&) {};
        hooks.refreshPinProtection = [] {};
        hooks.pinLockDue = [] { return false; };
        hooks.pinProtectionOn = [] { return false; };
        hooks.notePinActivation = [] {};
        hooks.resetPinTimer = [] {};
        hooks.loadDemoAccounts = [] {};
        hooks.updateDemoIndicator = [] {};
        hooks.reportVisit = [] {};
        hooks.unseenTopicsExist = [](std::function<void(bool)> answer) { answer(false); };
        hooks.hintViewEntered = [](const std::string&) {};
        hooks.hintDrilldown = [] {};
        hooks.hintRangeButton = [](bool) {};
        hooks.openActionWheel = [](DentFilterPtr, const std::string&) {};
        hooks.proceedWithExistingCredentials = [] {};
        return hooks;
    }

    ShellHooks installedHooks;
    // Given to FilterManager in SetUp and kept here, so tests can check that going back restores
    // this filter.
    DentFilterPtr startFilter = DentFilter::emptyFilter();
    std::optional<std::string> startViewPreference;
    std::map<std::string, std::function<void(ScriptedView&)>> script;
    std::map<std::string, std::vector<std::shared_ptr<ScriptedView>>> loads;
    base::Log::Capture log;
    // Empty string when nothing has been logged, so a comparison fails cleanly instead of reading
    // past an empty list.
    std::string lastLogged() const {
        auto entries = log.entries();
        return entries.empty() ? "" : entries.back().text;
    }
    // Owns the window's page and through it the container. The references returned by open() and
    // start() are valid only until this is reset or replaced.
    std::shared_ptr<WindowController> page;
};

}  // namespace murvel::test
