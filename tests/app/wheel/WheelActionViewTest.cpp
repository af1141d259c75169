// The action wheel: its rings and their geometry, the actions an item gets and when they are enabled, the
// contact lookup, the destinations that leave through the URL opener, sharing, the drill-downs, and the
// feed's long press and multi-select bar that open it. Screens are written to $MURVEL_RENDER_DIR when it is
// set.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>

#include "ViewControllers/feed/FeedItemData.h"
#include "ViewControllers/feed/FeedRegularCell.h"
#include "ViewControllers/feed/FeedV2ViewController.h"
#include "ViewControllers/wheel/HideDentConfirmationViewController.h"
#include "ViewControllers/wheel/SlidingActionMenuViewController.h"
#include "ViewControllers/wheel/WheelActionView2Controller.h"
#include "ViewControllers/wheel/WheelDiscButtons.h"
#include "app/Vello/VelloFixture.h"
#include "app/model/FakeArchive.h"
#include "base/Json.h"
#include "base/RunLoop.h"
#include "device/AlertPresenter.h"
#include "device/ShareSheet.h"
#include "device/URLOpener.h"
#include "model/DentCollection.h"
#include "model/DentContentProvider.h"
#include "model/FilterManager.h"
#include "model/WheelActionItemBase.h"
#include "ui/AlertController.h"
#include "ui/MurvelWaitViewController.h"
#include "ui/UIImageEffects.h"
#include "views/AnimationEngine.h"
#include "views/Application.h"
#include "views/ImageView.h"
#include "views/TestDriver.h"
#include "views/Window.h"

namespace murvel {
namespace {

using support::FakeTransport;
using testing_support::pathComponents;

// Counts per category for "querycount"; a "who" list answers `people`.
struct ArchiveAnswers {
    // Keyed by category name as it appears in the filter; a category left out is answered with 0.
    std::map<std::string, std::int64_t> counts;
    // The raw JSON body of the answer, so a test writes the list of people just as the backend
    // would send it.
    std::string people = "[]";
    // The path of each "who" request in order of arrival, so a test can check both the number of
    // lookups and the filter they carried.
    std::vector<std::string> whoPaths;
};

// Stands in for the screen that opened the wheel. It counts the teardown callback, which the tests
// expect after a drill-down into the feed and not after a plain close.
class Presenter : public views::ViewController, public WheelActionViewOriginatorProtocol {
public:
    void didTeardownWheelActionView() override { ++teardowns; }
    int teardowns = 0;
};

// Joins two bases of the same name: the model's one holds the record, the device's one is what the
// share sheet asks for its value. Both must be named in full, here and in the constructor.
struct TextShare : murvel::ActivityItemProvider, device::ActivityItemProvider {
    explicit TextShare(DentPtr dent)
        : murvel::ActivityItemProvider(dent), device::ActivityItemProvider(base::Value("")) {}
    std::optional<base::Value> item() override {
        return base::Value("record " + dent()->dentId().stringValue());
    }
};

// Puts a window with a Presenter at its root on top of the fake backend. A test fills `answers`,
// opens a wheel on `root`, steps frames with settle() and then looks at the wheel, at `opened` and
// at the presenter's count.
class WheelActionViewTest : public VelloFixture {
protected:
    // The base fixture goes first because `fake` comes from it. The engine, application, alerts,
    // opener and filter manager are shared by the whole process, so what an earlier test left in
    // them is cleared before the window is built.
    void SetUp() override {
        VelloFixture::SetUp();
        views::AnimationEngine::shared().reset();
        views::Application::shared().reset();
        AlertController::resetForTesting();
        device::URLOpener::reset();
        device::AlertPresenter::shared().reset();
        FilterManager::manager().setDentFilter(nullptr);
        auto& app = views::Application::shared();
        // Whether a URL may be opened is still decided by the real check; only the opening is
        // replaced, by a handler that notes the URL and reports success.
        app.setCanOpenURLHandler(device::URLOpener::canOpenURL);
        app.setOpenURLHandler([this](const std::string& url) {
            opened.push_back(url);
            return true;
        });
        window = std::make_shared<views::Window>(gfx::Rect{0, 0, 390, 844});
        root = std::make_shared<Presenter>();
        window->setRootViewController(root);
        window->makeKeyAndVisible();
        root->view()->setBackgroundColor(gfx::Color::fromRGB255(232, 228, 240));
        // The responder shares ownership of the answers instead of copying them, so a test may
        // change `answers->counts` between two wheels and the next request sees the new values.
        auto state = answers;
        fake->setResponder([state](const net::Request& request) -> std::optional<net::Result> {
            // In "/Vello/query/session-1234/who/list/..." the command is parts[2], the session
            // parts[3] and "who" parts[4]; index 0 is what stands before "Vello".
            auto parts = pathComponents(request.url.path());
            if (parts.size() >= 3 && parts[2] == "preferences") return FakeTransport::answer(200, "[]");
            // A feed's first card asks for the service lists (its source's mark): an archive with none.
            if (parts.size() >= 3 && (parts[2] == "getallprovidertypes" || parts[2] == "getproviders"))
                return FakeTransport::answer(200, "[]");
            if (parts.size() >= 3 && parts[2] == "clientidsandscopes")
                return FakeTransport::answer(200, "{}");
            if (parts.size() == 5 && parts[2] == "querycount") {
                // The filter arrives percent-encoded as the last path part and has to be decoded
                // before the quotes and brackets searched for below can be found.
                auto filter = net::URL::percentDecode(parts[4]);
                // A category matches only as a JSON list of its own, such as ["message"], so a
                // filter naming several categories in one list does not match here and gets 0. The
                // first match in the map's order answers.
                for (const auto& [category, count] : state->counts)
                    if (filter.find("[\"" + category + "\"]") != std::string::npos)
                        return FakeTransport::answer(200, std::to_string(count));
                return FakeTransport::answer(200, "0");
            }
            if (parts.size() > 5 && parts[2] == "query" && parts[4] == "who") {
                state->whoPaths.push_back(request.url.path());
                return FakeTransport::answer(200, state->people);
            }
            return std::nullopt;
        });
    }
    // The share item maker is static, so without clearing it TextShare would carry over into later
    // tests. The window and root go before the shared engine and application are reset, and the
    // base fixture goes last.
    void TearDown() override {
        AlertController::resetForTesting();
        WheelActionItemBase::setShareItemMaker(nullptr);
        window.reset();
        root.reset();
        views::AnimationEngine::shared().reset();
        views::Application::shared().reset();
        FilterManager::manager().setDentFilter(nullptr);
        VelloFixture::TearDown();
    }
    // Steps one frame at a time at 60 to the second, then runs what is still queued: the default
    // is 120 frames, settle(0.4) is 24. Shorter times let a test look at a state in the middle of
    // an animation.
    void settle(double seconds = 2) {
        for (int i = 0; i < static_cast<int>(seconds * 60); ++i) views::TestDriver::stepFrames(1);
        runUntilIdle();
    }
    // Does nothing unless the environment variable is set, and writes no file when no snapshot
    // could be taken, so it has no effect on a test's result.
    void render(const std::string& name) {
        const char* dir = std::getenv("MURVEL_RENDER_DIR");
        if (!dir) return;
        if (auto picture = UIImageEffects::takeSnapshotOfView(*window))
            picture->writePng(std::string(dir) + "/" + name + ".png");
    }
    // Presents the wheel on `root` and steps 120 frames, enough for the counts to arrive and the
    // action ring to spread. A test that wants the state before that has to create the wheel
    // itself.
    std::shared_ptr<WheelActionView2Controller> open(WheelActionItemPtr item) {
        auto wheel = WheelActionView2Controller::wheelActionViewControllerWithItem(std::move(item), root);
        settle();
        return wheel;
    }
    // Fills in dentId 7 when the caller gave none. The dictionary is taken by value, so the
    // caller's own stays as it was.
    static DentPtr record(base::Dictionary values) {
        values.set("dentId", values.get("dentId").isNull() ? base::Value(7) : values.get("dentId"));
        return Dent::withDictionary(values);
    }
    // The angles in the order of the specs. Comparing the whole list checks the number of actions
    // as well as their places.
    static std::vector<double> angles(const WheelActionView2Controller& wheel) {
        std::vector<double> out;
        for (const auto& spec : wheel.actionButtonSpecs()) out.push_back(spec.angle);
        return out;
    }

    std::shared_ptr<ArchiveAnswers> answers = std::make_shared<ArchiveAnswers>();
    std::vector<std::string> opened;
    std::shared_ptr<views::Window> window;
    std::shared_ptr<Presenter> root;
};

TEST_F(WheelActionViewTest, RingsAndTheirGeometry) {
    using W = WheelActionView2Controller;
    // The switch's value is the text "true" or "false", not a JSON boolean.
    base::Dictionary musicOn{{"music", base::Dictionary{{"value", "true"}}}};
    base::Dictionary musicOff{{"music", base::Dictionary{{"value", "false"}}}};
    // Only the "legacy" kind depends on the switch, and a missing switch counts as off there.
    // Another kind, or none at all, offers music without one.
    EXPECT_FALSE(W::musicCategoryOffered(std::string("legacy"), {}));
    EXPECT_FALSE(W::musicCategoryOffered(std::string("legacy"), musicOff));
    EXPECT_TRUE(W::musicCategoryOffered(std::string("legacy"), musicOn));
    EXPECT_TRUE(W::musicCategoryOffered(std::string("standard"), {}));
    EXPECT_TRUE(W::musicCategoryOffered(std::nullopt, {}));
    EXPECT_EQ(W::categoryTable(false).size(), 5u);
    // Music is inserted as the fourth entry rather than appended, so the categories after it move
    // on by one.
    EXPECT_EQ(W::categoryTable(true)[3].filterId, "music");

    // 0.8107 is 0.95 * 320 / 375. The same line would give about 1.049 at 414, where the expected
    // factor is 1.
    EXPECT_NEAR(W::scaleFactorForWidth(320), 0.8107, 1e-4);
    EXPECT_DOUBLE_EQ(W::scaleFactorForWidth(375), 0.95);
    EXPECT_DOUBLE_EQ(W::scaleFactorForWidth(414), 1);

    // Five discs at 72 degree steps from the left, six at 60; clockwise on screen; an ellipse raised by 5.
    gfx::Point m{200, 400};
    auto at = [&](std::size_t i, std::size_t n) { return W::overviewPosition(m, i, n, 1); };
    // Disc i of n sits at 180 + i * 360 / n degrees on a horizontal radius of 133, so disc 0 is at
    // the far left, x = 67, and its y is 400 - 5.
    EXPECT_NEAR(at(0, 5).x, 200 - 133, 1e-9);
    EXPECT_NEAR(at(0, 5).y, 395, 1e-9);
    // Disc 1 of 5 is at 180 + 72 = 252 degrees. Its cosine is about -0.309, which puts x near
    // 158.9.
    EXPECT_NEAR(at(1, 5).x, 200 + std::cos(252 * M_PI / 180) * 133, 1e-9);
    EXPECT_LT(at(1, 5).y, 395);  // the second disc is above: clockwise on screen
    // Disc 3 of 6 is at 180 + 180 = 360 degrees, the far right: 200 + 133.
    EXPECT_NEAR(at(3, 6).x, 333, 1e-9);
    EXPECT_NEAR(at(3, 6).y, 395, 1e-9);
    // The scale factor applies to the radius: 133 * 0.5 = 66.5.
    EXPECT_NEAR(W::overviewPosition(m, 0, 6, 0.5).x, 200 - 66.5, 1e-9);
    // Actions: angle 0 at the left, negative angles through the bottom.
    EXPECT_NEAR(W::actionPosition(m, 0, 1).x, 63, 1e-9);
    // The action ring is wider, 137 against 133, and is not raised: straight below the middle y is
    // 400 + 137.
    EXPECT_NEAR(W::actionPosition(m, -90, 1).y, 537, 1e-9);
    EXPECT_NEAR(W::actionPosition(m, -90, 1).x, 200, 1e-9);
}

// The wheel is created without open() so that the time before the counts arrive can be seen. The
// test then follows one wheel from its spinner through the action ring and a call to the overview
// ring and a drill-down.
TEST_F(WheelActionViewTest, AMessageRecordGetsItsNumberAfterEveryCountArrived) {
    answers->counts = {{"message", 3}};
    auto sms = record({{"category", "sms"}, {"title", "From: +46 (70) 123"}, {"date", 1.7e9}});
    auto wheel = WheelActionView2Controller::wheelActionViewControllerWithItem(sms, root);
    ASSERT_TRUE(wheel);
    EXPECT_EQ(root->presentedViewController(), wheel);
    EXPECT_TRUE(wheel->blurredView->image());
    EXPECT_EQ(wheel->categoryButtons().size(), 6u);
    // 24 frames: long enough for the wheel to appear, too short for the counts to have been taken
    // in.
    settle(0.4);
    // Appeared before the counts: the middle disc turns and there is no action ring yet.
    EXPECT_EQ(wheel->actionViewMode(), 2);
    EXPECT_TRUE(wheel->actionButtons().empty());
    EXPECT_TRUE(wheel->middleAnimationButton->isAnimating());
    settle();
    EXPECT_FALSE(wheel->middleAnimationButton->isAnimating());
    // Five actions 50 degrees apart. The contents' count gives the ring its size: share and its
    // neighbour, plus the three that belong to messages and contacts.
    EXPECT_EQ(angles(*wheel), (std::vector<double>{0, -50, -100, -150, -200}));
    auto share = wheel->actionButtonWithTag(WheelActionView2Controller::ShareTag);
    auto call = wheel->actionButtonWithTag(WheelActionView2Controller::CallTag);
    auto mail = wheel->actionButtonWithTag(WheelActionView2Controller::MailTag);
    ASSERT_TRUE(share && call && mail);
    EXPECT_TRUE(share->enabledButton());
    EXPECT_TRUE(call->enabledButton());
    // Mail has its place on the ring but stays disabled, because the record's title gives a number
    // and no address.
    EXPECT_FALSE(mail->enabledButton());
    // The number of the record's title, reduced and checked like any other.
    EXPECT_EQ(wheel->phoneNumbers, std::vector<std::string>{"+4670123"});
    EXPECT_EQ(wheel->smsNumbers, std::vector<std::string>{"+4670123"});
    // The ring is spread: each disc on its angle.
    gfx::Point middle = wheel->middleButton->center();
    double s = wheel->scaleFactor();
    // -100 is the third angle in the list above, the place of the call disc.
    auto expected = WheelActionView2Controller::actionPosition(middle, -100, s);
    EXPECT_NEAR(call->center().x, expected.x, 1e-6);
    EXPECT_NEAR(call->center().y, expected.y, 1e-6);
    render("wheel-record");

    // With a single number the call opens at once; the contact test below shows the sheet that
    // comes with two.
    call->sendActionsForControlEvents(views::ControlEvent::TouchUpInside);
    EXPECT_EQ(opened, std::vector<std::string>{"tel:+4670123"});

    // The overview ring: a disc with nothing ignores a tap; one with records drills into the feed.
    wheel->subMenuTapped(1);
    settle(1);
    // Mode 1 is the overview ring, mode 2 the action ring seen earlier.
    EXPECT_EQ(wheel->actionViewMode(), 1);
    auto first = wheel->categoryButtons()[0];
    EXPECT_NEAR(first->center().x, middle.x - 133 * s, 1e-6);
    // Only "message" has a count in this test, so the first disc stands for 0 records and the
    // wheel has to stay up.
    first->sendActionsForControlEvents(views::ControlEvent::TouchUpInside);
    settle(1);
    EXPECT_EQ(root->presentedViewController(), wheel);
    auto messages = wheel->categoryButtons()[4];
    EXPECT_EQ(messages->filterId(), "message");
    messages->sendActionsForControlEvents(views::ControlEvent::TouchUpInside);
    settle(1);
    EXPECT_EQ(root->presentedViewController(), nullptr);
    // Drilling into the feed takes the wheel down and tells the presenter exactly once.
    EXPECT_EQ(root->teardowns, 1);
}

// The same record is opened again and again while only the backend's counts change, so any
// difference in the ring comes from the counts and not from the item.
TEST_F(WheelActionViewTest, ActionsFollowTheCounts) {
    struct Case {
        std::map<std::string, std::int64_t> counts;
        std::vector<double> angles;
        bool share;
    };
    // Sharing needs 1 to 99 records in total: 99 is allowed, 60 + 40 = 100 is not, and neither is
    // an empty result. Two actions are the base, music adds one and a contact adds three, so music
    // with a contact gives 2 + 1 + 3 = 6 angles, down to -250.
    const Case cases[] = {
        {{{"document", 99}}, {0, -50}, true},
        {{{"document", 60}, {"media", 40}}, {0, -50}, false},
        {{}, {0, -50}, false},
        {{{"music", 2}, {"contact", 1}}, {0, -50, -100, -150, -200, -250}, true},
        {{{"music", 2}}, {0, -50, -100}, true},
    };
    for (const auto& c : cases) {
        answers->counts = c.counts;
        auto wheel = open(record({{"category", "document"}, {"title", "Notes"}}));
        ASSERT_TRUE(wheel);
        EXPECT_EQ(angles(*wheel), c.angles);
        // The share disc is part of the ring in each case; the counts only decide whether it is
        // enabled.
        EXPECT_EQ(wheel->actionButtonWithTag(WheelActionView2Controller::ShareTag)->enabledButton(), c.share);
        // Three angles occur only in the case with music alone, where the added action is play.
        if (c.angles.size() == 3) {
            EXPECT_TRUE(wheel->actionButtonWithTag(WheelActionView2Controller::PlayTag));
        }
        wheel->closeButtonPressed();
        settle(1);
        EXPECT_EQ(root->presentedViewController(), nullptr);
    }
    // Closing with the button is no drill-down, so after all five wheels the presenter has heard
    // nothing.
    EXPECT_EQ(root->teardowns, 0);
}

// Unlike the message record, the contact's title holds no number, so the wheel has to ask the
// backend for the person and build its destinations from the answer.
TEST_F(WheelActionViewTest, AContactIsLookedUpAndItsDestinationsOffered) {
    answers->counts = {{"contact", 1}};
    answers->people = R"([{"id": "p1", "phones": ["+46 (0)70-123 45", "08 555 12"],
                           "emails": ["mailto:anna@example.org", "not an address", "a@b?subject=x"]}])";
    auto contact = record({{"dentId", 42}, {"category", "contact"}, {"title", "Anna"}});
    auto wheel = open(contact);
    ASSERT_EQ(answers->whoPaths.size(), 1u);
    // The expected filter is built by the same class the application uses, so the comparison does
    // not depend on how a filter is spelled in a URL.
    auto filter = DentFilter::withDentIds(base::Array{42}, "Contact");
    EXPECT_EQ(answers->whoPaths[0],
              "/Vello/query/session-1234/who/list/" + *filter->urlRepresentation() + "/0/1/count");
    // Spaces and brackets go while the hyphen stays: "+46 (0)70-123 45" becomes "+46070-12345".
    EXPECT_EQ(wheel->phoneNumbers, (std::vector<std::string>{"+46070-12345", "0855512"}));
    // The "mailto:" prefix is stripped from the first entry; the second has no @ and the third
    // carries a query, so both are dropped.
    EXPECT_EQ(wheel->emailAddresses, std::vector<std::string>{"anna@example.org"});
    auto call = wheel->actionButtonWithTag(WheelActionView2Controller::CallTag);
    auto mail = wheel->actionButtonWithTag(WheelActionView2Controller::MailTag);
    ASSERT_TRUE(call && mail);
    EXPECT_TRUE(call->enabledButton());
    // The disc has stopped turning, which shows that the lookup is over and not merely that the
    // disc is enabled.
    EXPECT_FALSE(call->isAnimating());

    // Only one address is left, so it opens without a sheet.
    mail->sendActionsForControlEvents(views::ControlEvent::TouchUpInside);
    EXPECT_EQ(opened, std::vector<std::string>{"mailto:anna@example.org"});
    // Two numbers: the person chooses in a sheet.
    call->sendActionsForControlEvents(views::ControlEvent::TouchUpInside);
    runUntilIdle();
    auto sheet = AlertController::currentAlert();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->title(), "Choose number");
    // One action for each of the two numbers, and Cancel at the end.
    ASSERT_EQ(sheet->actions().size(), 3u);
    EXPECT_EQ(sheet->actions()[1]->title(), "0855512");
    EXPECT_EQ(sheet->actions()[2]->title(), "Cancel");
    render("wheel-contact-numbers");
}

TEST_F(WheelActionViewTest, DestinationsAreReducedCheckedAndEncoded) {
    using W = WheelActionView2Controller;
    EXPECT_EQ(W::removeUnwantedCharactersInNumber("+46 (0)70-123 45 67"), "+46070-1234567");
    // Entries are reduced first and checked afterwards: "call me" and "+-" have no digit left and
    // drop out, while "112;tel:1" loses its punctuation and letters and stays as "1121".
    EXPECT_EQ(W::getValidPhoneNumbers({"(08) 12 34", "call me", "+-", "112;tel:1"}, "tel"),
              (std::vector<std::string>{"081234", "1121"}));
    // An address needs exactly one @, something before it, a domain that does not start with a
    // dot, and no query, space or angle bracket. Letters outside ASCII are accepted in the domain.
    EXPECT_EQ(W::getValidMailAddresses({"mailto:o'brien@example.org", "a@b@c", "x@y.se?cc=z", "name <x@y.se>",
                                        "@y.se", "x@.se", "bo@exämple.se"},
                                       "mailto"),
              (std::vector<std::string>{"o'brien@example.org", "bo@exämple.se"}));
    struct Case {
        const char* url;
        bool allowed;
    };
    // A scheme alone is not enough. "tel:" has no number, "tel:12%3B3" holds an encoded semicolon
    // and "x%4" breaks off within an escape, whereas the encoded quote %27 is accepted in an
    // address.
    for (const auto& c :
         {Case{"tel:+46-70", true}, Case{"sms:112", true}, Case{"tel:", false}, Case{"tel:12%3B3", false},
          Case{"mailto:o%27brien@example.org", true}, Case{"mailto:x@y?subject=a", false},
          Case{"mailto:x%4", false}, Case{"https://example.org", false}, Case{"file:///etc/passwd", false},
          Case{"x-com.murvel-dent:1", false}})
        EXPECT_EQ(device::URLOpener::canOpenURL(c.url), c.allowed) << c.url;

    // The real opener records everything and hands on nothing that fails the allow-list.
    EXPECT_FALSE(device::URLOpener::openURL("javascript:alert(1)"));
    EXPECT_FALSE(device::URLOpener::openURL("tel:112"));  // allowed, but the desktop opener is off in tests
    // Both calls returned false, yet both are in the opener's list. They were made directly and
    // not through the application's handler, so `opened` is still empty for the check below.
    EXPECT_EQ(device::URLOpener::openedURLs(), (std::vector<std::string>{"javascript:alert(1)", "tel:112"}));

    // An address with a quote opens percent-encoded.
    answers->counts = {{"message", 1}};
    auto mailRecord = record({{"category", "document"}, {"title", "x"}});
    auto wheel = open(mailRecord);
    // The quote is legal in the address itself and becomes %27 only when the URL is built.
    wheel->executeActionForDestinations({"o'brien@example.org"}, "mailto", "Choose address", "");
    EXPECT_EQ(opened, std::vector<std::string>{"mailto:o%27brien@example.org"});
}

TEST_F(WheelActionViewTest, ASelectionIsSharedBehindTheWaitScreen) {
    testing_support::FakeArchive archive(*fake, 3);
    // Replaces the real item maker, so each record is shared as a short text and no content has to
    // be fetched.
    WheelActionItemBase::setShareItemMaker(
        [](const DentPtr& dent) { return std::make_shared<TextShare>(dent); });
    std::vector<DentPtr> dents{record({{"dentId", 1}}), record({{"dentId", 2}}), record({{"dentId", 3}})};
    auto selection = std::make_shared<DentCollection>(dents, "Feed selection");
    int completions = 0;
    // Sharing works without a wheel: a static call with the item, the presenter and a callback for
    // the end.
    WheelActionView2Controller::shareItem(selection, root, "multiselect", "act", [&] { ++completions; });
    // The wait screen is up as soon as the call returns, before a single frame has been stepped.
    EXPECT_TRUE(std::dynamic_pointer_cast<MurvelWaitViewController>(root->presentedViewController()));
    settle();
    EXPECT_EQ(root->presentedViewController(), nullptr);
    // The sheet offers the three items under the selection's mail subject; cancelled, the caller hears the
    // end.
    auto& alerts = device::AlertPresenter::shared();
    // The sheet comes through the run loop after the wait screen has gone. This has to be an
    // ASSERT, as the lines below read the current alert.
    ASSERT_TRUE(base::RunLoop::main().runUntil([&] { return alerts.current().has_value(); }, 30));
    EXPECT_EQ(alerts.current()->title, "Share");
    EXPECT_EQ(alerts.current()->message, "Share 3 items: Shared from Murvel");
    // An open sheet is not the end of sharing; the callback waits for the person's answer.
    EXPECT_EQ(completions, 0);
    EXPECT_TRUE(alerts.chooseAction("Cancel"));
    base::RunLoop::main().runUntil([&] { return completions == 1; }, 30);
    EXPECT_EQ(completions, 1);

    // More than 99 records: the wait screen goes, nothing is shared, the caller still hears the end once.
    archive.setSize(150);
    // This collection is described by a filter instead of a list of records, so its size is what
    // the archive reports: 150, above the limit of 99.
    auto many = std::make_shared<DentCollection>(DentFilter::withCategories({"image"}), "Many");
    WheelActionView2Controller::shareItem(many, root, "multiselect", "act", [&] { ++completions; });
    settle();
    base::RunLoop::main().runUntil([&] { return completions == 2; }, 30);
    EXPECT_EQ(root->presentedViewController(), nullptr);
    EXPECT_FALSE(alerts.current());
    // The count goes from 1 to 2 and no further: the refused share calls back once, just like the
    // cancelled one.
    EXPECT_EQ(completions, 2);
}

TEST_F(WheelActionViewTest, OnlyAFeedDrillDownTellsThePresenter) {
    answers->counts = {{"document", 2}};
    auto item = std::make_shared<DentCollection>(DentFilter::withCategories({"document"}), "Two");
    // The feed comes last, and the count is read after the loop: 1 in total means that places and
    // timeline closed the wheel without telling the presenter.
    for (const char* id : {"places", "timeline", "feed"}) {
        auto wheel = open(item);
        // Runs the entry's action directly instead of tapping it. If no entry had this id the
        // wheel would stay up, and the check after the loop would name the id.
        for (const auto& entry : wheel->drillDownMenuConfiguration())
            if (entry.id == id) entry.action();
        settle(1);
        EXPECT_EQ(root->presentedViewController(), nullptr) << id;
    }
    EXPECT_EQ(root->teardowns, 1);
    // The middle disc drills into the feed as well.
    auto wheel = open(item);
    wheel->middleButton->sendActionsForControlEvents(views::ControlEvent::TouchUpInside);
    settle(1);
    EXPECT_EQ(root->teardowns, 2);
    // No title of its own: the middle disc counts the records.
    auto again = open(item);
    auto letters = again->middleButton->viewWithTag(WheelActionView2Controller::LetterDiscTag);
    ASSERT_TRUE(letters);
    render("wheel-selection");
}

// Goes through the real feed controller: first a touch on a card, then the three ways a selection
// leads to another screen, each closed before the next is tried.
TEST_F(WheelActionViewTest, TheFeedOpensTheWheelAndItsSelectionDialogs) {
    answers->counts = {{"document", 1}};
    auto feed = FeedV2ViewController::create();
    // The controller is attached in the usual order for a child: added to the parent, its view
    // sized and inserted, then told that it has moved.
    root->addChild(feed);
    feed->view()->setFrame(root->view()->bounds());
    root->view()->addSubview(feed->view());
    feed->didMoveToParent(root.get());
    // Hands the data source its first page directly, so the one card does not depend on a request.
    feed->dataSource()->pageArrived(
        {record({{"dentId", 5}, {"category", "document"}, {"title", "Plan"}, {"date", 1.7e9}})}, 0);
    // The cell asked for below exists only after the reload has been followed by a layout pass.
    feed->collectionView()->reloadData();
    window->layoutIfNeeded();
    settle(1);
    auto path = views::IndexPath{0, 0};
    auto cell = feed->collectionView()->cellForItemAtIndexPath(path);
    ASSERT_TRUE(cell);
    // A finger held on the card for longer than half a second.
    views::TestDriver driver(window);
    // The driver touches the window, so the cell's centre has to be converted out of the
    // collection view's own coordinates.
    gfx::Point onCard = feed->collectionView()->convertPointTo(cell->center(), nullptr);
    auto finger = driver.touchDown(onCard);
    views::TestDriver::advance(0.6);
    driver.touchUp(finger);
    runUntilIdle();
    auto wheel = std::dynamic_pointer_cast<WheelActionView2Controller>(root->presentedViewController());
    ASSERT_TRUE(wheel);
    auto pressed = std::dynamic_pointer_cast<Dent>(wheel->item());
    ASSERT_TRUE(pressed);
    // The wheel was opened on the record behind the pressed card, not on a collection.
    EXPECT_EQ(pressed->dentId().intValue(), 5);
    wheel->closeButtonPressed();
    settle(1);

    // With cards selected, the press opens one wheel on the selection.
    auto source = feed->dataSource();
    // Selection mode has to be on before a card is marked.
    source->multiSelectActivation(true);
    source->setCardSelected(source->dataItemForIndexPath(path), true);
    // The point is not taken from the card this time: with a selection present, the wheel opens on
    // the selection.
    feed->onLongPress({1, 1});
    settle(1);
    wheel = std::dynamic_pointer_cast<WheelActionView2Controller>(root->presentedViewController());
    ASSERT_TRUE(wheel);
    EXPECT_EQ(wheel->item()->actionTitle(), "Feed selection");
    // Opening the wheel ends selection mode, which is why each of the next steps switches it on
    // and marks the card again.
    EXPECT_FALSE(source->queryMultiSelectModeOn());
    wheel->closeButtonPressed();
    settle(1);

    // The bar's add button opens the add menu on the selection, its hide button the confirmation.
    source->multiSelectActivation(true);
    source->setCardSelected(source->dataItemForIndexPath(path), true);
    feed->multiSelectCreateButtonPressed();
    settle(1);
    auto menu = std::dynamic_pointer_cast<SlidingActionMenuViewController>(root->presentedViewController());
    ASSERT_TRUE(menu);
    // The menu is told that it was opened from the selection bar.
    EXPECT_EQ(menu->mixpanelView, "multiselect");
    menu->cancelButtonPressed();
    settle(1);
    source->multiSelectActivation(true);
    source->setCardSelected(source->dataItemForIndexPath(path), true);
    feed->multiSelectHideButtonPressed();
    settle(1);
    auto hide =
        std::dynamic_pointer_cast<HideDentConfirmationViewController>(root->presentedViewController());
    ASSERT_TRUE(hide);
    // The confirmation holds exactly the one card that was marked.
    EXPECT_EQ(hide->selection.size(), 1u);
}

}  // namespace
}  // namespace murvel
