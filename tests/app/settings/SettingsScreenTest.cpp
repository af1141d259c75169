// The settings screen against a scripted backend: the arrival step's defaults and the pending changes the
// backend now holds, the row for each type, the choosers' lists and fallbacks, a save that posts only what
// changed and then reloads, and the question before leaving with unsaved changes.
#include "app/account/AccountFixture.h"

#include "ViewControllers/feed/FeedV2ViewController.h"
#include "ViewControllers/settings/PickerController.h"
#include "ViewControllers/settings/PreferenceCell.h"
#include "ViewControllers/settings/PreferencesViewController.h"
#include "ViewControllers/shared/ScreenFrame.h"
#include "ViewControllers/timeline/TimelineV2ViewController.h"
#include "base/Locale.h"
#include "base/TimeZone.h"
#include "model/Notice.h"
#include "model/PreferencesManager.h"
#include "services/NoticesManager.h"
#include "shell/NoticesController.h"
#include "ui/AlertController.h"
#include "views/Switch.h"
#include "views/TextField.h"

namespace murvel::test {
namespace {

using support::FakeTransport;

// Two groups; the time zone and the locale are empty, one type has no row of its own.
constexpr const char* List = R"([
  {"name":"startview","value":"timeline","type":"viewname","displayName":"Start view","groupId":1,"groupName":"General"},
  {"name":"timezone","value":"","type":"timezone","displayName":"Time zone","groupId":1,"groupName":"General"},
  {"name":"language","value":"","type":"locale","displayName":"Language","groupId":1,"groupName":"General"},
  {"name":"gender","value":"F","type":"gender","displayName":"Gender","groupId":1,"groupName":"General"},
  {"name":"nickname","value":"Anna","type":"string","displayName":"Name","groupId":1,"groupName":"General"},
  {"name":"thumbnail","value":"false","type":"boolean","displayName":"Square photos","groupId":2,"groupName":"Data"},
  {"name":"mobiledata","value":"false","type":"boolean","displayName":"Mobile data","groupId":2,"groupName":"Data"},
  {"name":"colour","value":"blue","type":"rgb","displayName":"Colour","groupId":2,"groupName":"Data"}
])";

// The fixture presents one settings screen over a scripted backend. The responder reads list and
// saveFails at each request, so a test sets those members to choose what the next answer will be.
// Two observers count the notifications the screen may cause. The tests then drive the screen, its
// cells and its picker directly and read the result back through changes(),
// stringPreferenceForName() and the requests the fake recorded.
class SettingsScreenTest : public AccountFixture {
protected:
    void SetUp() override {
        AccountFixture::SetUp();
        base::TimeZone::setCurrent(base::TimeZone::named("Europe/Oslo"));
        base::Locale::setCurrent(base::Locale("de_DE"));
        fake->setResponder([this](const net::Request& request) -> std::optional<net::Result> {
            // With a start position of 0, rfind can match only at the beginning, so this tests for
            // a prefix: "/Vello/preferences/x" gives 0 and goes on, "/Vello/query" gives npos and
            // is left unanswered here.
            if (request.url.path().rfind("/Vello/preferences/", 0) != 0) return std::nullopt;
            // A POST is acknowledged but never written into list. The read after a save therefore
            // returns the same values as before, unless a test has assigned list itself.
            if (request.method == "POST")
                return FakeTransport::answer(saveFails ? 500 : 200, saveFails ? "no" : "ok");
            return FakeTransport::answer(200, list);
        });
        // The lambda reads screen when the notification arrives, not when it is registered, so it
        // can be set up before the screen exists and still count the posts that come from that
        // screen alone.
        changed = base::NotificationCenter::defaultCenter().addObserver(
            PreferencesManager::ChangedNotification, nullptr, [this](const base::Notification& n) {
                if (n.object() == screen.get()) ++savedPosts;
            });
        credentials = base::NotificationCenter::defaultCenter().addObserver(
            "UpdatedCredentials", nullptr, [this](const base::Notification&) { ++credentialPosts; });
        // The manager is built and its pending work run to the end before the screen takes it. The
        // device time zone and locale are already set by then, since the screen's proposals are
        // taken from them.
        preferences = PreferencesManager::make();
        runUntilIdle();
        screen = std::make_shared<PreferencesViewController>(preferences);
        root->present(screen, false);
        runUntilIdle();
        advance(1);
    }
    // The observers go first because their lambdas capture this and read screen. The screen goes
    // before the manager it was built with. The time zone and locale are set through static calls
    // and would otherwise carry over into later tests, so both are cleared before the base fixture
    // is taken down.
    void TearDown() override {
        changed.cancel();
        credentials.cancel();
        screen.reset();
        preferences.reset();
        base::TimeZone::setCurrent(std::nullopt);
        base::Locale::setCurrent(std::nullopt);
        AccountFixture::TearDown();
    }
    // Finds a row among the visible cells only, so a row outside the table's frame gives nullptr
    // just like an unknown name. Tests therefore make the table 2000 high and lay it out before
    // they call this. Cells that are not a PreferenceCell are passed over.
    std::shared_ptr<PreferenceCell> cell(const std::string& name) {
        for (const auto& c : screen->preferencesView->visibleCells())
            if (auto row = std::dynamic_pointer_cast<PreferenceCell>(c); row && row->name == name) return row;
        return nullptr;
    }

    std::shared_ptr<PreferencesManager> preferences;
    std::shared_ptr<PreferencesViewController> screen;
    base::ObserverToken changed, credentials;
    // Both counts run from SetUp to the end of the test; no step sets them back.
    int savedPosts = 0, credentialPosts = 0;
    bool saveFails = false;
    // Assigning this changes only what the backend will answer. The screen sees the new list after
    // the next fetch().
    std::string list = List;
};

// Six of the eight entries arrive with a value, so only the two empty ones may appear in
// changes(). The whole map is compared, which also catches a proposal made for a preference that
// already had a value.
TEST_F(SettingsScreenTest, ArrivalFillsTheDeviceDefaultsAndEachTypeGetsItsRow) {
    // The empty time zone and locale are proposed at once, pending; de_DE is not offered, so en_GB is.
    EXPECT_EQ(screen->changes(),
              (std::map<std::string, std::string>{{"timezone", "Europe/Oslo"}, {"language", "en_GB"}}));
    ASSERT_EQ(screen->groups().size(), 2u);
    EXPECT_EQ(screen->expandedGroups().size(), 2u);
    // Five entries of the list carry groupId 1, so the section counts one row more than it has
    // preferences.
    EXPECT_EQ(screen->preferencesView->numberOfRowsInSection(0), 6);

    // The reuse identifier is normally the preference's type. Two rows differ: "mobiledata" is a
    // boolean but gets a cell of its own, chosen by something other than its type, and "colour"
    // has the type "rgb", which has no cell and falls back to the text row.
    const std::pair<const char*, const char*> rows[] = {{"startview", "viewname"},
                                                        {"timezone", "timezone"},
                                                        {"language", "locale"},
                                                        {"gender", "gender"},
                                                        {"nickname", "string"},
                                                        {"thumbnail", "boolean"},
                                                        {"mobiledata", "MobileNetworkUploadCell"},
                                                        {"colour", "string"}};
    // At this height all eight rows fit, so cell() can find each of them.
    screen->preferencesView->setFrame({0, 0, 390, 2000});
    screen->preferencesView->layoutIfNeeded();
    for (const auto& [name, identifier] : rows) {
        auto row = cell(name);
        ASSERT_TRUE(row) << name;
        EXPECT_EQ(row->reuseIdentifier(), identifier) << name;
    }
    // The button shows the title for the stored code, not the code: "timeline" reads "Timeline"
    // and "F" reads "Female".
    EXPECT_EQ(cell("startview")->actionButton->titleLabel()->text(), "Timeline");
    EXPECT_EQ(cell("gender")->actionButton->titleLabel()->text(), "Female");
    EXPECT_FALSE(cell("timezone")->changedView->isHidden());  // the proposal is marked as a change
    EXPECT_TRUE(cell("gender")->changedView->isHidden());
    EXPECT_EQ(cell("colour")->textField->text(), "blue");
    EXPECT_FALSE(cell("gender")->delimiterView->isHidden());
    EXPECT_TRUE(cell("nickname")->delimiterView->isHidden());  // the last row of its group
    EXPECT_TRUE(cell("colour")->delimiterView->isHidden());

    // Typing a text back to its saved value hides the marker but keeps the change pending.
    auto name = cell("nickname");
    name->textField->setText("Annie");
    // The cell takes over the typed text in valueChanged(), which the test calls itself after each
    // setText().
    name->valueChanged();
    EXPECT_FALSE(name->changedView->isHidden());
    name->textField->setText("Anna");
    name->valueChanged();
    EXPECT_TRUE(name->changedView->isHidden());
    EXPECT_EQ(screen->stringPreferenceForName("nickname"), "Anna");
}

TEST_F(SettingsScreenTest, ChoosersListTheirItemsAndFallBackToTheFirstRow) {
    auto zones = TimeZoneItem::items();
    // The number of zones depends on the time zone data in use, so the test asks for a lower bound
    // and one known zone instead of an exact count.
    EXPECT_GT(zones.size(), 300u);
    EXPECT_NE(std::find_if(zones.begin(), zones.end(),
                           [](const auto& i) { return i->value() == "Europe/Stockholm"; }),
              zones.end());
    // The argument plays the part of the device's locale. A Swedish device gets its own locale as
    // the third choice, after the fixed ones; the size is asserted first because index 2 is read
    // next.
    auto locales = LocaleItem::items(base::Locale("sv_SE"));
    ASSERT_EQ(locales.size(), 3u);
    EXPECT_EQ(locales[2]->value(), "sv_SE");
    EXPECT_EQ(locales[2]->title(), "svenska (Sverige)");
    EXPECT_EQ(LocaleItem::items(base::Locale("en_US"))[0]->title(), "English (United Kingdom)");
    EXPECT_EQ(GenderItem::titleFor("X"), "Other");
    EXPECT_EQ(GenderItem::titleFor("Q"), "Q");  // no text for the key: the code itself
    EXPECT_EQ(StartViewItem::titleFor("feed"), "Feed");
    EXPECT_EQ(StartViewItem::items().size(), 6u);

    // The saved gender is selected; a value none of the codes stands for opens on itself, first in the
    // list; picking stores and reloads.
    screen->preferencesView->setFrame({0, 0, 390, 2000});
    screen->preferencesView->layoutIfNeeded();
    auto gender = cell("gender");
    screen->showGenderChooser(*gender->actionButton);
    advance(0.5);
    // The reference is taken once and used again after the second showGenderChooser(), so the
    // screen has to keep the same picker object and only refill it.
    auto& chooser = *screen->pickerController;
    EXPECT_TRUE(chooser.isShown());
    // The saved value is "F", which sits in row 1 of the list.
    EXPECT_EQ(chooser.view->selectedRowInComponent(0), 1);
    // This puts a value into the pending changes that no gender code matches, as a backend might
    // have stored it. The chooser has to be shown again to build its list around that value.
    screen->preferenceChanged("gender", "nobody");
    screen->showGenderChooser(*gender->actionButton);
    EXPECT_EQ(chooser.view->selectedRowInComponent(0), 0);
    EXPECT_EQ(chooser.indexOfItemWithValue("nobody"), 0u);
    EXPECT_EQ(chooser.indexOfItemWithValue("M"), 1u);
    // The extra first row moves the others down by one: "nobody" is 0, "M" goes from 0 to 1, "F"
    // from 1 to 2 and "X" from 2 to 3. Row 3 therefore picks "X".
    chooser.didSelectRow(*chooser.view, 3, 0);
    EXPECT_EQ(screen->stringPreferenceForName("gender"), "X");
    screen->preferencesView->layoutIfNeeded();
    // The cell is looked up again instead of reusing gender, because after a reload the row may be
    // shown by another cell.
    EXPECT_EQ(cell("gender")->actionButton->titleLabel()->text(), "Other");
    EXPECT_FALSE(cell("gender")->changedView->isHidden());
}

TEST_F(SettingsScreenTest, AnOpenNoticePushesTheListDownAndTheSaveBarStaysOnScreen) {
    // Shut to begin with (notices of earlier tests gone).
    if (auto earlier = NoticesManager::manager().notices())
        for (const auto& notice : *earlier) NoticesManager::manager().suppressNotice(notice);
    runUntilIdle();
    advance(1);
    // This view holds both the table and the save bar, so its frame shows how much room the two
    // share.
    auto content = screen->preferencesView->superview();
    auto rootView = screen->view();
    rootView->layoutIfNeeded();
    ASSERT_FALSE(screen->notices->isOpen());
    // Both edges are noted while the strip is shut. Opening it may move only the upper one, and
    // closing it has to bring back exactly these values.
    const double top = content->frame().minY();
    const double bottom = rootView->bounds().height();
    EXPECT_EQ(content->frame().maxY(), bottom);

    auto notice = Notice::noticeWithMessage(gfx::AttributedString("Your settings are saved."));
    notice->setPriority(900);
    NoticesManager::manager().postNotice(notice);
    runUntilIdle();
    advance(1);
    rootView->layoutIfNeeded();
    ASSERT_TRUE(screen->notices->isOpen());
    // The group header starts under the strip, not behind it, and the list still ends above the save bar.
    EXPECT_EQ(content->frame().minY(), top + ScreenFrame::NoticeHeight);
    // With the top moved down and the bottom unchanged, the content has become shorter by
    // NoticeHeight. Had it only been shifted, the save bar would hang below the screen by that
    // much.
    EXPECT_EQ(content->frame().maxY(), bottom);
    // The bar's frame is in the content view's coordinates, so it is compared with that view's own
    // height and not with bottom.
    EXPECT_EQ(screen->saveButton->superview()->frame().maxY(), content->bounds().height());

    // The notice manager is shared between tests, so this both closes the strip and keeps the
    // notice from showing up in the next test.
    NoticesManager::manager().suppressNotice(notice);
    runUntilIdle();
    advance(1);
    rootView->layoutIfNeeded();
    EXPECT_EQ(content->frame().minY(), top);
    EXPECT_EQ(content->frame().maxY(), bottom);
}

TEST_F(SettingsScreenTest, TypingNarrowsTheTimeZonesAndPicksTheRowUnderTheBand) {
    screen->preferencesView->setFrame({0, 0, 390, 2000});
    screen->preferencesView->layoutIfNeeded();
    // One picker serves all the choosers. The search field has to be hidden for genders and shown
    // for time zones on the same object, which is why the gender chooser is opened first.
    auto& chooser = *screen->pickerController;
    // The short lists need no search.
    screen->showGenderChooser(*cell("gender")->actionButton);
    advance(0.5);
    EXPECT_TRUE(chooser.searchField->isHidden());

    screen->showTimezoneChooser(*cell("timezone")->actionButton);
    advance(0.5);
    ASSERT_FALSE(chooser.searchField->isHidden());
    ASSERT_TRUE(chooser.searchField->becomeFirstResponder());
    advance(0.5);
    EXPECT_TRUE(chooser.isShown());  // typing does not close the wheel it narrows
    enum Rows { None, One, Many };
    // Each case starts from the pick the one before it left, so their order matters: "nowhere at
    // all" expects "Europe/Stockholm" only because "STOCKH" has just picked it. "new york" finding
    // "America/New_York" shows that case is ignored and that a space matches an underscore.
    struct Case {
        const char* typed;
        Rows rows;
        const char* picked;
    };
    // A single match is picked; no match changes nothing; a zone still listed stays under the band.
    for (const Case& c :
         {Case{"new york", One, "America/New_York"}, Case{"STOCKH", One, "Europe/Stockholm"},
          Case{"nowhere at all", None, "Europe/Stockholm"}, Case{"europe/", Many, "Europe/Stockholm"}}) {
        // The field and the filter get the same text, as they would while typing; the test calls
        // filterItems() itself.
        chooser.searchField->setText(c.typed);
        chooser.filterItems(c.typed);
        switch (c.rows) {
            case None:
                EXPECT_TRUE(chooser.items.empty()) << c.typed;
                break;
            case One:
                EXPECT_EQ(chooser.items.size(), 1u) << c.typed;
                break;
            case Many:
                ASSERT_GT(chooser.items.size(), 1u) << c.typed;
                // The selected row is an index into the narrowed items, not into the full list.
                // "Europe/Stockholm" has to be found at its new position after the list has grown
                // from one row to all the European zones.
                EXPECT_EQ(
                    chooser.items[static_cast<std::size_t>(chooser.view->selectedRowInComponent(0))]->value(),
                    c.picked);
                break;
        }
        // Checked for each case, also the empty one: filtering down to nothing must not clear the
        // preference.
        EXPECT_EQ(screen->stringPreferenceForName("timezone"), c.picked) << c.typed;
    }
    // The return key closes the chooser with the pick kept.
    EXPECT_FALSE(chooser.textFieldShouldReturn(*chooser.searchField));
    // The picker needs this time to slide away before isShown() is read.
    advance(0.5);
    EXPECT_FALSE(chooser.isShown());
    EXPECT_FALSE(chooser.searchField->isFirstResponder());
    screen->preferencesView->layoutIfNeeded();
    EXPECT_EQ(cell("timezone")->actionButton->titleLabel()->text(), "Europe/Stockholm");
}

TEST_F(SettingsScreenTest, SavePostsOnlyTheChangedItemsThenReloadsWithoutCancellingOtherRequests) {
    // The pending value now equals the saved one. It is still a recorded change, so the save
    // itself has to leave it out.
    screen->preferenceChanged("nickname", "Anna");  // typed back to its saved value
    screen->preferenceChanged("startview", "feed");
    // Drops the requests made during SetUp, so the counts below belong to this save.
    fake->clearJournal();
    screen->save();
    runUntilIdle();
    auto posts = fake->requests("POST", "/Vello/preferences/");
    ASSERT_EQ(posts.size(), 1u);
    auto body = base::Json::parse(posts[0].body.view());
    ASSERT_TRUE(body && body->isArray());
    std::vector<std::string> names;
    for (const auto& item : body->array()) names.push_back(item.dictionary().get("name").stringValue());
    // The names come in alphabetical order. "timezone" and "language" are the proposals made on
    // arrival, "startview" is the change made here, and "nickname" is missing because its value
    // did not differ.
    EXPECT_EQ(names, (std::vector<std::string>{"language", "startview", "timezone"}));
    EXPECT_GE(fake->requests("GET", "/Vello/preferences/").size(), 1u);  // read back
    EXPECT_EQ(savedPosts, 1);
    // Counted since SetUp: neither loading nor saving preferences may announce
    // "UpdatedCredentials".
    EXPECT_EQ(credentialPosts, 0);
    auto notices = NoticesManager::manager().notices();
    ASSERT_TRUE(notices && !notices->empty());
    EXPECT_EQ(notices->back()->message().string(), "Your settings are saved.");
    advance(5.1);
    // Nothing pending with no change; a failed save keeps the changes and says so.
    screen->preferenceChanged("startview", "people");
    // The responder reads this at the next POST, which then gets a 500.
    saveFails = true;
    screen->save();
    runUntilIdle();
    EXPECT_EQ(screen->stringPreferenceForName("startview"), "people");
    notices = NoticesManager::manager().notices();
    ASSERT_TRUE(notices && !notices->empty());
    EXPECT_EQ(notices->back()->message().string(), "Your settings could not be saved. Please try again.");
    // Leaves the shared manager without these notices, so the next test does not begin with an
    // open strip.
    for (const auto& notice : *notices) NoticesManager::manager().suppressNotice(notice);
}

TEST_F(SettingsScreenTest, LeavingWithPendingChangesAsksFirstAndLeaveLetsTheMenuOpen) {
    int left = 0;
    // True means the action is held back for now. The callback is kept for later and runs only
    // once the user has chosen to leave, which left counts.
    EXPECT_TRUE(
        screen->doesControllerPreventAction(nullptr, [&] { ++left; }));  // the proposed time zone counts
    advance(0.5);
    auto alert = AlertController::currentAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), "You have unsaved changes");
    // Asserted because the second action is used by index on the next line.
    ASSERT_EQ(alert->actions().size(), 2u);
    // The second button is the one that leaves, so it has to run the callback exactly once: left
    // goes from 0 to 1.
    alert->buttonClicked(alert->actions()[1]->button().get());
    advance(0.5);
    EXPECT_EQ(left, 1);
    EXPECT_FALSE(screen->changes().empty());  // leaving keeps them

    // The POST succeeds, but the list read back still has both values empty. A successful save
    // alone therefore does not clear a pending change.
    screen->save();
    runUntilIdle();
    // The backend answered the list it had, so the proposals stay pending until it holds them.
    EXPECT_EQ(screen->changes().size(), 2u);
    // The backend now holds the same two values that are pending. After the next fetch they no
    // longer differ from the saved ones and drop out of changes().
    list = R"([{"name":"timezone","value":"Europe/Oslo","type":"timezone","groupId":1,"groupName":"General"},
               {"name":"language","value":"en_GB","type":"locale","groupId":1,"groupName":"General"}])";
    preferences->fetch();
    runUntilIdle();
    advance(0.1);
    EXPECT_TRUE(screen->changes().empty());
    EXPECT_FALSE(screen->doesControllerPreventAction(nullptr, [&] { ++left; }));
}

TEST_F(SettingsScreenTest, ASaveReloadsTheFeedAndTheTimelineUnderTheSavedSettings) {
    // A list with every value set, so that each save below posts the one item changed.
    auto replace = [](std::string text, const std::string& from, const std::string& to) {
        // Replaces the first match in a copy of the text. The pattern has to be present: find()
        // would otherwise return npos, and std::string::replace throws std::out_of_range for that
        // position.
        return text.replace(text.find(from), from.size(), to);
    };
    // Each pattern includes the preference's name, since the empty value alone occurs twice in the
    // list.
    list = replace(replace(List, R"("timezone","value":"")", R"("timezone","value":"Europe/Oslo")"),
                   R"("language","value":"")", R"("language","value":"en_GB")");
    preferences->fetch();
    runUntilIdle();
    ASSERT_TRUE(screen->changes().empty());
    // Neither controller is presented. Loading their views is enough for them to make their first
    // queries and to react to later saves.
    auto feed = FeedV2ViewController::create();
    feed->loadViewIfNeeded();
    auto timeline = TimelineV2ViewController::create();
    timeline->loadViewIfNeeded();
    runUntilIdle();
    // Counts the queries of the feed and the timeline apart. "/Vello/query" is also the beginning
    // of "/Vello/querytime", so the timeline's requests are taken out of the first count. One feed
    // query and two timeline queries give {1, 2}.
    auto reloads = [this] {
        std::size_t feedQueries = 0;
        for (const auto& request : fake->requests("GET", "/Vello/query"))
            if (request.url.path().rfind("/Vello/querytime", 0) != 0) ++feedQueries;
        return std::pair<std::size_t, std::size_t>{feedQueries,
                                                   fake->requests("GET", "/Vello/querytime").size()};
    };
    struct Case {
        const char* name;
        const char* value;
        bool reloads;
    };
    // The mobile-data switch and the start view do not change what the backend answers.
    for (const Case& c : {Case{"mobiledata", "true", false}, Case{"startview", "feed", false},
                          Case{"thumbnail", "true", true}, Case{"timezone", "Europe/Paris", true}}) {
        // Clears the first loads and the requests of the case before, so a count above zero can
        // only come from this save.
        fake->clearJournal();
        screen->preferenceChanged(c.name, c.value);
        screen->save();
        runUntilIdle();
        // Shows that a save really went out. Without this, the cases that expect no reload would
        // also pass if nothing had been saved.
        ASSERT_EQ(fake->requests("POST", "/Vello/preferences/").size(), 1u) << c.name;
        const auto [feedQueries, timelineQueries] = reloads();
        // Only whether a query was made is compared; how many a reload takes is left open.
        EXPECT_EQ(feedQueries > 0, c.reloads) << c.name;
        EXPECT_EQ(timelineQueries > 0, c.reloads) << c.name;
        advance(5.1);
    }
    // A list fetched (at activation, say) is no save: nothing reloads.
    fake->clearJournal();
    // This goes through the manager, not through save(), so it refreshes the list without the step
    // that makes the feed and the timeline reload.
    preferences->fetch();
    runUntilIdle();
    EXPECT_EQ(reloads(), (std::pair<std::size_t, std::size_t>{0, 0}));
}

}  // namespace
}  // namespace murvel::test
