// The editor of one record's tags and place, and the editor that tags a selection: the requests they send,
// what they change only once the backend has accepted it, the delete alert, and the batch notices.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "base/NavigationFaults.h"

#include "ViewControllers/places/PlacesSetup.h"
#include "ViewControllers/tags/EditMultiTagsViewController.h"
#include "ViewControllers/tags/EditSearchTokensViewController.h"
#include "ViewControllers/tags/TagEditorPlace.h"
#include "app/tags/TagsFixture.h"
#include "ui/AlertAction.h"
#include "ui/TokensView.h"
#include "views/Button.h"
#include "views/Label.h"
#include "views/Layer.h"
#include "views/LayoutRequests.h"
#include "views/MapView.h"
#include "views/TestDriver.h"
#include "views/TextField.h"

namespace murvel {
namespace {

using support::FakeTransport;

// A record with one tag and no position, so setting a place on it has nothing to remove first.
constexpr const char* Tagged =
    R"({"dentId": 41, "title": "Receipt", "category": "document",
        "searchTokens": [{"name": "tag", "value": "receipts", "displayValue": "receipts"}]})";
// A record with a position and no tags. Both numbers have an exact binary form, so they appear in
// the request paths without rounding digits.
constexpr const char* Placed =
    R"({"dentId": 42, "title": "Lunch", "location": {"latitude": 59.5, "longitude": 18.25}})";

// The value and the displayed text are the same, so one string is enough to check the request, the
// record and the notice.
DeetSearchTokenPtr tag(const std::string& text) {
    return std::make_shared<DeetSearchToken>(
        base::Dictionary{{"displayValue", text}, {"name", "tag"}, {"value", text}});
}

// A tag without a value appears as "?" instead of being skipped, so it shows up as a difference
// when the lists are compared.
std::vector<std::string> tagValues(const Dent& dent) {
    std::vector<std::string> out;
    for (const auto& t : dent.searchTokens()) out.push_back(t->value().value_or("?"));
    return out;
}

// Both helpers open a screen the same way: the answer for the common tags is registered and the
// records are set before the screen is shown, and the journal is cleared afterwards. The tests can
// then count requests from zero, without the one made on opening. Each call clears the journal
// again, also when a test opens a second editor.
class TagEditorsTest : public TagsFixture {
protected:
    std::shared_ptr<EditSearchTokensViewController> editor(const DentPtr& dent) {
        fake->respond("GET", "/Vello/getcommontags/", 200,
                      R"([{"name": "tag", "value": "trips", "displayValue": "trips"}])", {}, true);
        auto screen = std::make_shared<EditSearchTokensViewController>();
        screen->setDent(dent);
        show(screen);
        fake->clearJournal();
        return screen;
    }
    // Without an argument the backend knows no common tags, so the screen offers no rows of them.
    std::shared_ptr<EditMultiTagsViewController> multi(std::vector<DentPtr> dents,
                                                       const std::string& commonTags = "[]") {
        fake->respond("GET", "/Vello/getcommontags/", 200, commonTags, {}, true);
        auto screen = std::make_shared<EditMultiTagsViewController>();
        screen->setSelection(std::move(dents));
        show(screen);
        fake->clearJournal();
        return screen;
    }
};

TEST_F(TagEditorsTest, ATagIsSentEscapedAndShownOnlyOnceAccepted) {
    auto dent = record(Tagged);
    auto screen = editor(dent);
    EXPECT_EQ(screen->tokensView()->tokens().size(), 1u);
    // The values are escaped as one path component each, dot-only ones included.
    struct Case {
        std::string value, path;
    };
    // The slash becomes %2F and the space %20, so "a/b c" stays one component instead of becoming
    // two. Dots need no escaping as a rule, but a bare ".." would be read as a step up in the
    // path.
    for (const Case& c : {Case{"trips", "addtagtodent/session-1234/41/tag/trips/2"},
                          Case{"a/b c", "addtagtodent/session-1234/41/tag/a%2Fb%20c/2"},
                          Case{"..", "addtagtodent/session-1234/41/tag/%2E%2E/2"}}) {
        // Clearing per case leaves exactly one path to compare, while the record itself keeps
        // collecting the accepted tags.
        fake->clearJournal();
        fake->enqueue(FakeTransport::answer(200, "ok"));
        screen->tokenClicked(tag(c.value));
        runUntilIdle();
        EXPECT_EQ(paths(), std::vector<std::string>{c.path});
    }
    // Accepted tags are appended in the order they were sent, after the one the record came with.
    EXPECT_EQ(tagValues(*dent), (std::vector<std::string>{"receipts", "trips", "a/b c", ".."}));

    // A tag the record has already is not sent; a failed one is neither sent again nor shown.
    fake->clearJournal();
    screen->tokenClicked(tag("receipts"));
    runUntilIdle();
    // The check is made against the record's own tags, before any request.
    EXPECT_EQ(sent(), 0u);
    fake->enqueue(FakeTransport::answer(500, "no"));
    screen->tokenClicked(tag("lost"));
    runUntilIdle();
    // One request means the failure is not retried. The record still has its four tags: the
    // original and the three accepted above.
    EXPECT_EQ(sent(), 1u);
    EXPECT_EQ(tagValues(*dent).size(), 4u);
}

TEST_F(TagEditorsTest, TypedTagsAndSuggestions) {
    auto dent = record(Tagged);
    auto screen = editor(dent);
    auto& field = *screen->tokenField();
    // Nothing typed, or a tag the record has: nothing is sent, and the known text stays in the field.
    EXPECT_TRUE(screen->textFieldShouldReturnWithText(field, ""));
    field.textField()->setText("receipts");
    // The two refusals differ in their result: an empty text returns true, a tag the record
    // already has returns false, and with false the text stays in the field for correction.
    EXPECT_FALSE(screen->textFieldShouldReturnWithText(field, "receipts"));
    runUntilIdle();
    EXPECT_EQ(field.textField()->userText(), "receipts");
    EXPECT_EQ(sent(), 0u);

    fake->enqueue(FakeTransport::answer(200, "ok"));
    EXPECT_TRUE(screen->textFieldShouldReturnWithText(field, "Åre trip"));
    runUntilIdle();
    // "Å" takes two bytes in UTF-8, C3 and 85, and each byte is escaped on its own.
    EXPECT_EQ(paths(), std::vector<std::string>{"addtagtodent/session-1234/41/tag/%C3%85re%20trip/2"});
    // Unlike the known tag above, a new one is sent and its text leaves the field.
    EXPECT_EQ(field.textField()->userText(), "");

    // Suggestions: two characters answer at once with nothing; three ask the backend.
    std::vector<std::optional<std::size_t>> answers;
    auto handler = [&answers](std::optional<std::vector<SearchTokenPtr>> t) {
        answers.push_back(t ? std::optional<std::size_t>(t->size()) : std::nullopt);
    };
    fake->clearJournal();
    // The answer is there without running the queue, so short texts are answered inside the call
    // itself.
    screen->autocompletionsForString(field, "re", handler);
    EXPECT_EQ(sent(), 0u);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_FALSE(answers[0]);
    fake->enqueue(
        FakeTransport::answer(200, R"([{"name": "tag", "value": "receipts", "displayValue": "receipts"}])"));
    // Three characters are the shortest text tried here that reaches the backend; the typed prefix
    // is the last component of the path.
    screen->autocompletionsForString(field, "rec", handler);
    runUntilIdle();
    EXPECT_EQ(paths(), std::vector<std::string>{"getprefixedtags/session-1234/rec"});
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[1], 1u);
    // An emptied field drops the handler: the field's handler is not called for it.
    screen->autocompletionsForString(field, "", handler);
    // A handler that is still stored could be called by a late answer and fill the suggestions of
    // an empty field.
    EXPECT_FALSE(screen->hasTokensCompletionHandler());
    EXPECT_EQ(answers.size(), 2u);
}

TEST_F(TagEditorsTest, DeletingAsksFirst) {
    auto dent = record(Tagged);
    auto screen = editor(dent);
    // The pointer is kept separately because the record's list is emptied by the deletion further
    // down.
    auto receipts = dent->searchTokens()[0];
    screen->deleteToken(receipts);
    runUntilIdle();
    auto alert = AlertController::currentAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), "Delete tag?");
    EXPECT_EQ(alert->message(), "Are you sure you want to delete this tag?");
    ASSERT_EQ(alert->actions().size(), 2u);
    EXPECT_EQ(alert->actions()[0]->style(), AlertAction::Cancel);
    EXPECT_EQ(alert->actions()[1]->style(), AlertAction::Destructive);
    // Cancel may come without a handler, and calling an empty std::function throws, so it is
    // checked first. Whether there is one or not, nothing may be sent.
    if (alert->actions()[0]->handler()) alert->actions()[0]->handler()(*alert->actions()[0]);
    runUntilIdle();
    EXPECT_EQ(sent(), 0u);

    fake->enqueue(FakeTransport::answer(200, "ok"));
    // The same alert serves for the second choice. Deletion is confirmed by calling the handler of
    // the destructive action at index 1.
    alert->actions()[1]->handler()(*alert->actions()[1]);
    runUntilIdle();
    EXPECT_EQ(paths(), std::vector<std::string>{"removetagfromdent/session-1234/41/tag/receipts"});
    // The tag leaves both the record and the row of tokens on the screen, which are separate lists
    // and have to stay in step.
    EXPECT_TRUE(dent->searchTokens().empty());
    EXPECT_TRUE(screen->tokensView()->tokens().empty());
}

TEST_F(TagEditorsTest, APlaceReplacesTheOldOneAfterItsRemovalWasAccepted) {
    // The position is sent as JSON in one path component, so braces, quotes, colon and comma are
    // escaped: {"latitude":59.5,"longitude":18.25}. The same text is used for adding and for
    // removing it.
    const std::string json = R"(%7B%22latitude%22%3A59.5%2C%22longitude%22%3A18.25%7D)";
    // Without a position: only the add.
    auto bare = record(Tagged);
    auto screen = editor(bare);
    fake->enqueue(FakeTransport::answer(200, "ok"));
    screen->setDentCoordinate({59.5, 18.25});
    runUntilIdle();
    EXPECT_EQ(paths(), std::vector<std::string>{"addtagtodent/session-1234/41/location/" + json + "/2"});
    EXPECT_EQ(bare->coordinate(), (Coordinate{59.5, 18.25}));

    // With one: the removal first, the add only after it answered; the record moves once the add is accepted.
    auto placed = record(Placed);
    screen = editor(placed);
    // From here on each answer is released by hand, which makes the state between the removal and
    // the add visible.
    fake->setDelivery(FakeTransport::Delivery::Manual);
    screen->setDentCoordinate({10, 20});
    runUntilIdle();
    // With the removal unanswered there is exactly one path. An add sent at the same time would
    // appear here as a second one.
    EXPECT_EQ(paths(), std::vector<std::string>{"removetagfromdent/session-1234/42/location/" + json});
    fake->enqueue(FakeTransport::answer(200, "ok"));
    fake->deliverNext();
    runUntilIdle();
    ASSERT_EQ(sent(), 2u);
    // Whole numbers are written without a decimal part, so 10 and 20 appear as they are.
    EXPECT_EQ(sentPath(1),
              "addtagtodent/session-1234/42/location/%7B%22latitude%22%3A10%2C%22longitude%22%3A20%7D/2");
    // The removal has been accepted, yet the record keeps its old position until the add is
    // accepted as well, so the screen does not pass through a state without a place.
    EXPECT_EQ(placed->coordinate(), (Coordinate{59.5, 18.25}));
    fake->enqueue(FakeTransport::answer(200, "ok"));
    fake->deliverNext();
    runUntilIdle();
    EXPECT_EQ(placed->coordinate(), (Coordinate{10, 20}));

    // The same place again sends nothing; a removal that failed sends no add.
    fake->clearJournal();
    // The new position equals the one the record has just taken, so neither a removal nor an add
    // goes out.
    screen->setDentCoordinate({10, 20});
    runUntilIdle();
    EXPECT_EQ(sent(), 0u);
    screen->setDentCoordinate({1, 2});
    // Delivery is still manual, so the answer can be queued after the request was made. The failed
    // removal ends the sequence: one request, and the record stays at 10, 20.
    fake->enqueue(FakeTransport::answer(500, "no"));
    fake->deliverAll();
    runUntilIdle();
    EXPECT_EQ(sent(), 1u);
    EXPECT_EQ(placed->coordinate(), (Coordinate{10, 20}));
}

// The place row opens the draggable map panel; a long press drops the pin and Choose sends the move, which
// the record takes only once the backend has accepted it.
TEST_F(TagEditorsTest, ThePlaceRowsPanelSendsTheChosenPinAndTheRecordMovesOnlyWhenAccepted) {
    // The panel has to be installed before the row is tapped, since the row opens whatever is
    // registered at that moment.
    installPlaces();
    auto placed = record(Placed);
    auto screen = editor(placed);
    screen->placeButton()->sendActionsForControlEvents(views::ControlEvent::TouchUpInside);
    settle();
    std::shared_ptr<views::MapView> map;
    std::shared_ptr<views::Button> choose;
    // Walks the view tree from the screen's root and keeps the last map and the last "Choose"
    // button it meets. It is a std::function because it calls itself for the subviews.
    std::function<void(const std::shared_ptr<views::View>&)> find =
        [&](const std::shared_ptr<views::View>& view) {
            if (auto m = std::dynamic_pointer_cast<views::MapView>(view)) map = m;
            if (auto b = std::dynamic_pointer_cast<views::Button>(view);
                b && b->titleForState(views::ControlState::Normal) == "Choose")
                choose = b;
            for (const auto& sub : view->subviews()) find(sub);
        };
    find(screen->view());
    ASSERT_TRUE(map && choose);

    // Holds a touch at a point of the map until the pin drops, then presses Choose. It returns the
    // coordinate under that point, which is what the record should end up with.
    auto dropAndChoose = [&](gfx::Point at) {
        views::TestDriver driver(window);
        auto touch = driver.touchDown(map->convertPointTo(at, nullptr));
        // The finger rests for a second of test time so the touch counts as a long press; released
        // at once, it would be an ordinary tap.
        advance(1.0);
        settle(0.2);
        driver.touchUp(touch);
        settle(0.5);
        // The coordinate is read before Choose is pressed, while the map still shows the region in
        // which the pin was dropped.
        auto pinned = map->convertPoint(at);
        choose->sendActionsForControlEvents(views::ControlEvent::TouchUpInside);
        return Coordinate{pinned.latitude, pinned.longitude};
    };
    // Two answers are needed because the record already has a place: the first goes to the
    // removal, the second to the add.
    fake->enqueue(FakeTransport::answer(200, "ok"));
    fake->enqueue(FakeTransport::answer(200, "ok"));
    auto accepted = dropAndChoose({120, 90});
    settle();
    auto sentPaths = paths();
    ASSERT_EQ(sentPaths.size(), 2u);
    // Finding the prefix at position 0 means the path starts with it. The coordinates after it
    // depend on the map and are compared through the record instead.
    EXPECT_EQ(sentPaths[0].rfind("removetagfromdent/session-1234/42/location/", 0), 0u);
    EXPECT_EQ(sentPaths[1].rfind("addtagtodent/session-1234/42/location/", 0), 0u);
    // The coordinate comes from a point on the screen, so it is compared with a tolerance; a
    // millionth of a degree of latitude is about eleven centimetres on the ground.
    EXPECT_NEAR(placed->coordinate().latitude, accepted.latitude, 1e-6);
    EXPECT_NEAR(placed->coordinate().longitude, accepted.longitude, 1e-6);

    // Refused: the record stays where it was.
    fake->clearJournal();
    fake->enqueue(FakeTransport::answer(200, "ok"));
    // The removal is accepted and only the add fails, which is the harder case: the record must
    // still show the place it had before.
    fake->enqueue(FakeTransport::answer(500, "no"));
    auto refused = dropAndChoose({200, 150});
    settle();
    ASSERT_EQ(sent(), 2u);
    // Only the whole degrees are looked for, so the check does not depend on how many decimals are
    // written: a latitude of 59.48 is searched for as "59".
    EXPECT_NE(sentPath(1).find(std::to_string(int(refused.latitude))), std::string::npos);
    EXPECT_NEAR(placed->coordinate().latitude, accepted.latitude, 1e-6);
    EXPECT_NEAR(placed->coordinate().longitude, accepted.longitude, 1e-6);
}

TEST_F(TagEditorsTest, APlaceRowWithoutMapPanelOpensNothingAndIsAFault) {
    auto screen = editor(record(Tagged));
    // The hook is shared by the whole program, so it is taken out and kept, then put back before
    // the first expectation. Otherwise the tests that follow would find no map panel.
    auto installed = std::exchange(TagEditorPlace::showPlaceEditor(), nullptr);
    // Collects the faults reported while it is in scope, so the missing panel can be checked by
    // its message.
    base::NavigationFaults::Capture faults;
    screen->showMap();
    runUntilIdle();
    TagEditorPlace::showPlaceEditor() = std::move(installed);
    EXPECT_TRUE(faults.contains("map panel"));
    EXPECT_EQ(sent(), 0u);
    EXPECT_FALSE(screen->presentedViewController());
    EXPECT_EQ(screen->placeButton()->titleForState(views::ControlState::Normal), "No place yet   ›");
}

TEST_F(TagEditorsTest, ASelectionIsTaggedOneRequestPerRecordWithOneNotice) {
    auto a = record(R"({"dentId": 1})");
    auto b = record(Tagged);  // has "receipts" already
    auto c = record(R"({"dentId": 3})");
    auto screen = multi({a, b, c});
    fake->setDelivery(FakeTransport::Delivery::Manual);
    screen->addTokenToAllDents(tag("receipts"));
    runUntilIdle();
    // Both requests are out before either is answered, so the records of a batch do not wait for
    // each other. Record 41 has the tag already and gets no request.
    EXPECT_EQ(paths(), (std::vector<std::string>{"addtagtodent/session-1234/1/tag/receipts/2",
                                                 "addtagtodent/session-1234/3/tag/receipts/2"}));
    fake->enqueue(FakeTransport::answer(200, "ok"));
    fake->deliverNext();
    runUntilIdle();
    EXPECT_TRUE(notices().empty());  // the batch is still open
    // The second fails: that record is neither tagged nor counted.
    fake->enqueue(FakeTransport::answer(500, "no"));
    fake->deliverNext();
    runUntilIdle();
    // The number counts accepted adds, not selected records or sent requests: three were selected,
    // two were sent, one was accepted. The notice comes with the last answer, even though that
    // answer is a failure.
    EXPECT_EQ(notices(), std::vector<std::string>{"“receipts” was added to 1 items"});
    EXPECT_EQ(tagValues(*a), std::vector<std::string>{"receipts"});
    EXPECT_TRUE(tagValues(*c).empty());
    ASSERT_EQ(NoticesManager::manager().notices()->size(), 1u);
    EXPECT_EQ(NoticesManager::manager().notices()->front()->priority(), Notice::RaisedPriority);
    // The notice goes away by itself, and just over five seconds is enough for it to be gone.
    advance(5.1);
    EXPECT_TRUE(notices().empty());

    // A batch where every record has the tag, and an empty selection, send nothing and tell nothing.
    fake->clearJournal();
    screen->addTokenToAllDents(tag("receipts"));
    auto empty = multi({});
    empty->textFieldShouldReturnWithText(*empty->tokenField(), "x");
    runUntilIdle();
    EXPECT_EQ(sent(), 0u);
    EXPECT_TRUE(notices().empty());
}

TEST_F(TagEditorsTest, TheSelectionEditorAtRestNeitherLaysOutNorDraws) {
    multi({record(R"({"dentId": 1})"), record(Tagged)});
    // Layout still pending from opening the screen is done first, so the counters start from a
    // form at rest.
    window->layoutIfNeeded();
    const auto layouts = views::layoutRequestCounter();
    const auto redraws = views::Layer::redrawCounter();
    for (int i = 0; i < 60; ++i) {
        views::TestDriver::stepFrames(1);
        window->layoutIfNeeded();
    }
    // No new request at all is allowed. A layout pass that asked for another one would keep
    // raising this counter, one frame after the other.
    EXPECT_EQ(views::layoutRequestCounter(), layouts);
    // A second of a blinking caret at the most.
    EXPECT_LE(views::Layer::redrawCounter() - redraws, 2u);
}

// The common tags come after the form was laid out: their rows push the place section down, nothing lies
// over "Place all on the map", and then the form rests.
TEST_F(TagEditorsTest, TheCommonTagsRowsPushThePlaceDown) {
    // Twelve names make enough rows to need more height than the form had before the answer came.
    // The text starts with "[", so a size above 1 means an entry is there already and a comma is
    // needed.
    std::string common = "[";
    for (const char* name : {"receipts", "house", "family", "school", "travel", "hiking", "work", "city",
                             "food", "beach", "party", "snow"})
        common += std::string(common.size() > 1 ? ", " : "") + R"({"name": "tag", "value": ")" + name +
                  R"(", "displayValue": ")" + name + R"("})";
    common += "]";
    // The screens are wrapped in functions so that each is built and shown only when its turn
    // comes; built together, the second would replace the first before it was measured.
    std::vector<std::function<std::shared_ptr<views::ViewController>()>> screens{
        [&] {
            // The single editor is set up here by hand because the fixture's helper always answers
            // with its own one common tag.
            fake->respond("GET", "/Vello/getcommontags/", 200, common, {}, true);
            auto single = std::make_shared<EditSearchTokensViewController>();
            single->setDent(record(Tagged));
            show(single);
            return std::static_pointer_cast<views::ViewController>(single);
        },
        [&] { return std::static_pointer_cast<views::ViewController>(multi({record(Placed)}, common)); }};
    for (const auto& open : screens) {
        auto screen = open();
        settle();
        window->layoutIfNeeded();
        // Both editors share this base, which is how one loop can reach the common tags of either.
        auto* entry = dynamic_cast<TagEntry*>(screen.get());
        ASSERT_NE(entry, nullptr);
        const auto& chips = *entry->commonTokensView();
        ASSERT_EQ(chips.tokens().size(), 12u);
        // The start values lie beyond any real position, so the first chip replaces both.
        double chipsBottom = 0, chipsLeft = 1e9;
        for (const auto& chip : chips.subviews()) {
            // The chips and the title have different parents, so their edges can be compared only
            // after conversion to the window's coordinates.
            gfx::Rect r = chip->convertRectTo(chip->bounds(), window.get());
            chipsBottom = std::max(chipsBottom, r.maxY());
            chipsLeft = std::min(chipsLeft, r.minX());
        }
        // Searches depth first for the label reading "PLACE" and gives null if there is none. The
        // lambda has no declared return type, so the casts are needed to make its returns agree.
        std::function<const views::View*(const views::View&)> placeTitle = [&](const views::View& v) {
            for (const auto& child : v.subviews()) {
                auto* label = dynamic_cast<const views::Label*>(child.get());
                if (label && label->text() == "PLACE") return static_cast<const views::View*>(label);
                if (auto* found = placeTitle(*child)) return found;
            }
            return static_cast<const views::View*>(nullptr);
        };
        const auto* title = placeTitle(*screen->view());
        ASSERT_NE(title, nullptr);
        gfx::Rect place = title->convertRectTo(title->bounds(), window.get());
        // Without this, chips that were never laid out would leave the bottom at 0 and pass the
        // next check for the wrong reason.
        EXPECT_GT(chipsBottom, 0);
        EXPECT_LE(chipsBottom, place.minY());
        EXPECT_EQ(chipsLeft, place.minX());  // the rows line up with the titles

        // The same check for rest as above, now after rows were added late: once they have pushed
        // the place down, no further layout may be asked for.
        const auto layouts = views::layoutRequestCounter();
        const auto redraws = views::Layer::redrawCounter();
        settle();
        window->layoutIfNeeded();
        EXPECT_EQ(views::layoutRequestCounter(), layouts);
        EXPECT_LE(views::Layer::redrawCounter() - redraws, 2u);
    }
}

// A list's multi-selection instead of an array: the pick goes to the records marked in it.
TEST_F(TagEditorsTest, AListSelectionIsTaggedRecordByRecord) {
    auto a = record(R"({"dentId": 1})");
    auto b = record(R"({"dentId": 2})");
    auto c = record(R"({"dentId": 3})");
    auto marked = std::make_shared<DentsSelection>();
    marked->toggleDents({a, b, c});
    // Toggling a second time takes the record out again, so 1 and 3 stay marked.
    marked->toggleDent(b);
    auto screen = multi({});
    // The marked selection is set after the screen was opened with an empty array, and from then
    // on it decides which records get the tag.
    screen->setDentsSelection(marked);
    screen->addTokenToAllDents(tag("receipts"));
    runUntilIdle();
    auto sentPaths = paths();
    // The order in which the marked records are visited is not part of what is tested, so the
    // paths are sorted first.
    std::sort(sentPaths.begin(), sentPaths.end());
    EXPECT_EQ(sentPaths, (std::vector<std::string>{"addtagtodent/session-1234/1/tag/receipts/2",
                                                   "addtagtodent/session-1234/3/tag/receipts/2"}));
}

TEST_F(TagEditorsTest, ASelectionIsPlacedWithOneNotice) {
    auto bare = record(R"({"dentId": 1})");
    auto placed = record(Placed);
    auto screen = multi({bare, placed});
    // A responder answers however many requests come, so the test does not have to queue answers
    // in the order in which the two records take their steps.
    fake->setResponder([](const net::Request&) { return FakeTransport::answer(200, "ok"); });
    screen->setDentCoordinate({10, 20});
    runUntilIdle();
    auto sentPaths = paths();
    // Three requests for two records: the one without a place needs only an add, the placed one a
    // removal and an add.
    ASSERT_EQ(sentPaths.size(), 3u);
    EXPECT_EQ(std::count_if(sentPaths.begin(), sentPaths.end(),
                            [](const std::string& p) { return p.rfind("removetagfromdent/", 0) == 0; }),
              1);
    EXPECT_EQ(std::count_if(sentPaths.begin(), sentPaths.end(),
                            [](const std::string& p) { return p.rfind("addtagtodent/", 0) == 0; }),
              2);
    EXPECT_EQ(bare->coordinate(), (Coordinate{10, 20}));
    EXPECT_EQ(placed->coordinate(), (Coordinate{10, 20}));
    // The notice counts records and not requests, so it says 2 although three requests were
    // accepted.
    EXPECT_EQ(notices(), std::vector<std::string>{"The place was added to 2 items"});
}

}  // namespace
}  // namespace murvel
