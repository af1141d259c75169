/*
 * Builds the keypad screen and turns both taps and keyboard presses into two virtual calls,
 * digitButtonPressed and backButtonPressed, which a subclass answers. The subclass keeps the
 * digits in a PinEntry and reports their count through setPinDigitProgress, which redraws the
 * dots. Two members double as state: waitView_ is set while the wait indicator shows and blocks
 * keyboard input, and completion_ is held during a shake, which is what isShaking() tests.
 */
#include "ViewControllers/account/PinCodeBaseViewController.h"

#include "base/SharedSelf.h"
#include "device/HapticFeedback.h"
#include "gfx/Font.h"
#include "model/HTMLColor.h"
#include "ui/MurvelWaitView.h"
#include "ui/Theme.h"
#include "views/Button.h"
#include "views/KeyframeAnimation.h"
#include "views/Label.h"
#include "views/Screen.h"

namespace murvel {

namespace {

constexpr double KeySize = 76;
constexpr double KeyGapX = 28;
constexpr double KeyGapY = 16;
constexpr double DotSize = 14;
constexpr double DotGap = 22;

gfx::Color pinBaseColor() {
    return Theme::brand();
}

}  // namespace

// Shifts the number one decimal place and appends the digit: typing 0, 4, 2 gives pinCode 42 with
// digits 3. The count is what records the leading zero. Six digits reach at most 999999, so the
// int can't overflow.
bool PinEntry::add(int digit) {
    if (digits >= PinCodeBaseViewController::PinLength) return false;
    pinCode = pinCode * 10 + digit;
    ++digits;
    return true;
}

// Integer division drops the last digit, so 42 with three digits becomes 4 with two. Emptiness is
// judged by the count, because pinCode is also 0 after a typed zero.
bool PinEntry::removeLast() {
    if (digits == 0) return false;
    pinCode /= 10;
    --digits;
    return true;
}

PinCodeBaseViewController::PinCodeBaseViewController() = default;

void PinCodeBaseViewController::loadView() {
    auto root = views::View::create(views::Screen::main().bounds());
    root->setBackgroundColor(pinBaseColor());
    const double width = root->bounds().width();
    const double height = root->bounds().height();

    titleLabel_ = std::make_shared<views::Label>();
    titleLabel_->setFont(Theme::font(Theme::Semibold, 20));
    titleLabel_->setTextColor(gfx::Color::white());
    titleLabel_->setTextAlignment(gfx::TextAlignment::center);
    titleLabel_->setFrame({20, 110, width - 40, 28});
    root->addSubview(titleLabel_);

    pinPromptLabel = std::make_shared<views::Label>();
    pinPromptLabel->setFont(Theme::font(Theme::Regular, 17));
    pinPromptLabel->setTextColor(gfx::Color::white().withAlpha(0.8));
    pinPromptLabel->setTextAlignment(gfx::TextAlignment::center);
    pinPromptLabel->setFrame({20, 150, width - 40, 24});
    root->addSubview(pinPromptLabel);

    // Six dots and five gaps: 6 * 14 + 5 * 22 = 194 points, centred in the width.
    const double dotsWidth = PinLength * DotSize + (PinLength - 1) * DotGap;
    dotContainer = views::View::create({(width - dotsWidth) / 2, 196, dotsWidth, DotSize});
    for (int i = 0; i < PinLength; ++i) {
        gfx::Rect frame{i * (DotSize + DotGap), 0, DotSize, DotSize};
        auto ring = views::View::create(frame);
        ring->layer()->setCornerRadius(DotSize / 2);
        ring->layer()->setBorderWidth(1.5);
        ring->layer()->setBorderColor(gfx::Color::white());
        // Ring and dot share one frame, and their alphas decide which of the two is seen.
        auto dot = views::View::create(frame);
        dot->layer()->setCornerRadius(DotSize / 2);
        dot->setBackgroundColor(gfx::Color::white());
        dotContainer->addSubview(ring);
        dotContainer->addSubview(dot);
        pinRingDigits.push_back(ring);
        pinDotDigits.push_back(dot);
    }
    root->addSubview(dotContainer);

    const double padWidth = 3 * KeySize + 2 * KeyGapX;
    const double padHeight = 4 * KeySize + 3 * KeyGapY;
    // The pad is 284 by 352 points and leaves 120 below it for the corner button. On a 667-point
    // screen that would put its top at 195, across the dots that end at 210, so the minimum of 250
    // applies; at 844 points the top is 372.
    keypadContainer = views::View::create(
        {(width - padWidth) / 2, std::max(250.0, height - padHeight - 120), padWidth, padHeight});
    auto addKey = [&](int tag, int column, int row) {
        auto key = views::Button::create();
        key->setFrame({column * (KeySize + KeyGapX), row * (KeySize + KeyGapY), KeySize, KeySize});
        key->setTag(tag);
        if (tag == BackKeyTag) {
            key->setTitle("\u232B", views::ControlState::Normal);
            key->titleLabel()->setFont(Theme::font(Theme::Regular, 26));
        } else {
            // Tag 10 is the zero key: 10 % 10 gives the title "0", while tags 1 to 9 show
            // themselves.
            key->setTitle(std::to_string(tag % 10), views::ControlState::Normal);
            key->titleLabel()->setFont(Theme::font(Theme::Light, 34));
            key->layer()->setCornerRadius(KeySize / 2);
            key->setBackgroundColor(gfx::Color::white().withAlpha(0.1));
        }
        key->setTitleColor(gfx::Color::white(), views::ControlState::Normal);
        key->setTitleColor(gfx::Color::white().withAlpha(0.5), views::ControlState::Highlighted);
        // The handler uses `this` only after the weak reference shows that the controller still
        // exists.
        auto weak = base::weakSelf(this);
        key->addTarget(
            [this, weak, tag](views::Control&) {
                if (!weak.lock()) return;
                if (tag == BackKeyTag)
                    backButtonPressed();
                else
                    digitButtonPressed(tag);
            },
            views::ControlEvent::TouchUpInside);
        keypadContainer->addSubview(key);
        keypadButtons.push_back(key);
    };
    // Fills three rows from the left: digit 5 lands in column 1, row 1. Zero goes in the middle of
    // the fourth row with the back key to its right.
    for (int digit = 1; digit <= 9; ++digit) addKey(digit, (digit - 1) % 3, (digit - 1) / 3);
    addKey(10, 1, 3);
    addKey(BackKeyTag, 2, 3);
    root->addSubview(keypadContainer);
    setView(root);
}

// Starts with the empty state, all rings and no dots. A subclass that overrides this must call it
// first, before it shows any progress of its own.
void PinCodeBaseViewController::viewDidLoad() {
    ModalPopupViewController::viewDidLoad();
    for (auto& dot : pinDotDigits) dot->setAlpha(0);
    for (auto& ring : pinRingDigits) ring->setAlpha(1);
}

// Returns true when the key was taken. Presses are refused before the view is loaded and while the
// wait indicator shows; during a shake they still reach the subclass, which has to ignore them
// itself.
bool PinCodeBaseViewController::keyPressed(const views::KeyPress& press) {
    if (!isViewLoaded() || waitView_) return false;
    if (press.key == views::Key::Digit) {
        // Keyboard zero is passed on as tag 10, so the subclass sees the same tags as from the
        // keypad.
        digitButtonPressed(press.digit == 0 ? 10 : press.digit);
        return true;
    }
    if (press.key == views::Key::Backspace) {
        backButtonPressed();
        return true;
    }
    return false;
}

void PinCodeBaseViewController::setTitleText(const std::string& text) {
    loadViewIfNeeded();
    titleLabel_->setText(text);
}

void PinCodeBaseViewController::setPrompt(const std::string& text) {
    loadViewIfNeeded();
    pinPromptLabel->setText(text);
}

// The button spans the keypad's width, 24 points below it, so loadView must have built the keypad.
// `action` must not be empty, as it is called unchecked.
std::shared_ptr<views::Button> PinCodeBaseViewController::addCornerButton(const std::string& title,
                                                                          std::function<void()> action) {
    auto root = view();
    auto button = views::Button::create();
    button->setTitle(title, views::ControlState::Normal);
    button->setTitleColor(gfx::Color::white(), views::ControlState::Normal);
    button->titleLabel()->setFont(Theme::button());
    const auto pad = keypadContainer->frame();
    button->setFrame({pad.x(), pad.maxY() + 24, pad.width(), 40});
    button->addTarget([action = std::move(action)](views::Control&) { action(); },
                      views::ControlEvent::TouchUpInside);
    root->addSubview(button);
    return button;
}

// With digits = 2, indexes 0 and 1 show dots and the other four show rings. The view must be
// loaded, since both vectors are filled in loadView.
void PinCodeBaseViewController::setPinDigitProgress(int digits) {
    for (int i = 0; i < PinLength; ++i) {
        bool filled = i + 1 <= digits;
        pinRingDigits[static_cast<size_t>(i)]->setAlpha(filled ? 0 : 1);
        pinDotDigits[static_cast<size_t>(i)]->setAlpha(filled ? 1 : 0);
    }
}

// Swaps the keypad for the wait indicator or back again. `completion` may be null; it runs when
// the 0.3 second fade ends, whereas waitView_ is already cleared when the fade-in of the keypad
// begins. A caller that must block input until the keypad is back needs its own flag.
void PinCodeBaseViewController::showWaitAnimation(bool show, std::function<void()> completion) {
    loadViewIfNeeded();
    if (show) {
        waitView_ = MurvelWaitView::create(MurvelWaitView::NoGlow, MurvelWaitView::Modal);
        view()->addSubview(waitView_);
        waitView_->setSize({80, 80});
        waitView_->centerOnView(keypadContainer);
        pinPromptLabel->setText("Processing PIN...");
    } else if (waitView_) {
        waitView_->removeWaitView();
        waitView_.reset();
        // The answer is in: the prompt no longer says it is being processed.
        pinPromptLabel->setText("");
    }
    auto pad = keypadContainer;
    views::View::animate(
        0.3, [pad, show] { pad->setAlpha(show ? 0 : 1); },
        [completion = std::move(completion)](bool) {
            if (completion) completion();
        });
}

// Stores the callback for the length of the shake, so isShaking() is true only if `completion` is
// not empty.
void PinCodeBaseViewController::shakeDots(std::function<void()> completion) {
    completion_ = std::move(completion);
    auto shake = views::KeyframeAnimation::withKeyPath("transform.translation.x");
    // Sideways offsets in points; the last is 0, so the dots come to rest where they started.
    shake->values = {-7.5, 7.5, -4.5, 4.5, 0.0};
    shake->duration = 0.3;
    auto weak = base::weakSelf(this);
    shake->onStop = [this, weak](views::Animation&, bool) {
        if (!weak.lock()) return;
        // The member is emptied before the call, so the callback already finds isShaking() false
        // and may start a new entry or another shake.
        auto done = std::move(completion_);
        completion_ = nullptr;
        if (done) done();
    };
    dotContainer->layer()->addAnimation(shake, "shake");
}

}  // namespace murvel
