/*
 * Builds the terms page in code: a scrolling text above a fixed bar with two buttons. loadView
 * makes the views with a provisional label height; viewDidLoad then sets the text, measures it and
 * sizes the scrolled content to match. Both buttons lead to choose, which closes the page first
 * and reports the decision afterwards.
 */
#include "ViewControllers/account/TermsViewController.h"

#include "base/SharedSelf.h"
#include "gfx/Font.h"
#include "ui/Theme.h"
#include "ui/XmlLabel.h"
#include "views/Button.h"
#include "views/Screen.h"
#include "views/ScrollView.h"

namespace murvel {

const char* TermsViewController::termsMarkup() {
    // The pieces are joined into one string with nothing put between them, so a piece that ends in
    // mid-sentence needs its trailing space. Line breaks come only from the "\n" in the text.
    return "<b>Terms and conditions</b>\n"
           "Murvel keeps a personal archive for you: the records of the sources you switch on are sent to "
           "the "
           "Murvel service and kept with your account, under your e-mail address.\n\n"
           "<b>Your records</b>\n"
           "What you bring to Murvel stays yours. We keep it only to show it to you, we do not sell it, and "
           "we do "
           "not share it with anyone you did not choose. You can switch any source off, and delete your "
           "account "
           "with everything it holds, at any time from the account screen.\n\n"
           "<b>Your account</b>\n"
           "Keep your password to yourself; anyone who has it can open your archive. You may protect the "
           "application with a PIN as well. Tell us at once if you think someone else uses your account.\n\n"
           "<b>Fair use</b>\n"
           "Collect only records that are yours to keep, and do not use the service to break the law or to "
           "harm "
           "others. An account used that way may be closed.\n\n"
           "<b>The service</b>\n"
           "We work to keep the service running and your archive safe, but the service is given as it is: "
           "keep "
           "your own copies of what matters to you. When these terms change, we tell you in the application "
           "before the change takes effect.";
}

void TermsViewController::loadView() {
    auto root = views::View::create(views::Screen::main().bounds());
    root->setBackgroundColor(gfx::Color::white());
    const double W = root->bounds().width(), H = root->bounds().height();
    // The scrolling part takes what is left between 50 points at the top and the 92 of the bar: on
    // a page 844 high it is 702 high and ends at 752, where the bar begins.
    auto scroll = views::ScrollView::create({0, 50, W, H - 50 - 92});
    scroll->alwaysBounceVertical = true;
    termsLabel = std::make_shared<XmlLabel>();
    termsLabel->setFont(Theme::font(Theme::Regular, 16));
    termsLabel->setTextColor(Theme::brand());
    termsLabel->setNumberOfLines(0);
    // The height is only a placeholder until viewDidLoad measures the text. The width is final,
    // and the measuring relies on it.
    termsLabel->setFrame({28, 10, W - 56, H});
    scroll->addSubview(termsLabel);
    root->addSubview(scroll);
    auto bar = views::View::create({0, H - 92, W, 92});
    bar->setBackgroundColor(gfx::Color::white());
    root->addSubview(bar);
    // The page owns its view, and through it the buttons and their handlers; a strong reference in
    // a handler would close that circle and keep the page alive.
    auto weak = base::weakSelf(this);
    auto button = [&](double x, const char* title, bool accept) {
        auto b = views::Button::create(views::ButtonType::Custom);
        // Two equal buttons with 20 points at either side and between them. For W = 390 each is
        // 165 wide: "Decline" runs from 20 to 185, "Accept" from 205 to 370.
        b->setFrame({x, 16, (W - 60) / 2, 52});
        b->setTitle(title, views::ControlState::Normal);
        b->titleLabel()->setFont(Theme::largeButton());
        b->setTitleColor(accept ? gfx::Color::white() : Theme::brand(), views::ControlState::Normal);
        b->setBackgroundColor(accept ? Theme::color(ColorRole::onboardingPrimary)
                                     : Theme::color(ColorRole::secondaryButton));
        // Half the height of 52, which makes the ends round.
        b->layer()->setCornerRadius(26);
        b->addTarget(
            [weak, accept](views::Control&) {
                if (auto me = weak.lock()) me->choose(accept);
            },
            views::ControlEvent::TouchUpInside);
        bar->addSubview(b);
    };
    button(20, "Decline", false);
    button(40 + (W - 60) / 2, "Accept", true);
    setView(root);
}

void TermsViewController::viewDidLoad() {
    PortraitBaseViewController::viewDidLoad();
    termsLabel->setText(termsMarkup());
    auto frame = termsLabel->frame();
    // The limit of 100000 is just a height that the text will not reach. Font, line count and
    // width must be set before this, since the result depends on them.
    frame.size.height = termsLabel->sizeThatFits({frame.width(), 100000}).height;
    termsLabel->setFrame(frame);
    // The content ends 30 points below the text: a text 900 high starts at 10, ends at 910 and
    // gives a content height of 940. The content is as wide as the scroll view, so it does not
    // scroll sideways.
    if (auto scroll = std::dynamic_pointer_cast<views::ScrollView>(termsLabel->superview()))
        scroll->setContentSize({scroll->bounds().width(), frame.maxY() + 30});
}

void TermsViewController::choose(bool accepted) {
    // A copy, so that the decision is still delivered if the page is destroyed on closing. Without
    // a callback the page just closes.
    auto chosen = onChoice;
    dismiss(true, [chosen, accepted] {
        if (chosen) chosen(accepted);
    });
}

}  // namespace murvel
