// The toolkit's dialogs: the own alert, the hint box, message-box steps with their success and error
// messages, and the mail and iCloud credentials dialogs.
#include "LookBook.h"
#include "model/HTMLColor.h"
#include "ui/AlertController.h"
#include "ui/EMailCredentialsViewController.h"
#include "ui/HintBoxView.h"
#include "ui/ICloudCredentialsViewController.h"
#include "ui/PushMessageBoxViewController.h"
#include "views/ImageView.h"
#include "views/Label.h"
#include "views/LayoutConstraint.h"
#include "views/Storyboard.h"
#include "views/TextField.h"

namespace page_Dialogs {

// A plain screen behind the dialogs: a title bar and a few rows of records.
void backdrop(lookbook::Stage& stage) {
    auto screen = stage.root->view();
    screen->setBackgroundColor(gfx::Color::fromWhite(0.96));
    auto bar = views::View::create({0, 0, 390, 100});
    // The result is dereferenced without a test, so the text has to be a valid colour.
    bar->setBackgroundColor(*murvel::HTMLColor::colorWithHTMLColor("36314C"));
    screen->addSubview(bar);
    auto title = std::make_shared<views::Label>(gfx::Rect{16, 56, 358, 30});
    title->setFont(gfx::Font("ProximaNova-Bold", 20));
    title->setTextColor(gfx::Color::white());
    title->setText("Feed");
    bar->addSubview(title);
    // There is no lower limit here: sixteen rows of 44 take 704, from 112 down to 816.
    double y = 112;
    for (const auto& record : stage.variedRecords(16)) {
        auto icon = std::make_shared<views::ImageView>(record->dentIcon());
        icon->setFrame({16, y + 12, 20, 20});
        screen->addSubview(icon);
        auto label = std::make_shared<views::Label>(gfx::Rect{48, y + 6, 326, 32});
        label->setFont(gfx::Font("ProximaNova-Regular", 15));
        // Falls back to the kind for a record without a title, so the row still has a text.
        label->setText(record->title().value_or(record->kindString()));
        screen->addSubview(label);
        y += 44;
    }
}

lookbook::Page alert(
    "alert", "The own alert: message, a text field, a cancelling and a destructive button",
    [](lookbook::Stage& stage) {
        backdrop(stage);
        // The alert class keeps state between alerts; resetting it makes the page independent of
        // alerts shown by pages built before.
        murvel::AlertController::resetForTesting();
        auto a = murvel::AlertController::alertControllerWithTitle(
            "Unexpected error",
            "An unexpected error has occurred.\n\nDo you want to ignore it, or do you want to send "
            "an error report?",
            1);
        // Both buttons are added before present, so the alert has its full set when it is laid
        // out.
        a->addAction(murvel::AlertAction::actionWithTitle("Ignore", murvel::AlertAction::Cancel));
        a->addAction(murvel::AlertAction::actionWithTitle("Report", murvel::AlertAction::Destructive));
        a->present();
        stage.advance(0.5);
    });

lookbook::Page alertRows("alert-three-buttons", "The own alert with three buttons, one per row",
                         [](lookbook::Stage& stage) {
                             backdrop(stage);
                             murvel::AlertController::resetForTesting();
                             auto a = murvel::AlertController::alertControllerWithTitle(
                                 "Delete pinmark", "Delete this pinmark and the records placed at it?", 1);
                             // The styles are plain numbers here, where the page above uses the
                             // named constants. The buttons are added in the order they are meant
                             // to be read.
                             a->addAction(murvel::AlertAction::actionWithTitle("Delete pinmark only", 0));
                             a->addAction(murvel::AlertAction::actionWithTitle("Delete all", 2));
                             a->addAction(murvel::AlertAction::actionWithTitle("Cancel", 1));
                             a->present();
                             stage.advance(0.5);
                         });

lookbook::Page hint(
    "hint-box", "The hint box pointing at a row, with its close button", [](lookbook::Stage& stage) {
        backdrop(stage);
        auto h = murvel::HintBoxView::hintBoxView(
            "**Long press** any content and see what happens! The wheel opens with everything you "
            "can do with it.",
            {"Got it"});
        h->setCloseButtonVisible(true);
        // The rectangle matches the eighth row of the backdrop: 112 + 7 * 44 = 420, with the row's
        // height of 44. A change to the backdrop's rows has to be followed here.
        h->pointAtRect({16, 420, 358, 44});  // the whole row
        h->backgroundBlurRadius(4, 1, gfx::Color::fromWhite(1, 0.4));
        // Comes last, after the close button, the target and the blur are set. The callback
        // ignores its argument, as nobody presses a button on the page.
        h->showInView(stage.root->view(), [](int) {});
        stage.advance(1);
    });

// A message-box step: a white box in the middle of a veiled screen.
struct Step : murvel::PushMessageBoxViewController {
    // Builds in code the views the base class works with and hands them over through its setters.
    // The veil is added before the box, so it lies beneath it and dims just the screen behind.
    void viewDidLoad() override {
        auto screen = view();
        auto fade = views::View::create(screen->bounds());
        fade->setBackgroundColor(gfx::Color(0, 0, 0, 0.4));
        screen->addSubview(fade);
        setMessageBoxFadeView(fade);
        // Centred on the screen: 45 + 300 + 45 = 390 across, and 297 + 125 = 422 down, the middle
        // of a height of 844.
        auto box = views::View::create({45, 297, 300, 250});
        box->setBackgroundColor(gfx::Color::white());
        box->layer()->setCornerRadius(10);
        auto title = std::make_shared<views::Label>(gfx::Rect{20, 24, 260, 26});
        title->setFont(gfx::Font("ProximaNova-Bold", 19));
        title->setTextAlignment(gfx::TextAlignment::center);
        title->setText("Connect your mail");
        box->addSubview(title);
        auto text = std::make_shared<views::Label>(gfx::Rect{20, 60, 260, 120});
        text->setFont(gfx::Font("ProximaNova-Regular", 15));
        // Zero lifts the limit on lines, so the sentence wraps within the 260 points of width.
        text->setNumberOfLines(0);
        text->setTextAlignment(gfx::TextAlignment::center);
        text->setText("Your mail is read by the archive and shows up in your feed, next to everything else.");
        box->addSubview(text);
        screen->addSubview(box);
        setMessageBoxView(box);
        // The box is held by its vertical centre, and the base class gets that constraint to move
        // the box for the keyboard. It is installed after the box has joined the screen, as it
        // ties the box to the view around it.
        setKeyboardAdjustmentConstraint(
            views::LayoutConstraint::install(box, views::LayoutAttribute::CenterY));
        // Called last, so the base class finds the veil, the box and the constraint already set
        // when its own loading runs.
        PushMessageBoxViewController::viewDidLoad();
    }
};

// Builds both message pages; they differ in which message the step is asked to show.
void messagePage(lookbook::Stage& stage, bool success) {
    backdrop(stage);
    auto step = std::make_shared<Step>();
    // Keeps the screen behind in place, so the backdrop shows through the step's veil. It has to
    // be set before present to take effect.
    step->setModalPresentationStyle(views::ModalPresentationStyle::OverFullScreen);
    stage.root->present(step, false);
    // The step is already presented, so its box exists when the message is put up. The callbacks
    // are empty because nothing follows a message on these pages.
    if (success)
        step->showSuccessMessage("Your account is connected. Your mail will show up in the feed soon.",
                                 [] {});
    else
        step->showErrorMessage("The account could not be connected. Check the address and the password.",
                               [] {});
    stage.advance(1);
}

lookbook::Page success("message-success", "A message-box step's success message",
                       [](lookbook::Stage& stage) { messagePage(stage, true); });
lookbook::Page failure("message-error", "A message-box step's error message",
                       [](lookbook::Stage& stage) { messagePage(stage, false); });

lookbook::Page mail("credentials-mail", "The mail account dialog", [](lookbook::Stage& stage) {
    backdrop(stage);
    views::Storyboard::clearRegistry();
    // The scene has to be registered before the dialog is presented, and after the registry was
    // cleared, or it would be wiped again.
    murvel::EMailCredentialsViewController::registerScene("Main");
    // The four strings the dialog would hand back are ignored; the page shows the dialog and does
    // not submit it.
    murvel::EMailCredentialsViewController::presentCredentialsViewFrom(
        stage.root, [](const std::string&, const std::string&, const std::string&, const std::string&) {});
    stage.advance(1);
    // Done after the advance, when the dialog is up and its scene is no longer needed, so the next
    // page starts with an empty registry.
    views::Storyboard::clearRegistry();
});

lookbook::Page icloud("credentials-icloud", "The iCloud account dialog", [](lookbook::Stage& stage) {
    backdrop(stage);
    views::Storyboard::clearRegistry();
    // Follows the same order as the mail page: clear, register, present, advance, clear. This
    // dialog's callback takes two strings instead of four.
    murvel::ICloudCredentialsViewController::registerScene("Main");
    murvel::ICloudCredentialsViewController::presentCredentialsViewFrom(
        stage.root, [](const std::string&, const std::string&) {});
    stage.advance(1);
    views::Storyboard::clearRegistry();
});

}  // namespace page_Dialogs
