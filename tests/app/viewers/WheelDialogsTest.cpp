// The wheel's dialogs: the hide confirmation's success rule, the add menu's description, counts and topic
// request, and the playlist dialog's cover candidates and creation. Screens are written to $MURVEL_RENDER_DIR
// when it is set.
#include <gtest/gtest.h>

#include <cstdlib>

#include "ViewControllers/wheel/ConfirmPlaylistNameViewController.h"
#include "ViewControllers/wheel/HideDentConfirmationViewController.h"
#include "ViewControllers/wheel/SlidingActionMenuButton.h"
#include "ViewControllers/wheel/SlidingActionMenuViewController.h"
#include "ViewControllers/wheel/TopicsSavedViewController.h"
#include "ViewControllers/wheel/WheelDiscButtons.h"
#include "app/Vello/VelloFixture.h"
#include "app/model/FakeArchive.h"
#include "base/Json.h"
#include "device/AlertPresenter.h"
#include "gfx/Context.h"
#include "gfx/Image.h"
#include "model/DentFilter.h"
#include "services/MurvelMixpanel.h"
#include "ui/UIImageEffects.h"
#include "views/AnimationEngine.h"
#include "views/Application.h"
#include "views/Button.h"
#include "views/ImageView.h"
#include "views/Label.h"
#include "views/Screen.h"
#include "views/Storyboard.h"
#include "views/TestDriver.h"
#include "views/TextField.h"
#include "views/Window.h"

namespace murvel {
namespace {

using support::FakeTransport;

// Each test gets a phone-sized window of its own over an empty root controller, on which it
// presents the dialog under test. Time and network both stand still until a test moves them on
// with settle, advance or runUntilIdle, so the state between a press and its answer can be
// checked.
class WheelDialogsTest : public VelloFixture {
protected:
    // The shared animation engine and application are reset before the window is made, since they
    // outlive a single test and the new window must not meet what an earlier one left in them.
    void SetUp() override {
        VelloFixture::SetUp();
        views::AnimationEngine::shared().reset();
        views::Application::shared().reset();
        window = std::make_shared<views::Window>(gfx::Rect{0, 0, 390, 844});
        root = std::make_shared<views::ViewController>();
        window->setRootViewController(root);
        window->makeKeyAndVisible();
        root->view()->setBackgroundColor(gfx::Color::fromRGB255(232, 228, 240));
    }
    // The window and root go before the shared engine and application are reset. The photo loader
    // is static, and the one the playlist test installs captures that test's locals by reference,
    // so it has to be taken out before another test could call it.
    void TearDown() override {
        window.reset();
        root.reset();
        views::AnimationEngine::shared().reset();
        views::Application::shared().reset();
        ConfirmPlaylistNameViewController::setPhotoLoader(nullptr);
        VelloFixture::TearDown();
    }
    // Steps whole frames at 60 per second, so the default of 2 seconds is 120 frames, and then
    // runs the work still queued. Animations and the dismissals that end with them need these
    // frames; runUntilIdle alone delivers an answer without finishing a transition.
    void settle(double seconds = 2) {
        for (int i = 0; i < static_cast<int>(seconds * 60); ++i) views::TestDriver::stepFrames(1);
        runUntilIdle();
    }
    // Does nothing unless the directory is set, and skips a window that gives no snapshot, so a
    // picture can never fail a test.
    void render(const std::string& name) {
        const char* dir = std::getenv("MURVEL_RENDER_DIR");
        if (!dir) return;
        auto picture = UIImageEffects::takeSnapshotOfView(*window);
        if (picture) picture->writePng(std::string(dir) + "/" + name + ".png");
    }
    // Gives null when the storyboard's scene is of another class than T, which is why callers
    // assert the result before using it.
    template <class T>
    std::shared_ptr<T> scene(const char* storyboard, const char* identifier) {
        return std::dynamic_pointer_cast<T>(views::Storyboard(storyboard).instantiate(identifier));
    }
    static DentPtr record(int id) {
        return Dent::withDictionary(base::Dictionary{{"id", id}, {"dentId", id}, {"title", "r"}});
    }

    std::shared_ptr<views::Window> window;
    std::shared_ptr<views::ViewController> root;
};

// Counts the calls rather than keeping a flag, so the test can tell one completion from none and
// from a repeated one.
struct Delegate : HideDentConfirmationDelegate {
    int completed = 0;
    void hideDentCompleted() override { ++completed; }
};

// The backend answers with the number of records it tagged, and the dialog compares it with the
// size of the selection. With three selected, an answer of 2 is a failure although its status is
// 200, and an answer of 3 is a success. The same box is used for both, which also shows that a
// failed attempt can be repeated.
TEST_F(WheelDialogsTest, HidingSucceedsOnlyWhenTheBackendTaggedEveryRecord) {
    EXPECT_EQ(HideDentConfirmationViewController::confirmText(1), "Hide 1 item?");
    EXPECT_EQ(HideDentConfirmationViewController::confirmText(3), "Hide 3 items?");

    auto delegate = std::make_shared<Delegate>();
    auto box = scene<HideDentConfirmationViewController>(
        "Main", HideDentConfirmationViewController::kSceneIdentifier);
    ASSERT_TRUE(box);
    box->delegate = delegate;
    box->selection = {record(7), record(8), record(9)};
    root->present(box, true);
    settle();
    EXPECT_EQ(box->confirmLabel->text(), "Hide 3 items?");
    render("hide-confirmation");

    // A partial answer: the error mark, the box stays, both buttons usable again.
    fake->respond("", "/Vello/addtagtodents/", 200, "2");
    box->pressedHideButton();
    // Checked before runUntilIdle, while the answer is still outstanding: the button goes off with
    // the press itself and comes back once the partial answer has been handled.
    EXPECT_FALSE(box->hideButton->isEnabled());
    runUntilIdle();
    // The three ids travel as one filter in a single request, and the colon of the tag murvel:hide
    // is percent-encoded as %3A.
    EXPECT_EQ(sentPath(0), "addtagtodents/session-1234/" +
                               *DentFilter::withDentIds(base::Array{7, 8, 9}, "")->urlRepresentation() +
                               "/-1/tag/murvel%3Ahide");
    // This is 3 although the backend has just answered 2: it counts the selected records, not
    // those the answer reports as tagged.
    EXPECT_EQ(box->numberOfTaggedDents(), 3);
    EXPECT_DOUBLE_EQ(box->errorMark->alpha(), 1);
    EXPECT_TRUE(box->hideButton->isEnabled());
    EXPECT_TRUE(box->cancelButton->isEnabled());
    EXPECT_EQ(root->presentedViewController(), box);
    settle();
    render("hide-confirmation-failed");

    // The whole count: the box closes, then the delegate hears of it.
    fake->respond("", "/Vello/addtagtodents/", 200, "3");
    box->pressedHideButton();
    runUntilIdle();
    // The successful answer has been handled here, but no frame has passed. The delegate is told
    // after the dismissal has run, so the count goes from 0 to 1 during the settle that follows.
    EXPECT_EQ(delegate->completed, 0);
    settle();
    EXPECT_EQ(delegate->completed, 1);
    EXPECT_EQ(root->presentedViewController(), nullptr);
}

// Cancelling closes the box without a request and without telling the delegate, so a delegate may
// take hideDentCompleted to mean that records were hidden.
TEST_F(WheelDialogsTest, CancellingAHideSendsNothing) {
    auto delegate = std::make_shared<Delegate>();
    auto box = scene<HideDentConfirmationViewController>(
        "Main", HideDentConfirmationViewController::kSceneIdentifier);
    box->delegate = delegate;
    box->selection = {record(7)};
    root->present(box, true);
    settle();
    box->pressedCancelButton();
    settle();
    EXPECT_EQ(sent(), 0u);
    EXPECT_EQ(delegate->completed, 0);
    EXPECT_EQ(root->presentedViewController(), nullptr);
}

// Phrases are ordered by ascending priority, not by their place in the filter. The period (3) is
// given before the area (2), yet the description names the area first.
TEST_F(WheelDialogsTest, AddMenuDescribesTheFilterByPriority) {
    auto period = DentFilter::withPeriodFrom(1'700'000'000, 1'700'086'400);
    auto area = DentFilter::withDictionary(base::Dictionary{{"operation", "inArea"},
                                                            {"north", 59.4},
                                                            {"south", 59.2},
                                                            {"east", 18.2},
                                                            {"west", 17.9},
                                                            {"geoDescription", "Stockholm"}});
    auto tokens = DentFilter::withDictionary(base::Dictionary{
        {"operation", "inSearchTokens"},
        {"tokens", base::Array{base::Value(base::Dictionary{
                                   {"displayValue", "Anna"}, {"deetType", "person"}, {"value", "a"}}),
                               base::Value(base::Dictionary{
                                   {"displayValue", "Bo"}, {"deetType", "person"}, {"value", "b"}})}}});
    auto selected = DentFilter::withDentIds(base::Array{1, 2}, "");
    using Menu = SlidingActionMenuViewController;
    auto andOf = [](std::vector<DentFilterPtr> parts) { return DentFilter::withConjunctFilters(parts); };

    std::vector<Menu::Phrase> phrases;
    // The phrases are collected in the order of the filter's parts, period first; the sorting
    // shows in dentFilterToPlaylistDescription below.
    Menu::filterComponentToPhrase(andOf({period, area}), phrases);
    ASSERT_EQ(phrases.size(), 2u);
    EXPECT_EQ(phrases[0].priority, 3);
    EXPECT_EQ(phrases[1].priority, 2);
    // The area's wording is taken from the phrase itself, so the next check covers the order and
    // the comma between phrases, not how an area is worded.
    auto areaName = phrases[1].phrase;
    EXPECT_EQ(Menu::dentFilterToPlaylistDescription(andOf({period, area})),
              areaName + ", " + period->periodDescription());
    EXPECT_EQ(Menu::dentFilterToPlaylistDescription(selected), "selected items");
    // Tokens of one filter form a single phrase and are joined with nothing between them, Anna and
    // Bo giving AnnaBo. The comma stands between phrases, as the last check shows.
    EXPECT_EQ(Menu::dentFilterToPlaylistDescription(tokens), "AnnaBo");
    // A category filter adds no phrase, so a description made from it alone is empty.
    EXPECT_EQ(Menu::dentFilterToPlaylistDescription(DentFilter::withCategories({"music"})), "");
    EXPECT_EQ(Menu::dentFilterToPlaylistDescription(andOf({selected, tokens})), "AnnaBo, selected items");
}

TEST_F(WheelDialogsTest, AddMenuCountsItsRowsAndSavesATopic) {
    // Answers the menu's two count queries by content. Component 0 comes before Vello, so
    // querycount is at index 2 and the encoded filter at index 4. A filter that mentions music, as
    // the playlist's does, counts 0; another counts 12.
    fake->setResponder([](const net::Request& request) -> std::optional<net::Result> {
        auto parts = testing_support::pathComponents(request.url.path());
        if (parts.size() == 5 && parts[2] == "querycount") {
            auto filter = base::Json::parse(net::URL::percentDecode(parts[4]));
            bool music = filter && base::Json::write(*filter)->find("music") != std::string::npos;
            return FakeTransport::answer(200, music ? "0" : "12");
        }
        if (parts.size() >= 3 && parts[2] == "createtopic") return FakeTransport::answer(200, "ok");
        return std::nullopt;
    });
    auto menu = scene<SlidingActionMenuViewController>(SlidingActionMenuViewController::kStoryboard,
                                                       SlidingActionMenuViewController::kSceneIdentifier);
    ASSERT_TRUE(menu);
    // Before a filter is set and the menu shown there is no count, and the row says so instead of
    // showing a zero.
    EXPECT_EQ(menu->createPlaylistButton->songCount(), "(calculating)");
    auto selected = DentFilter::withDentIds(base::Array{1, 2, 3}, "");
    menu->setFilter(selected);
    menu->mixpanelView = "multiselect";
    root->present(menu, true);
    settle();
    EXPECT_EQ(menu->filterDescriptionLabel->text(), "selected items");
    // A count of zero turns the playlist row off and fades it to half, while the topic row with
    // its 12 items stays usable: each row follows its own count.
    EXPECT_EQ(menu->createPlaylistButton->songCount(), "- 0 songs");
    EXPECT_FALSE(menu->createPlaylistButton->isEnabled());
    EXPECT_DOUBLE_EQ(menu->createPlaylistButton->alpha(), 0.5);
    EXPECT_EQ(menu->createTopicButton->songCount(), "- 12 items");
    EXPECT_TRUE(menu->createTopicButton->isEnabled());
    EXPECT_EQ(SlidingActionMenuViewController::countText("item", 1), "- 1 item");
    EXPECT_EQ(SlidingActionMenuViewController::countText("song", 1), "- 1 song");
    render("add-menu");

    int updates = 0;
    auto token = base::NotificationCenter::defaultCenter().addObserver(
        SlidingActionMenuViewController::RequestTopicsUpdateNotification, nullptr,
        [&](const base::Notification&) { ++updates; });
    // Drops the count queries recorded while the menu opened, leaving the journal to the topic
    // request.
    fake->clearJournal();
    menu->createTopicFromChooser(selected, {true, std::nullopt, std::nullopt});
    runUntilIdle();
    auto request = fake->lastRequest();
    EXPECT_EQ(request.method, "POST");
    // The choice passed in holds no title, so the path carries the placeholder (no title) with its
    // space encoded as %20.
    EXPECT_EQ(request.url.path(),
              "/Vello/createtopic/session-1234/" + *selected->urlRepresentation() + "/(no%20title)/-/Saved");
    EXPECT_EQ(updates, 1);
    // Saved: the saved-topic screen names the topic over the sheet, and leaving it closes both.
    settle();
    // The saved-topic screen is presented by the menu, not by the root, so the two are stacked.
    // Its done button has to take down both, which the last two checks look at from either end.
    EXPECT_EQ(root->presentedViewController(), menu);
    auto saved = std::dynamic_pointer_cast<TopicsSavedViewController>(menu->presentedViewController());
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->messageLabel->text(), "\u201c(no title)\u201d is among your saved topics.");
    render("topic-saved");
    saved->doneButton->sendActionsForControlEvents(views::ControlEvent::TouchUpInside);
    settle();
    EXPECT_EQ(root->presentedViewController(), nullptr);
    EXPECT_EQ(menu->presentedViewController(), nullptr);
}

// At offset 450 with pages 300 wide the view is 1.5 pages in: page 1 is selected and page 3 is the
// one to preload. Offsets beyond the ends are clamped, so 9000 gives 9, the last of ten pages, and
// -500 gives 0.
TEST_F(WheelDialogsTest, PlaylistDialogOffersAHundredCoversAndLoadsPagesAhead) {
    using Dialog = ConfirmPlaylistNameViewController;
    EXPECT_EQ(Dialog::pageToPreload(450, 300), 3);
    EXPECT_EQ(Dialog::selectedPage(450, 300, 10), 1);
    EXPECT_EQ(Dialog::selectedPage(9000, 300, 10), 9);
    EXPECT_EQ(Dialog::selectedPage(-500, 300, 10), 0);

    // The archive is made with 150, more than the dialog keeps, so the 100 expected below is the
    // dialog's own limit.
    testing_support::FakeArchive archive(*fake, 150);
    std::vector<std::string> fetched;
    // Calls back at once with a drawn photo instead of fetching one. The entry is added before the
    // colour is worked out, so the first photo has a red of 80 and the second 100, which tells the
    // covers apart in the rendered picture.
    Dialog::setPhotoLoader(
        [&](const std::string&, const std::string&, std::function<void(std::optional<base::Data>)> done) {
            fetched.push_back("p");
            gfx::BitmapContext photo(gfx::Size(600, 400), 1, true);
            photo.setFillColor(gfx::Color::fromRGB255(60 + 20 * static_cast<int>(fetched.size()), 120, 170));
            photo.fillRect(gfx::Rect(0, 0, 600, 400));
            photo.setFillColor(gfx::Color::fromRGB255(250, 200, 90));
            photo.fillEllipse(gfx::Rect(220, 120, 160, 160));
            done(base::Data(*photo.makeImage()->pngData()));
        });
    auto dialog = scene<Dialog>(SlidingActionMenuViewController::kStoryboard, Dialog::kSceneIdentifier);
    ASSERT_TRUE(dialog);
    dialog->defaultPlaylistName = "Stockholm, June 2024";
    dialog->dentFilter = DentFilter::withCategories({"media", "music"});
    bool closed = false;
    dialog->completionHandler = [&] { closed = true; };
    root->present(dialog, true);
    settle();
    EXPECT_EQ(dialog->filteredImages().size(), 100u);
    // Opening the dialog loads two photos out of the hundred candidates; the others have no photo
    // fetched yet.
    EXPECT_EQ(fetched.size(), 2u);
    EXPECT_TRUE(dialog->filteredImages()[0].image);
    EXPECT_TRUE(dialog->checkmarkVisible());
    EXPECT_EQ(dialog->nameField->text(), "Stockholm, June 2024");
    render("playlist-dialog");

    // Confirming with an empty name: the dialog closes at once; the playlist is made in the background.
    dialog->nameField->setText("");
    dialog->createButtonPressed();
    settle();
    EXPECT_TRUE(closed);
    EXPECT_EQ(root->presentedViewController(), nullptr);
}

// The callback gets 0 both for an empty category and for a failed request. The label tells them
// apart: "0" for a real zero, empty after the 500. In neither case is the disc lit or does it take
// action.
TEST_F(WheelDialogsTest, CategoryDiscsCountTheirRecordsOnce) {
    struct Case {
        net::Result answer;
        std::int64_t count;
        const char* label;
        bool lit;
    };
    const Case cases[] = {{FakeTransport::answer(200, "12"), 12, "12", true},
                          {FakeTransport::answer(200, "0"), 0, "0", false},
                          {FakeTransport::answer(500, "broken"), 0, "", false}};
    auto item = DentFilter::withPeriodFrom(1'700'000'000, 1'700'086'400);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        fake->clearJournal();
        fake->enqueue(c.answer);
        auto disc = CategoryWheelButton::create({0, 0, 95, 138}, "music", item, "1db954", "music_icon");
        root->view()->addSubview(disc);
        // A lit disc is recognised by having replaced its discView, so the view it was created
        // with is kept for the comparison after settling.
        auto before = disc->discView;
        std::vector<std::int64_t> early, late;
        // Asked before any count exists, so the callback has to wait; it is called once when the
        // answer arrives, and also when that answer is an error.
        disc->dentsInFilter([&](std::int64_t n) { early.push_back(n); });
        runUntilIdle();
        EXPECT_EQ(sent(), 0u);  // counting starts half a second after creation
        advance(0.5);
        runUntilIdle();
        ASSERT_EQ(fake->requests().size(), 1u);
        auto expected = DentFilter::withCategories({"music"})->dentFilterByAddingOperation(item);
        EXPECT_EQ(sentPath(0), "querycount/session-1234/" + *expected->urlRepresentation());
        EXPECT_EQ(early, std::vector<std::int64_t>{c.count});
        // Asked again after the answer: the callback is expected before dentsInFilter returns, as
        // nothing is run between this call and the check.
        disc->dentsInFilter([&](std::int64_t n) { late.push_back(n); });
        EXPECT_EQ(late, std::vector<std::int64_t>{c.count});
        EXPECT_EQ(disc->shouldTakeAction(), c.count > 0);
        EXPECT_FALSE(disc->isAnimating());
        settle(1);
        EXPECT_EQ(disc->countLabel->text(), c.label);
        EXPECT_EQ(disc->discView != before, c.lit);
        // The root view is shared by all cases, so each disc is taken off before the next is
        // added.
        disc->removeFromSuperview();
    }
}

TEST_F(WheelDialogsTest, ADisabledActionDiscIsFadedAndIgnoresTouches) {
    gfx::BitmapContext art(gfx::Size(85, 85), 1, false);
    auto disc = ActionWheelButton::create({0, 0, 85, 85}, art.makeImage(), false);
    EXPECT_DOUBLE_EQ(disc->discView->alpha(), 0.3);
    EXPECT_FALSE(disc->isUserInteractionEnabled());
    EXPECT_TRUE(disc->largeAnimationDot());
    disc->enableButton(true);
    EXPECT_DOUBLE_EQ(disc->discView->alpha(), 1);
    EXPECT_TRUE(disc->isUserInteractionEnabled());
    // Starting the animation twice must leave one busy dot, and a single stop removes it: starts
    // are not counted against stops.
    disc->animate(true);
    disc->animate(true);
    int dots = 0;
    // Each comparison adds 1 or 0, so a second dot would show as 2, which looking up the tag alone
    // would not reveal.
    for (const auto& sub : disc->subviews()) dots += sub->tag() == BaseWheelActionButton::BusyDotTag;
    EXPECT_EQ(dots, 1);
    disc->animate(false);
    EXPECT_EQ(disc->viewWithTag(BaseWheelActionButton::BusyDotTag), nullptr);
}

}  // namespace
}  // namespace murvel
