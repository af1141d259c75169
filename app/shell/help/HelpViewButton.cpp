/*
 * Turns three small numbers, a colour scheme and a symbol type for either side, into the look of a
 * button. The setters store a number and run applyAppearance, which recolours the button and asks
 * for a layout; layoutSubviews then has placeSymbol choose, size and turn the pictures. Touch
 * events drive a white overlay that is made when first needed. Buttons have to come from create,
 * which adds the symbol views and the touch handlers.
 */
#include "shell/help/HelpViewButton.h"

#include <numbers>
#include <string_view>

#include "gfx/Image.h"
#include "ui/Theme.h"
#include "views/ImageView.h"
#include "views/Label.h"

namespace murvel {

namespace {

// A symbol drawn in the button's title colour: the image is the mask of a coloured view.
std::shared_ptr<views::View> makeSymbolView() {
    // The mask starts without a picture and the view hidden; placeSymbol supplies the one and
    // undoes the other. Recolouring a symbol thus takes no more than a new background colour.
    auto symbol = views::View::create();
    symbol->setUserInteractionEnabled(false);
    auto mask = std::make_shared<views::ImageView>(std::shared_ptr<gfx::Image>());
    mask->setContentMode(views::ContentMode::ScaleAspectFit);
    symbol->setMaskView(mask);
    symbol->setHidden(true);
    return symbol;
}

}  // namespace

std::shared_ptr<HelpViewButton> HelpViewButton::create() {
    auto button = views::Button::createAs<HelpViewButton>();
    button->leftSymbol_ = makeSymbolView();
    button->rightSymbol_ = makeSymbolView();
    button->addSubview(button->leftSymbol_);
    button->addSubview(button->rightSymbol_);
    button->layer()->setCornerRadius(6);
    button->layer()->setBorderWidth(2);
    button->titleLabel()->setFont(Theme::button());
    // The button stores these handlers itself, so they hold it weakly to avoid a cycle.
    std::weak_ptr<HelpViewButton> weak = button;
    button->addTarget(
        [weak](views::Control&) {
            if (auto me = weak.lock()) me->fadeHighlight(0.1);
        },
        views::ControlEvent::TouchDown | views::ControlEvent::TouchDragEnter);
    // Lifting the finger, dragging out and a cancelled touch each have to be listed, or the
    // highlight would stay on after that event.
    button->addTarget(
        [weak](views::Control&) {
            if (auto me = weak.lock()) me->fadeHighlight(0);
        },
        views::ControlEvent::TouchUpInside | views::ControlEvent::TouchUpOutside |
            views::ControlEvent::TouchDragExit | views::ControlEvent::TouchCancel);
    // Comes after the symbols exist, so that the first colouring reaches them too.
    button->applyAppearance();
    return button;
}

void HelpViewButton::setColorScheme(int scheme) {
    colorScheme_ = scheme;
    applyAppearance();
}

void HelpViewButton::setLeftSymbolType(int type) {
    leftSymbolType_ = type;
    applyAppearance();
}

void HelpViewButton::setRightSymbolType(int type) {
    rightSymbolType_ = type;
    applyAppearance();
}

// Derives the look afresh from the stored numbers, so the setters may be called in any order. The
// scheme holds two choices: 2 and above picks the onboarding colour, an odd number picks the
// filled form. Scheme 3 is therefore filled in the onboarding colour with a white title, scheme 0
// a brand outline on white.
void HelpViewButton::applyAppearance() {
    const bool pink = colorScheme_ >= 2;
    const bool filled = colorScheme_ % 2 == 1;
    const gfx::Color tone = Theme::color(pink ? ColorRole::onboardingPrimary : ColorRole::brand);
    const gfx::Color title = filled ? gfx::Color::white() : tone;
    layer()->setBorderColor(tone);
    setBackgroundColor(filled ? tone : gfx::Color::white());
    setTitleColor(title, views::ControlState::Normal);
    for (auto* symbol : {leftSymbol_.get(), rightSymbol_.get()})
        if (symbol) symbol->setBackgroundColor(title);
    // The play symbol takes 20 points from the title's right (the content's inset keeps the title whole).
    contentEdgeInsets.right = rightSymbolType_ == 2 ? 20 : 0;
    // Symbol types take effect in layoutSubviews, so a changed type shows nothing new without this
    // request.
    setNeedsLayout();
}

const std::shared_ptr<views::View>& HelpViewButton::highlightView() {
    if (!highlight_) {
        highlight_ = views::View::create(bounds());
        highlight_->setBackgroundColor(gfx::Color::white());
        highlight_->setAlpha(0);
        highlight_->layer()->setCornerRadius(4);
        highlight_->setClipsToBounds(true);
        // The overlay covers the whole button and must let touches through to it.
        highlight_->setUserInteractionEnabled(false);
        addSubview(highlight_);
    }
    return highlight_;
}

void HelpViewButton::fadeHighlight(double alpha) {
    auto highlight = highlightView();
    highlight->setFrame(bounds());
    // The closure borrows `highlight` and `alpha` by reference, which relies on animate running it
    // before returning.
    views::View::animate(0.2, [&] { highlight->setAlpha(alpha); });
}

// Looks up picture, frame and turn for a side and type; a pair without an entry hides the symbol.
// The arrow's picture points down, so a turn of -90 degrees makes it point right. For a left arrow
// of type 1 in a button 52 high, the frame is {15, 19, 10, 16}, the unturned shape 16 by 10 and
// the centre {20, 27}.
void HelpViewButton::placeSymbol(const std::shared_ptr<views::View>& symbol, bool left, int type) {
    if (!symbol) return;
    const double w = bounds().width(), h = bounds().height();
    const char* image = nullptr;
    gfx::Rect frame;
    double turn = 0;
    if (left && type == 1) {
        image = "Path 299", frame = {15, (h - 14) / 2, 10, 16}, turn = -90;
    } else if (left && type == 2) {
        image = "Path 299", frame = {15, (h - 14) / 2 + 4, 16, 10};
    } else if (!left && type == 1) {
        image = "Path 299", frame = {w - 24, (h - 14) / 2, 10, 16}, turn = -90;
    } else if (!left && type == 2) {
        image = "Group 408", frame = {w - 34, (h - 22) / 2, 22, 22};
    } else if (!left && type == 3) {
        image = "Group 398", frame = {w - 35, (h - 24) / 2, 24, 24};
    }
    symbol->setHidden(image == nullptr);
    if (!image) return;
    // A turned symbol keeps the frame's centre; its own bounds are the unturned shape.
    gfx::Size shape = turn != 0 ? gfx::Size{frame.height(), frame.width()} : frame.size;
    symbol->setTransform(gfx::AffineTransform::identity());
    symbol->setBounds({0, 0, shape.width, shape.height});
    symbol->setCenter(frame.center());
    // The rotation replaces the former transform instead of adding to it, so repeated layouts do
    // not turn the symbol further.
    symbol->setTransform(gfx::AffineTransform::makeRotation(turn * std::numbers::pi / 180));
    if (auto mask = std::dynamic_pointer_cast<views::ImageView>(symbol->maskView())) {
        mask->setImage(gfx::Image::imageNamed(image));
        // The arrow's picture has a wide margin round its strokes: drawn at its own 24 points about the
        // symbol's centre, the strokes fill the small frame.
        const double side = std::string_view(image) == "Path 299" ? 24 : 0;
        // For the turned arrow with its shape of 16 by 10 this gives {-4, -7, 24, 24}; other
        // pictures fill their shape.
        mask->setFrame(side > 0 ? gfx::Rect{(shape.width - side) / 2, (shape.height - side) / 2, side, side}
                                : gfx::Rect{0, 0, shape.width, shape.height});
    }
}

void HelpViewButton::layoutSubviews() {
    views::Button::layoutSubviews();
    placeSymbol(leftSymbol_, true, leftSymbolType_);
    placeSymbol(rightSymbol_, false, rightSymbolType_);
    if (highlight_) {
        highlight_->setFrame(bounds());
        // Symbols and title stay beneath the highlight, so it tints them as well.
        bringSubviewToFront(highlight_.get());
    }
}

}  // namespace murvel
