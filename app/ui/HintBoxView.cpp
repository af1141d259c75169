/*
 * Lays out and runs a message box over a host view. The setters only store configuration;
 * showInView does the work in one pass: backdrop, text measurement, box size, placement, pointers,
 * buttons and reveal. Each step uses numbers from the one before, so their order matters. Buttons,
 * the close button and cancelling touches all end in finish, which starts the removal and calls
 * the handler once.
 */
#include "ui/HintBoxView.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "base/SharedSelf.h"
#include "model/HTMLColor.h"
#include "ui/KMMarkdownParser.h"
#include "ui/Theme.h"
#include "ui/UIImageEffects.h"
#include "views/Button.h"
#include "views/Label.h"

namespace murvel {

namespace {

constexpr double PointerWidth = 39;
constexpr double PointerHeight = 14;
constexpr double PointerInset = 35;  // a pointer's centre stays this far from the box's sides
// 14 / 2 - 0.5 = 6.5: the pointer's centre lies 6.5 outside the edge, so the pointer overlaps the
// box by half a point and leaves no seam.
constexpr double PointerCenterOffset = PointerHeight / 2 - 0.5;
constexpr double RectGap = 9;  // between the pointed-at rectangle and the box
constexpr double EdgeGap = 2;  // between the box and the host's sides

}  // namespace

std::shared_ptr<HintBoxView> HintBoxView::hintBoxView(std::string message,
                                                      std::vector<std::string> buttonLabels) {
    auto box = std::make_shared<HintBoxView>();
    box->message_ = std::move(message);
    // With two or more buttons a choice is expected, so a stray touch does not cancel by default.
    // The flag is set from the labels given here; setButtonLabels does not update it.
    box->cancelAnywhereOk_ = buttonLabels.size() < 2;
    box->buttonLabels_ = std::move(buttonLabels);
    box->boxColor_ = Theme::brand();
    return box;
}

void HintBoxView::pointAtRect(const gfx::Rect& rect) {
    pointAtRect_ = rect;
    showAutoPointer_ = true;
    autoPosition_ = true;
}

// Leaves autoPosition_ alone: called after pointAtRect, it keeps the box beside the rectangle and
// replaces only the automatic pointer.
void HintBoxView::topPointer(double top, double bottom) {
    topPointerPosition_ = top;
    bottomPointerPosition_ = bottom;
    showAutoPointer_ = false;
}

void HintBoxView::centerAt(double y, double top, double bottom) {
    centerAtY_ = y;
    autoPosition_ = false;
    topPointer(top, bottom);
}

void HintBoxView::backgroundBlurRadius(double radius, double saturationDelta,
                                       std::optional<gfx::Color> tintColor) {
    backgroundBlurRadius_ = radius;
    backgroundSaturationDelta_ = saturationDelta;
    myTintColor_ = tintColor;
}

void HintBoxView::setSpacingLeft(double left, double right) {
    spacingLeft_ = left;
    spacingRight_ = right;
}

void HintBoxView::useImage(const std::shared_ptr<gfx::Image>& image, double width) {
    // A width of zero would divide by zero below. Otherwise the height follows the proportions: a
    // 100 x 50 image at width 40 becomes 20 high.
    if (!image || image->size().width <= 0) return;
    gfx::Size size = image->size();
    leftImage_ = std::make_shared<views::ImageView>(image);
    leftImage_->setFrame({24, 28, width, width * size.height / size.width});
}

void HintBoxView::allowUserInteractionOnAnimation(bool allow) {
    animationOptions_ = allow ? views::AnimationOption::AllowUserInteraction : views::AnimationOption::None;
}

gfx::AttributedString HintBoxView::formatText(const std::string& text) const {
    KMMarkdownParser parser;
    parser.setFontName(Theme::fontName(Theme::Regular));
    parser.setFontSize(18 * fontScale_);
    return parser.attributedStringFromString(text);
}

std::shared_ptr<views::View> HintBoxView::pointerView(const gfx::Color& color) {
    auto pointer = views::View::create({0, 0, PointerWidth, PointerHeight});
    pointer->setBackgroundColor(color);
    auto mask = std::make_shared<views::ImageView>(gfx::Image::imageNamed("boxpil"));
    mask->setFrame(pointer->bounds());
    pointer->setMaskView(mask);
    return pointer;
}

std::shared_ptr<views::View> HintBoxView::makePointerView(bool bottom, gfx::Size frameSize, double position,
                                                          const gfx::Color& color) {
    auto pointer = pointerView(color);
    // Position 0 gives 35 and 1 gives width - 35; in a box 290 wide, 0.5 gives 35 + 0.5 x 220 =
    // 145, the middle.
    double x = PointerInset + position * (frameSize.width - 2 * PointerInset);
    if (bottom) {
        pointer->setCenter({x, frameSize.height + PointerCenterOffset});
    } else {
        pointer->setCenter({x, -PointerCenterOffset});
        pointer->setTransform(gfx::AffineTransform::makeRotation(std::numbers::pi));
    }
    return pointer;
}

// Works on stored state: spacingLeft_ and the picture's frame are adjusted in place, so the layout
// assumes one call per box.
void HintBoxView::showInView(const std::shared_ptr<views::View>& view, ButtonHandler onButton) {
    if (!view) return;
    onButton_ = std::move(onButton);
    const double Wv = view->frame().width(), Hv = view->frame().height();

    // The host behind the box: blurred, tinted or shown as it is.
    if (backgroundBlurRadius_ > 0) {
        // The snapshot is taken before this view joins the host, so the box itself is not in the
        // picture.
        setImage(UIImageEffects::imageByApplyingBlurToImage(UIImageEffects::takeSnapshotOfView(*view),
                                                            backgroundBlurRadius_, myTintColor_,
                                                            backgroundSaturationDelta_, nullptr));
    } else if (myTintColor_) {
        setBackgroundColor(*myTintColor_);
    }

    const bool hasLabels = !buttonLabels_.empty();
    const double closeH = closeButtonVisible_ ? 20 : 0;
    // Content moves down by ceil(20 x 0.7) = 14 when there is a close button, and by 0 otherwise.
    const double top = std::ceil(closeH * 0.7);
    const double rowH = hasLabels ? 55 : 0;
    // The least height of the text block: the picture's height, plus 10 when there is a button
    // row.
    double minH = hasLabels ? 10 : 0;
    if (leftImage_) minH += leftImage_->frame().height();
    const double imageOffset = leftImage_ ? leftImage_->frame().width() + 10 : 0;
    const double boxW0 = std::ceil(Wv * (1 - spacingLeft_ - spacingRight_));

    setFrame(view->bounds());
    setUserInteractionEnabled(true);
    if (leftImage_) {
        gfx::Rect f = leftImage_->frame();
        leftImage_->setFrame({f.x(), 28 + top, f.width(), f.height()});
    }

    // The message, and the box narrowed to it.
    auto label = std::make_shared<views::Label>();
    gfx::AttributedString text = formatText(message_);
    text.addAttributes({.foregroundColor = gfx::Color::white()});
    label->setAttributedText(text);
    label->setTextColor(gfx::Color::white());
    label->setNumberOfLines(0);
    label->setTextAlignment(textAlignment_);
    const double textW = boxW0 - 48 - imageOffset;
    gfx::Size fit = label->sizeThatFits({textW, 10});
    label->setFrame({24 + imageOffset, 24 + top, fit.width, fit.height});
    double textBlock = fit.height;
    // Text shorter than the block is centred in it: beside a picture 60 high and without buttons,
    // text 22 high moves down by 19.
    if (fit.height <= minH) {
        gfx::Rect f = label->frame();
        label->setFrame({f.x(), f.y() + std::ceil((minH - fit.height) / 2), f.width(), f.height()});
        textBlock = minH;
    }
    const double spare = textW - fit.width;
    const double boxW = boxW0 - spare;
    // Half of the unused width goes to the left margin, so the narrowed box keeps its centre. In a
    // host 320 wide with margins of 0.1, boxW0 is 256 and textW 208; text 150 wide leaves 58
    // spare, giving a box 198 wide, shifted right by 29.
    spacingLeft_ += spare / Wv / 2;
    const double boxH = rowH + closeH + textBlock + 52;

    box_ = views::View::create({std::ceil(spacingLeft_ * Wv), (Hv - boxH) / 2, boxW, boxH});
    box_->setBackgroundColor(boxColor_);
    box_->layer()->setCornerRadius(10);
    box_->layer()->setShadowOpacity(0.4);
    box_->layer()->setShadowOffset({0, 0});
    box_->layer()->setShadowRadius(8);
    // Changes the height only. Automatic placement comes later and wins if both are set.
    if (centerAtY_ != NoFixedCenter) box_->setCenter({box_->center().x, centerAtY_});

    if (topPointerPosition_ != NoPointer)
        box_->addSubview(makePointerView(false, box_->bounds().size, topPointerPosition_, boxColor_));
    if (bottomPointerPosition_ != NoPointer)
        box_->addSubview(makePointerView(true, box_->bounds().size, bottomPointerPosition_, boxColor_));

    // Above or below the pointed-at rectangle: whichever keeps the box nearer the host's middle (below on
    // a tie).
    const gfx::Rect& R = pointAtRect_;
    // These are centre heights, not top edges. In a host 480 high with a rectangle from 100 to 140
    // and a box 151 high, above gives 15.5 and below 224.5; the middle is 240, so the box goes
    // below.
    const double aboveY = R.minY() - boxH / 2 - RectGap;
    const double belowY = R.maxY() + boxH / 2 + RectGap;
    const bool above = std::abs(aboveY - Hv / 2) < std::abs(belowY - Hv / 2);
    if (autoPosition_) {
        // Keeps the box 2 points inside the host's sides: a box 198 wide in a host 320 wide has
        // its centre between 101 and 219. If the box is too wide for both limits, the left one
        // wins.
        double x = std::max(std::min(R.midX(), Wv - boxW / 2 - EdgeGap), boxW / 2 + EdgeGap);
        box_->setCenter({x, above ? aboveY : belowY});
    }
    if (showAutoPointer_) {
        auto pointer = pointerView(boxColor_);
        // Converted to box coordinates, so it has to follow the final placement. With the box's
        // left edge at 120, a rectangle centred at 300 gives 180, limited to 198 - 35 = 163 to
        // stay clear of the rounded corner.
        double x = std::max(std::min(R.midX() - box_->frame().x(), boxW - PointerInset), PointerInset);
        if (above) {
            pointer->setCenter({x, boxH + PointerCenterOffset});
        } else {
            pointer->setCenter({x, -PointerCenterOffset});
            pointer->setTransform(gfx::AffineTransform::makeRotation(std::numbers::pi));
        }
        box_->addSubview(pointer);
    }

    if (leftImage_) box_->addSubview(leftImage_);
    box_->addSubview(label);

    auto weakSelf = base::weakSelf(this);
    // Two buttons in a box 198 wide get columns of (198 - 38) / 2 = 80. They start at 24 and 104,
    // each 70 wide, which leaves 24 at the right as well.
    const double columnW = hasLabels ? (boxW - 38) / static_cast<double>(buttonLabels_.size()) : 0;
    for (std::size_t i = 0; i < buttonLabels_.size(); ++i) {
        if (buttonLabels_[i].empty()) continue;  // leaves its column empty
        auto button = views::Button::create(views::ButtonType::Custom);
        button->setTitle(buttonLabels_[i], views::ControlState::Normal);
        button->setTitleColor(gfx::Color::white(), views::ControlState::Normal);
        button->setTitleColor(gfx::Color::gray(), views::ControlState::Highlighted);
        button->setBackgroundColor(gfx::Color::white().withAlpha(0.2));
        button->setFrame({24 + static_cast<double>(i) * columnW, boxH - rowH - 8, columnW - 10, rowH - 20});
        // The tag carries the label's index, which buttonPressed recovers by subtraction. Skipped
        // empty labels still count: the third of three labels reports 2 even if the second is
        // empty.
        button->setTag(FirstButtonTag + static_cast<int>(i));
        button->addTarget(
            [weakSelf](views::Control& sender) {
                if (auto self = weakSelf.lock()) self->buttonPressed(sender);
            },
            views::ControlEvent::TouchUpInside);
        box_->addSubview(button);
    }
    if (closeButtonVisible_) {
        auto close = views::Button::create(views::ButtonType::Custom);
        close->setFrame({boxW - 40, 10, 30, 30});
        close->setBackgroundColor(gfx::Color::clear());
        close->setImage(gfx::Image::imageNamed("MapViewCloseIcon"), views::ControlState::Normal);
        close->setTag(CloseButtonTag);
        close->addTarget(
            [weakSelf](views::Control&) {
                if (auto self = weakSelf.lock()) self->closeButtonPressed();
            },
            views::ControlEvent::TouchUpInside);
        box_->addSubview(close);
    }

    addSubview(box_);
    // shared_from_this needs the view to be owned by a shared_ptr already, as one made by
    // hintBoxView is.
    view->addSubview(shared_from_this());

    auto box = box_;
    if (revealMethod_ == RevealPop) {
        // The start state is set outside the animation block; only the values set inside it are
        // animated.
        setAlpha(0.5);
        box->setTransform(gfx::AffineTransform::makeScale(0.7, 0.7));
        views::View::animateWithSpring(0.6, 0, 0.45, 0.8, animationOptions_, [this, box] {
            setAlpha(1);
            box->setTransform(gfx::AffineTransform());
        });
    } else if (revealMethod_ == RevealFade) {
        setAlpha(0);
        views::View::animate(0.8, 0, animationOptions_, [this] { setAlpha(1); });
    }
}

void HintBoxView::removeFromViewAnimated(bool animated, std::function<void()> completion) {
    if (!animated) {
        removeFromSuperview();
        if (completion) completion();
        return;
    }
    // Weakly: the fade is an animation of this view's own layer, which holds the completion.
    auto weakSelf = base::weakSelf(this);
    views::View::animate(
        0.3, [this] { setAlpha(0); },
        [weakSelf, completion = std::move(completion)](bool) {
            if (auto self = weakSelf.lock()) self->removeFromSuperview();
            // Runs even if the view is already gone, so a caller waiting for the completion is
            // still told.
            if (completion) completion();
        });
}

void HintBoxView::finish(int index) {
    if (reported_) return;  // one report per box, however many taps arrive while it fades
    reported_ = true;
    removeFromViewAnimated(true);
    // Called as soon as the fade has started, not when it ends, so the box may still be on screen
    // while the handler runs.
    if (onButton_) onButton_(index);
}

void HintBoxView::buttonPressed(views::Control& sender) {
    finish(sender.tag() - FirstButtonTag);
}

void HintBoxView::closeButtonPressed() {
    finish(-1);
}

void HintBoxView::touchesEnded(const views::TouchSet& /*touches*/, const views::Event& /*event*/) {
    if (cancelAnywhereOk_) finish(-1);
}

}  // namespace murvel
