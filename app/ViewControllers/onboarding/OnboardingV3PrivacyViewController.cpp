/*
 * Lays out two screens in code: a page of three privacy points with back, manifesto and continue
 * buttons, and a scrolling text with a close button. Buttons on the page send named actions, which
 * the constructor binds to handler methods. Those handlers don't switch pages themselves: they ask
 * the onboarding host, and do nothing when there is none. The way back runs through a question box
 * whose answer arrives later, so its callbacks hold weak references. The text screen is built in
 * two steps, first the views and then, once they are loaded, the text and its measured height.
 */
#include "ViewControllers/onboarding/OnboardingV3PrivacyViewController.h"

#include "ViewControllers/shared/AccountScreenPieces.h"
#include "base/SharedSelf.h"
#include "gfx/Font.h"
#include "services/MurvelMixpanel.h"
#include "ui/HintBoxView.h"
#include "ui/Theme.h"
#include "ui/XmlLabel.h"
#include "views/Button.h"
#include "views/ImageView.h"
#include "views/Label.h"
#include "views/Screen.h"
#include "views/ScrollView.h"

namespace murvel {

namespace {

std::shared_ptr<views::Label> privacyLabel(const gfx::Rect& frame, const std::string& text, double size,
                                           bool bold, gfx::Color color) {
    auto label = std::make_shared<views::Label>();
    label->setFrame(frame);
    label->setNumberOfLines(0);
    label->setFont(Theme::font(bold ? Theme::Bold : Theme::Regular, size));
    label->setTextColor(color);
    label->setText(text);
    // Font and text have to be set before this, since the fitted size depends on both. Callers may
    // pass a height of 0 and read the real one from the frame afterwards.
    account::growToFitText(*label);
    return label;
}

// The filled flag picks the whole look: a white shape with a semibold 18 point title in the brand
// colour, or a plain white 16 point title with no background.
std::shared_ptr<views::Button> privacyButton(const gfx::Rect& frame, const std::string& title, bool filled) {
    auto button = views::Button::create(views::ButtonType::Custom);
    button->setFrame(frame);
    button->setTitle(title, views::ControlState::Normal);
    button->titleLabel()->setFont(Theme::font(filled ? Theme::Semibold : Theme::Regular, filled ? 18 : 16));
    button->setTitleColor(filled ? Theme::brand() : gfx::Color::white(), views::ControlState::Normal);
    button->setTitleColor(gfx::Color::white().withAlpha(0.6), views::ControlState::Highlighted);
    if (filled) {
        button->setBackgroundColor(gfx::Color::white());
        // Half the height gives fully round ends; the continue button, 52 high, gets a radius of
        // 26.
        button->layer()->setCornerRadius(frame.height() / 2);
    }
    return button;
}

}  // namespace

OnboardingV3PrivacyViewController::OnboardingV3PrivacyViewController() {
    setAction(UnwindAction, [](views::Responder*) {});
    // The names are matched as strings, so each must stay identical, colon included, to the one
    // loadView passes to addAction.
    setAction("continueButtonPressed:", [this](views::Responder*) { continueButtonPressed(); });
    setAction("backButtonPressed:", [this](views::Responder*) { backButtonPressed(); });
    setAction("manifestoButtonPressed:", [this](views::Responder*) { manifestoButtonPressed(); });
}

void OnboardingV3PrivacyViewController::loadView() {
    auto root = views::View::create(views::Screen::main().bounds());
    root->setBackgroundColor(Theme::color(ColorRole::onboardingSecondary));
    const double W = root->bounds().width(), H = root->bounds().height();
    backButton = privacyButton({12, 52, 90, 36}, "\u2039 Back", false);
    backButton->addAction("backButtonPressed:", this, views::ControlEvent::TouchUpInside);
    root->addSubview(backButton);

    auto shield = std::make_shared<views::ImageView>(gfx::Image::imageNamed("account_shield"));
    shield->setContentMode(views::ContentMode::ScaleAspectFit);
    shield->setFrame({W / 2 - 45, 110, 90, 90});
    root->addSubview(shield);
    root->addSubview(
        privacyLabel({28, 220, W - 56, 40}, "Your archive is yours", 30, true, gfx::Color::white()));
    const char* points[] = {
        "Only you can see your archive. We never sell your data, and we never show you advertising.",
        "Everything travels encrypted, and each source can be switched off again at any time.",
        "You can take your archive with you, or delete it together with your account, whenever you like.",
    };
    // y is the top of the next point. Each label starts with height 0 and is grown to its text, so
    // the step follows the wrapped height: a first label grown to 60 ends at 340 and the second
    // point starts at 356.
    double y = 280;
    for (const char* point : points) {
        auto dot = views::View::create({28, y + 8, 8, 8});
        dot->setBackgroundColor(gfx::Color::white());
        dot->layer()->setCornerRadius(4);
        root->addSubview(dot);
        // The text starts 12 to the right of the dot, which ends at 36, and the width of W - 76
        // leaves a right margin of 28, the same as the dot's on the left.
        auto label = privacyLabel({48, y, W - 76, 0}, point, 17, false, gfx::Color::white());
        root->addSubview(label);
        y = label->frame().maxY() + 16;
    }
    // The two lower buttons are placed from the bottom edge, unlike the points above. With H = 800
    // this one spans 620 to 660 and the continue button 684 to 736.
    manifestoButton = privacyButton({28, H - 180, W - 56, 40}, "Read the Murvel Manifesto \u203A", false);
    manifestoButton->addAction("manifestoButtonPressed:", this, views::ControlEvent::TouchUpInside);
    root->addSubview(manifestoButton);
    continueButton = privacyButton({28, H - 116, W - 56, 52}, "Continue", true);
    continueButton->addAction("continueButtonPressed:", this, views::ControlEvent::TouchUpInside);
    root->addSubview(continueButton);
    setView(root);
}

void OnboardingV3PrivacyViewController::viewBecameVisible() {
    // Tracking comes before the host check, so the visit is counted even when no host is attached.
    MurvelMixpanel::trackOnboarding("privacy");
    if (auto h = host()) {
        h->atOnboardStage(stageName());
        h->allowMoveFromPage(2, 4);
    }
}

void OnboardingV3PrivacyViewController::continueButtonPressed() {
    if (auto h = host()) h->moveToPage(3, true, [] {});
}

void OnboardingV3PrivacyViewController::manifestoButtonPressed() {
    performSegue(ManifestoSegue, this);
}

// Going back logs the new account out, so it is asked first; only "Logout" does it.
void OnboardingV3PrivacyViewController::backButtonPressed() {
    // A second tap while the question is still on screen is ignored. Once the box has left its
    // superview, the next tap builds a new one.
    if (logoutQuestion_ && logoutQuestion_->superview()) return;
    // After a log-in to an account made before, it is not one "just created".
    auto current = host();
    // Without a host this is false, and the wording about a newly created account is used.
    const bool loggedIn = current && current->skipIntroScreens();
    logoutQuestion_ = HintBoxView::hintBoxView(
        loggedIn ? "Going back will log you out of your account. Are you sure?"
                 : "Going back will log you out of the account you just created. Are you sure?",
        {"Cancel", "Logout"});
    logoutQuestion_->backgroundBlurRadius(0, 1.0, std::nullopt);
    auto weak = base::weakSelf(this);
    // The index follows the order of the titles above, so 1 is "Logout"; reordering them would
    // change which answer logs out. The page owns the box, hence the weak capture, and the host is
    // looked up again when the answer comes.
    logoutQuestion_->showInView(view(), [weak](int index) {
        auto me = weak.lock();
        auto h = me ? me->delegate.lock() : nullptr;
        if (!h || index != 1) return;
        h->logoutAndClearFields();
        std::weak_ptr<OnboardingDelegate> weakHost = h;
        // The logout is requested before the move, and the new page limits are set in the
        // completion, not straight after the call. The host is held weakly there, so a pending
        // move doesn't keep it alive.
        h->moveToPage(1, true, [weakHost] {
            if (auto again = weakHost.lock()) again->allowMoveFromPage(0, 1);
        });
    });
}

// The manifesto.

const char* OnboardingManifestoViewController::manifestoMarkup() {
    // Adjacent literals are joined without a separator, so the space at the end of each piece is
    // needed to keep words apart. The result is static text that callers must not free.
    return "<b>The Murvel Manifesto</b>\n"
           "Your life leaves traces everywhere: in photos, messages, places and songs. They belong to you, "
           "and "
           "they belong together. Murvel gathers them into one archive that only you can open.\n\n"
           "We earn our living from the service we give you, never from what we know about you. Your records "
           "are "
           "not for sale, they are not used to show you advertising, and they are not shared with anyone you "
           "did "
           "not choose.\n\n"
           "What you bring to Murvel stays yours. You decide which sources it collects from, you can switch "
           "each of "
           "them off again, and you can take your archive with you or delete it whenever you want.";
}

void OnboardingManifestoViewController::loadView() {
    auto root = views::View::create(views::Screen::main().bounds());
    root->setBackgroundColor(gfx::Color::white());
    const double W = root->bounds().width(), H = root->bounds().height();
    auto scroll = views::ScrollView::create({0, 90, W, H - 90});
    scroll->alwaysBounceVertical = true;
    manifestoLabel = std::make_shared<XmlLabel>();
    manifestoLabel->setFont(Theme::font(Theme::Regular, 18));
    manifestoLabel->setTextColor(Theme::brand());
    manifestoLabel->setNumberOfLines(0);
    // The height H is provisional; viewDidLoad replaces it with the measured one.
    manifestoLabel->setFrame({28, 10, W - 56, H});
    scroll->addSubview(manifestoLabel);
    root->addSubview(scroll);
    auto close = views::Button::create(views::ButtonType::Custom);
    // The button ends at y = 90, exactly where the scroll view begins, so the text never runs
    // beneath it.
    close->setFrame({W - 64, 40, 50, 50});
    close->setImage(gfx::Image::imageNamed("CloseSearchIcon"),
                    views::ControlState::Normal);  // dark, on the white page
    auto weak = base::weakSelf(this);
    close->addTarget(
        [weak](views::Control& sender) {
            if (auto me = weak.lock()) me->performSegue(UnwindSegue, &sender);
        },
        views::ControlEvent::TouchUpInside);
    root->addSubview(close);
    setView(root);
}

void OnboardingManifestoViewController::viewDidLoad() {
    PortraitBaseViewController::viewDidLoad();
    manifestoLabel->setText(manifestoMarkup());
    auto frame = manifestoLabel->frame();
    // The width stays fixed and the height limit is far larger than the text needs, so the result
    // is the full wrapped height.
    frame.size.height = manifestoLabel->sizeThatFits({frame.width(), 100000}).height;
    manifestoLabel->setFrame(frame);
    // The scroll range must be set after the label has its final frame. A label at y = 10 and 900
    // high ends at 910, giving a content height of 950 with 40 of space below the text.
    if (auto scroll = std::dynamic_pointer_cast<views::ScrollView>(manifestoLabel->superview()))
        scroll->setContentSize({scroll->bounds().width(), frame.maxY() + 40});
}

}  // namespace murvel
