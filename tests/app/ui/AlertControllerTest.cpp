// The own alert: its layout, showing and closing, one alert at a time with the rest waiting, text fields
// and the return key.
#include <gtest/gtest.h>

#include "device/AlertPresenter.h"

#include "UiFixture.h"
#include "gfx/TextLayout.h"
#include "ui/AlertController.h"
#include "views/Button.h"
#include "views/Label.h"
#include "views/Renderer.h"

namespace murvel {
namespace {

// Builds alerts, presents them in the fixture's window and checks them through frames, layer
// values and the static currentAlert and waitingCount. The current alert and the queue behind it
// are static state that outlives a test, so it is reset on both sides of each one. Presenting
// takes effect from the main queue: a test calls runUntilIdle before it looks for the alert, and
// advance before it looks at the end of an entrance or a fade. An action's button can be read only
// after the alert's views are built, by presenting it or by creating its background directly.
class AlertControllerTest : public test::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        AlertController::resetForTesting();
    }
    void TearDown() override {
        AlertController::resetForTesting();
        UiTest::TearDown();
    }
    // Titles count from "Action 0", and the action at index 1 gets style 2 while the others get 0;
    // the layout test relies on this when it expects the red image for index 1 and the gray one
    // elsewhere. The fields are added with a null configuration handler, so that case is exercised
    // too.
    static std::shared_ptr<AlertController> alert(std::string message, int actions, int fields = 0) {
        auto a = AlertController::alertControllerWithTitle("Title", std::move(message), 1);
        for (int i = 0; i < actions; ++i)
            a->addAction(AlertAction::actionWithTitle("Action " + std::to_string(i), i == 1 ? 2 : 0));
        for (int i = 0; i < fields; ++i) a->addTextFieldWithConfigurationHandler(nullptr);
        return a;
    }
    // Relies on the message being the box's first subview. Call it only once the views exist: an
    // alert that still waits in the queue has a null alertView.
    static double messageHeight(const std::shared_ptr<AlertController>& a) {
        return a->alertView()->subviews().front()->frame().height();
    }
    // The alert's full-screen background on the root screen, if shown.
    std::size_t overlays() const { return root->view()->subviews().size(); }
};

// The box takes three quarters of the window's width: 390 * 0.75 = 292.5. Two buttons share a row
// between margins of 30 with a gap of 20, so each is (292.5 - 60 - 20) / 2 = 106.25 wide and the
// second starts at 30 + 106.25 + 20 = 156.25. Three buttons stack 47 apart, which puts the first
// at -57 - 2 * 47 = -151 from the bottom.
TEST_F(AlertControllerTest, LayoutOfBoxMessageFieldsAndButtons) {
    // Window 390 x 844: the box is 292.5 wide at x 48.75; 57 + 30 + 30 around the message, 40 per field,
    // 47 per extra row when the buttons stand one per row.
    struct Case {
        int actions, fields;
        double extra;
        std::vector<gfx::Rect> buttons;  // y relative to the box's bottom (negative)
    } cases[] = {
        {1, 0, 0, {{30, -57, 232.5, 37}}},
        {2, 0, 0, {{30, -57, 106.25, 37}, {156.25, -57, 106.25, 37}}},
        {2, 2, 80, {{30, -57, 106.25, 37}, {156.25, -57, 106.25, 37}}},
        {3, 1, 40 + 94, {{30, -151, 232.5, 37}, {30, -104, 232.5, 37}, {30, -57, 232.5, 37}}},
        {0, 0, 0, {}},
    };
    for (const auto& c : cases) {
        auto a = alert("Delete this pinmark?", c.actions, c.fields);
        // This call builds the box and the buttons without presenting, so the queue and the clock
        // play no part here.
        auto background = a->createAlertBackgroundViewWithFrame({0, 0, 390, 844});
        EXPECT_EQ(background->frame(), (gfx::Rect{0, 0, 390, 844}));
        auto box = a->alertView();
        ASSERT_TRUE(box);
        // The height is read from the laid-out label, not written down, because it depends on the
        // font; the other expectations are built on it.
        double T = messageHeight(a);
        EXPECT_GT(T, 10);
        double boxH = T + 117 + c.extra;
        // Failures below are tagged with actions and fields as two digits, so 31 is the case with
        // three actions and one field.
        SCOPED_TRACE(c.actions * 10 + c.fields);
        // Bounds are compared because the entrance scale of 1.3 already enlarges the frame.
        EXPECT_EQ(box->bounds(), (gfx::Rect{0, 0, 292.5, boxH}));
        // The centre sits an eighth of the height above the middle, 422 - 105.5 = 316.5, whatever
        // the height of the box.
        EXPECT_DOUBLE_EQ(box->center().y, 422 - 844.0 / 8);
        EXPECT_EQ(box->center().x, 195);
        EXPECT_EQ(box->subviews().front()->frame(), (gfx::Rect{10, 30, 272.5, T}));
        ASSERT_EQ(a->actions().size(), c.buttons.size());
        for (std::size_t i = 0; i < c.buttons.size(); ++i) {
            auto button = a->actions()[i]->button();
            ASSERT_TRUE(button);
            gfx::Rect expected = c.buttons[i];
            // The table counts from the bottom edge, so adding the box height gives the y inside
            // the box, for example boxH - 57 for the last row.
            expected.origin.y += boxH;
            EXPECT_EQ(button->frame(), expected) << i;
            EXPECT_EQ(button->currentTitle(), "Action " + std::to_string(i));
            EXPECT_EQ(button->backgroundImageForState(views::ControlState::Normal),
                      gfx::Image::imageNamed(i == 1 ? "RedButton" : "GrayButton"));
        }
        for (int i = 0; i < c.fields; ++i) {
            // Fields follow the message in the subview order, hence 1 + i; a different kind of
            // view there makes the cast null and stops the test. The first field starts 20 below
            // the message, at 30 + T + 20, and a field of 30 plus a gap of 10 gives the step of
            // 40.
            auto field = std::dynamic_pointer_cast<views::TextField>(box->subviews()[1 + i]);
            ASSERT_TRUE(field);
            EXPECT_EQ(field->frame(), (gfx::Rect{20, T + 50 + 40.0 * i, 252.5, 30}));
        }
        // The box starts invisible and enlarged.
        EXPECT_EQ(box->layer()->opacity(), 0);
        EXPECT_EQ(box->layer()->transform(), gfx::Transform3D::makeScale(1.3, 1.3, 1));
    }
}

TEST_F(AlertControllerTest, LongMessageGrowsTheBoxAroundItsPlace) {
    auto shortOne = alert("One line", 2);
    auto longOne = alert(std::string(40, 'x') +
                             " and some more words to fill several lines of the alert's message "
                             "so that it wraps at least three times in the box",
                         2);
    // Keeps both backgrounds (and the boxes they hold) alive while they are measured.
    [[maybe_unused]] auto kept = {shortOne->createAlertBackgroundViewWithFrame({0, 0, 390, 844}),
                                  longOne->createAlertBackgroundViewWithFrame({0, 0, 390, 844})};
    double growth = messageHeight(longOne) - messageHeight(shortOne);
    EXPECT_GT(growth, 30);
    // Bounds and centre: the frame is still scaled up for the entrance.
    auto top = [](const std::shared_ptr<AlertController>& a) {
        return a->alertView()->center().y - a->alertView()->bounds().height() / 2;
    };
    EXPECT_DOUBLE_EQ(longOne->alertView()->bounds().height() - shortOne->alertView()->bounds().height(),
                     growth);
    // The centre stays put, so growth is split evenly: a message 60 taller would move the top up
    // by 30 and the bottom down by 30.
    EXPECT_DOUBLE_EQ(top(shortOne) - top(longOne), growth / 2);
}

TEST_F(AlertControllerTest, ShowsOverTheTopScreenAndClosesAfterOneTap) {
    auto top = std::make_shared<views::ViewController>();
    // With a second screen presented over the root, the alert has to attach to that one; the
    // checks on top->view() below would fail if it went to the root's view.
    root->present(top, false);
    int calls = 0;
    auto a = AlertController::alertControllerWithTitle("Unexpected error", "Something failed.", 1);
    // A raw pointer for comparison only. A shared pointer held by the handler would form a cycle
    // from alert to action to handler and back, and the expiry check at the end would fail.
    AlertController* shown = a.get();
    a->addAction(AlertAction::actionWithTitle("Ignore", AlertAction::Cancel));
    a->addAction(AlertAction::actionWithTitle("Report", AlertAction::Default, [&](AlertAction& action) {
        EXPECT_EQ(action.title(), "Report");
        EXPECT_EQ(AlertController::currentAlert().get(), shown);  // called before the alert starts to go
        ++calls;
    }));
    a->present();
    EXPECT_FALSE(AlertController::currentAlert());  // from the main queue
    runUntilIdle();
    EXPECT_EQ(AlertController::currentAlert(), a);
    auto background = a->alertView()->superview();
    EXPECT_EQ(background->superview(), top->view());
    EXPECT_EQ(top->view()->subviews().back(), background);
    // After the whole entrance the presentation values must have arrived: black at 0.2 behind, and
    // the box opaque at its natural size.
    advance(AlertController::AnimationDuration);
    EXPECT_EQ(background->layer()->presentation().backgroundColor, gfx::Color(0, 0, 0, 0.2));
    EXPECT_EQ(a->alertView()->layer()->presentation().opacity, 1);
    EXPECT_EQ(a->alertView()->layer()->presentation().transform, gfx::Transform3D());

    std::weak_ptr<AlertController> weak = a;
    auto report = a->actions()[1]->button();
    a.reset();  // the alert keeps itself while it is up
    driver.tap(report->convertPointTo(report->bounds().center(), nullptr));
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(AlertController::currentAlert());
    // The alert has already stopped being the current one, yet must live on until its fade ends.
    // The checks that follow read the end values of that fade: the background's colour goes to
    // clear while its opacity stays 1, and the box shrinks to 0.6.
    ASSERT_FALSE(weak.expired());
    EXPECT_EQ(background->layer()->opacity(), 1);
    EXPECT_EQ(background->backgroundColor(), gfx::Color::clear());
    EXPECT_EQ(weak.lock()->alertView()->layer()->transform(), gfx::Transform3D::makeScale(0.6, 0.6, 1));
    weak.lock()->buttonClicked(report.get());  // a second tap while it fades does nothing
    EXPECT_EQ(calls, 1);
    // The extra 0.01 carries the clock past the end of the fade, so its completion has removed the
    // background and released the alert. The test still holds the background and the button here,
    // so neither of them may own the alert.
    advance(AlertController::AnimationDuration + 0.01);
    EXPECT_FALSE(background->superview());
    EXPECT_TRUE(weak.expired());
}

TEST_F(AlertControllerTest, ScreenThatGoesWhileTheAlertFadesTakesItAlong) {
    std::weak_ptr<AlertController> weak;
    std::weak_ptr<views::View> background;
    {
        // The scope ends the test's own strong reference, leaving the running fade as what keeps
        // the alert.
        auto a = alert("Fading", 1);
        a->present();
        runUntilIdle();
        weak = a;
        background = a->alertView()->superview();
        a->buttonClicked(a->actions()[0]->button().get());
    }
    ASSERT_FALSE(weak.expired());  // kept by its fade
    // The clock is not advanced after the tap, so the fade never reaches its end. Dropping the
    // driver, window, root and application state must therefore free the alert and its background;
    // a leftover reference between them would keep both alive.
    driver = views::TestDriver();
    window.reset();
    root.reset();
    views::Application::shared().reset();
    EXPECT_TRUE(weak.expired());
    EXPECT_TRUE(background.expired());
}

TEST_F(AlertControllerTest, OneAtATimeTheNextWaitsForTheTap) {
    std::vector<std::string> order;
    std::vector<std::shared_ptr<AlertController>> alerts;
    for (const char* name : {"first", "second", "third"}) {
        auto a = AlertController::alertControllerWithTitle(name, name, 1);
        // The name is captured by value because the loop variable is gone by the time the handler
        // runs.
        a->addAction(AlertAction::actionWithTitle("OK", AlertAction::Cancel,
                                                  [&order, name](AlertAction&) { order.push_back(name); }));
        a->present();
        alerts.push_back(a);
    }
    runUntilIdle();
    EXPECT_EQ(AlertController::currentAlert(), alerts[0]);
    EXPECT_EQ(AlertController::waitingCount(), 2u);
    EXPECT_EQ(overlays(), 1u);
    // Views are built when an alert's turn comes, not when it is queued.
    EXPECT_FALSE(alerts[1]->alertView());

    // An action without a handler closes the alert all the same. Presenting it twice queues it once.
    auto silent = alert("no handler", 1);
    silent->present();
    silent->present();
    runUntilIdle();
    // The second, the third and the silent one wait; a repeated present that queued again would
    // make this 4.
    EXPECT_EQ(AlertController::waitingCount(), 3u);

    alerts[0]->buttonClicked(alerts[0]->actions()[0]->button().get());
    EXPECT_EQ(AlertController::currentAlert(), alerts[1]);  // at once, while the first fades
    // The first background is still fading while the second has been added, so two overlap until
    // the fade ends.
    EXPECT_EQ(overlays(), 2u);
    advance(0.25);
    EXPECT_EQ(overlays(), 1u);
    // No time passes between these taps. It works because closing one alert shows the next within
    // the same call, which also creates the button that the next line needs.
    alerts[1]->buttonClicked(alerts[1]->actions()[0]->button().get());
    alerts[2]->buttonClicked(alerts[2]->actions()[0]->button().get());
    EXPECT_EQ(AlertController::currentAlert(), silent);
    silent->buttonClicked(silent->actions()[0]->button().get());
    advance(0.25);
    // The silent alert has no handler and so leaves no entry.
    EXPECT_EQ(order, (std::vector<std::string>{"first", "second", "third"}));
    EXPECT_FALSE(AlertController::currentAlert());
    EXPECT_EQ(overlays(), 0u);
}

// Runs the same alert with and without a preferred action. Return triggers the preferred action
// and closes the alert; with none set, it leaves the alert up and no handler runs.
TEST_F(AlertControllerTest, TextFieldsAndTheReturnKey) {
    for (bool preferred : {true, false}) {
        SCOPED_TRACE(preferred);
        std::shared_ptr<views::TextField> name, code;
        std::string typed;
        auto a = AlertController::alertControllerWithTitle("Rename", "New name", 1);
        a->addTextFieldWithConfigurationHandler([&](const std::shared_ptr<views::TextField>& f) {
            f->setPlaceholder("Name");
            name = f;
        });
        a->addTextFieldWithConfigurationHandler(
            [&](const std::shared_ptr<views::TextField>& f) { code = f; });
        auto save = AlertAction::actionWithTitle("Save", 0, [&](AlertAction&) { typed = name->text(); });
        a->addAction(AlertAction::actionWithTitle("Cancel", 1));
        a->addAction(save);
        if (preferred) a->setPreferredAction(save);
        a->present();
        runUntilIdle();
        ASSERT_TRUE(name && code);
        // The first field added takes the focus, so the typed text lands in "name" and not in
        // "code".
        EXPECT_EQ(a->focusField(), name);
        EXPECT_TRUE(name->isEditing());
        EXPECT_EQ(name->keyboardAppearance, views::KeyboardAppearance::Dark);
        EXPECT_EQ(name->borderStyle(), views::TextBorderStyle::RoundedRect);
        EXPECT_TRUE(views::TestDriver::typeText("Holiday"));
        views::TestDriver::pressReturn();
        if (preferred) {
            EXPECT_EQ(typed, "Holiday");
            EXPECT_FALSE(AlertController::currentAlert());
        } else {
            EXPECT_EQ(typed, "");
            EXPECT_EQ(AlertController::currentAlert(), a);
            // Closes the alert by hand through Cancel, which has no handler, so that both passes
            // end with the alert gone and the keyboard check below holds for each.
            a->buttonClicked(a->actions()[0]->button().get());
        }
        advance(0.25);
        EXPECT_FALSE(views::Application::shared().isKeyboardVisible());  // the field left with the alert
    }
}

TEST_F(AlertControllerTest, ActionCopiesAndAnAlertWithoutWindow) {
    int calls = 0;
    auto action =
        AlertAction::actionWithTitle("Delete", AlertAction::Destructive, [&](AlertAction&) { ++calls; });
    action->setEnabled(true);
    auto copy = action->copy();
    EXPECT_EQ(copy->title(), "Delete");
    EXPECT_EQ(copy->style(), AlertAction::Destructive);
    // A copy carries title, style and handler but not the enabled flag, which was set to true on
    // the original just above.
    EXPECT_FALSE(copy->isEnabled());
    copy->handler()(*copy);
    EXPECT_EQ(calls, 1);

    // Without a window to show in, a presented alert must not become the current one.
    views::Application::shared().reset();
    auto a = alert("nowhere", 1);
    a->present();
    runUntilIdle();
    EXPECT_FALSE(AlertController::currentAlert());
}

TEST_F(AlertControllerTest, RendersAsADarkBoxOverADimmedScreen) {
    root->view()->setBackgroundColor(gfx::Color::fromRGB255(230, 236, 242));
    auto a = AlertController::alertControllerWithTitle("Unexpected error",
                                                       "An unexpected error has occurred.\n\nDo you want to "
                                                       "ignore it, or do you want to send an error report?",
                                                       1);
    a->addAction(AlertAction::actionWithTitle("Ignore", AlertAction::Cancel));
    a->addAction(AlertAction::actionWithTitle("Report", AlertAction::Destructive));
    a->addTextFieldWithConfigurationHandler(
        [](const std::shared_ptr<views::TextField>& f) { f->setText("Note"); });
    a->present();
    runUntilIdle();
    // Waits out the entrance, so that the frame read below is the box at its natural size and not
    // a scaled one.
    advance(0.3);
    auto picture = views::Renderer::snapshot(*window);
    ASSERT_TRUE(picture);
    // The screen is dimmed by black at 0.2; the box is the dark violet; the buttons sit at its bottom.
    gfx::Color corner = picture->pixelAt(5, 5);
    // Black at 0.2 leaves 0.8 of the screen's red: 230 / 255 * 0.8 is about 0.72.
    EXPECT_NEAR(corner.red, 230 / 255.0 * 0.8, 0.02);
    auto box = a->alertView()->frame();
    // The box is opaque: a black band behind it (a line of text, say) does not show through.
    auto band = views::View::create({0, box.midY() - 6, root->view()->bounds().width(), 12});
    band->setBackgroundColor(gfx::Color::black());
    root->view()->insertSubview(band, 0);
    picture = views::Renderer::snapshot(*window);
    ASSERT_TRUE(picture);
    // One sample lies in the black band and one well above it, and both must give the same colour.
    // At 4 from the left edge they miss the message, which starts at 10.
    for (double y : {box.midY(), box.y() + 10}) {
        gfx::Color inBox = picture->pixelAt(static_cast<int>(box.x() + 4), static_cast<int>(y));
        EXPECT_NEAR(inBox.red * 255, 54, 1);
        EXPECT_NEAR(inBox.green * 255, 49, 1);
        EXPECT_NEAR(inBox.blue * 255, 76, 1);
    }
    auto report = a->actions()[1]->button()->frame();
    // The button's frame is relative to the box, so the box's origin is added to reach picture
    // coordinates.
    gfx::Color red = picture->pixelAt(static_cast<int>(box.x() + report.x() + 6),
                                      static_cast<int>(box.y() + report.midY()));
    // The bare box has more blue than red (76 against 54), so this cannot pass if the button was
    // not drawn.
    EXPECT_GT(red.red, red.blue + 0.2);
    // Writes the picture to a file for viewing only when the variable is set; an ordinary run
    // leaves nothing behind.
    if (const char* dir = std::getenv("MURVEL_RENDER_DIR"))
        views::Renderer::renderToPNG(*window, std::string(dir) + "/alert.png");
}

// What the desktop's services have to say (device::AlertPresenter) shows in the window as this alert; its
// button answers the alert there, and an alert answered there leaves the window.
TEST_F(AlertControllerTest, TheDeviceLayersAlertsShowInTheWindow) {
    auto& device = device::AlertPresenter::shared();
    // The presenter is shared by the whole process, so it is emptied before the window's alerts
    // are hooked up to it.
    device.reset();
    AlertController::displayDeviceAlerts();
    std::vector<std::string> chosen;
    device.present({"Share",
                    "Share one item: Trip",
                    {{"Copy", device::AlertAction::Default, [&] { chosen.push_back("Copy"); }},
                     {"Cancel", device::AlertAction::Cancel, nullptr}}});
    device.present({"Cannot open",
                    "No program on this desktop handles \"tel:\" links.",
                    {{"OK", device::AlertAction::Default, nullptr}}});
    runUntilIdle();
    auto shown = AlertController::currentAlert();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->message(), "Share one item: Trip");
    ASSERT_EQ(shown->actions().size(), 2u);
    // Tapping in the window has to run the device action's own handler and let the second device
    // alert follow.
    shown->buttonClicked(shown->actions()[0]->button().get());
    runUntilIdle();
    EXPECT_EQ(chosen, (std::vector<std::string>{"Copy"}));
    shown = AlertController::currentAlert();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->message(), "No program on this desktop handles \"tel:\" links.");
    // Answered through the presenter (as tests do): the window's alert goes too.
    EXPECT_TRUE(device.chooseAction("OK"));
    runUntilIdle();
    advance(0.25);
    EXPECT_FALSE(AlertController::currentAlert());
    EXPECT_EQ(overlays(), 0u);
    // Unhooks the window before the last reset, so later tests do not get device alerts shown
    // there. The handlers capture the local list by reference and must not outlive this test.
    device.setDisplay({});
    device.reset();
}

}  // namespace
}  // namespace murvel
