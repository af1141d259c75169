/*
 * Draws the round buttons of the action wheel and runs their press, busy and count states. A
 * category disc is built unlit, starts its busy dot and its count request half a second after
 * creation, and fades in a lit picture once a count above zero arrives. Until then its press
 * feedback stays off. An action disc is handed its picture and is only enabled or dimmed. Both
 * kinds wire touches through the base class, and the press overlay and busy dot are found again by
 * tag, not through a field.
 */
#include "ViewControllers/wheel/WheelDiscButtons.h"

#include <cmath>
#include <limits>

#include "ViewControllers/wheel/WheelDialogStyle.h"
#include "base/DispatchQueue.h"
#include "base/SharedSelf.h"
#include "gfx/Context.h"
#include "gfx/Image.h"
#include "model/BackendCommands.h"
#include "model/DentBlockEnumerator.h"
#include "model/HTMLColor.h"
#include "ui/ImageAspectFill.h"
#include "views/BasicAnimation.h"
#include "views/ImageView.h"
#include "views/Label.h"
#include "views/TimingFunction.h"

namespace murvel {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kLabelHeight = 12;

// Text that does not parse as a colour becomes gray, so a disc is still drawn.
gfx::Color colorOf(const std::string& html) {
    return HTMLColor::colorWithHTMLColor(html).value_or(gfx::Color::gray());
}

// The paint function runs before this returns, which is why the painters below may capture their
// locals by reference.
std::shared_ptr<gfx::Image> drawDisc(gfx::Size size, const std::function<void(gfx::Context&)>& paint) {
    gfx::BitmapContext context(size, 3, false);
    paint(context);
    return context.makeImage();
}

void scaleTo(views::View& view, double factor) {
    view.setTransform(gfx::AffineTransform::makeScale(factor, factor));
}

}  // namespace

// ---- Base ----

void BaseWheelActionButton::animate(bool on) {
    // The flag, not the view tree, decides. Without this check a second start would add a second
    // dot, and one stop removes just one. setIsAnimating changes the flag alone, so a later
    // animate with the same value returns here.
    if (on == isAnimating_) return;
    isAnimating_ = on;
    if (!on) {
        if (auto dot = viewWithTag(BusyDotTag)) dot->removeFromSuperview();
        return;
    }
    // The small diameter must stay 4, because createAnimationDotWithSize compares against that
    // value to choose the dot's height.
    auto image = createAnimationDotWithSize(frame().size, largeAnimationDot_ ? 10 : 4);
    auto spinner = std::make_shared<views::ImageView>(image);
    gfx::Size size = image ? image->size() : gfx::Size{};
    // The image is larger than the button by the dot's diameter, so the frame starts outside it:
    // an 80 point wide button with the small dot gives an 84 point image at x = 40 - 42 = -2.
    spinner->setFrame({bounds().width() / 2 - size.width / 2, bounds().height() / 2 - size.height / 2,
                       size.width, size.height});
    spinner->setAlpha(1);
    spinner->setTag(BusyDotTag);
    // The spinner covers the whole button and must not take the touches meant for it.
    spinner->setUserInteractionEnabled(false);
    addSubview(spinner);
    auto spin = views::BasicAnimation::withKeyPath("transform.rotation.z");
    // From pi to 3 pi is exactly one turn, so each repeat joins the last without a jump, and
    // linear timing keeps the speed even across the joint. Starting half a turn on brings the dot,
    // drawn near the bottom, to the top.
    spin->fromValue = kPi;
    spin->toValue = 3 * kPi;
    spin->duration = 1;
    spin->repeatCount = std::numeric_limits<double>::infinity();
    spin->timingFunction = views::TimingFunction::linear();
    spinner->layer()->addAnimation(spin, "busy");
}

std::shared_ptr<gfx::Image> BaseWheelActionButton::createAnimationDotWithSize(gfx::Size size,
                                                                              double dotDiameter) {
    double w = std::floor(size.width), h = std::floor(size.height), d = dotDiameter;
    gfx::Size canvas{w + d, h + d};
    return drawDisc(canvas, [&](gfx::Context& c) {
        // For an 80 x 80 button and the small dot the canvas is 84, cx is 42 + 4 = 46 and cy is 42
        // + 38 = 80, so the dot spans 78 to 82 down the image. With diameter 10 the canvas is 90
        // and cy is 45 + 40 = 85, so the dot just touches the lower edge.
        double cx = canvas.width / 2 + d;
        double cy = canvas.height / 2 + (d == 4 ? h / 2 - 2 : h / 2);
        c.setFillColor(gfx::Color::white().withAlpha(0.8));
        c.fillEllipse(gfx::Rect(cx - d / 2, cy - d / 2, d, d));
    });
}

// The handlers receive the button as an argument and do not capture it, so the target list the
// button keeps holds no reference back to it. A subclass casts the argument down to its own type,
// which holds because it attaches the handlers to itself.
void BaseWheelActionButton::attachPressActions(std::function<void(BaseWheelActionButton&)> press,
                                               std::function<void(BaseWheelActionButton&)> release) {
    // The control calls its targets with itself as the sender.
    addTarget([press](views::Control& sender) { press(static_cast<BaseWheelActionButton&>(sender)); },
              views::ControlEvent::TouchDown | views::ControlEvent::TouchDragEnter);
    // Dragging out counts as a release and dragging back in as a new press, so one touch can run
    // the pair several times. A press handler must therefore cope with the overlay an earlier
    // press left.
    addTarget([release](views::Control& sender) { release(static_cast<BaseWheelActionButton&>(sender)); },
              views::ControlEvent::TouchUpInside | views::ControlEvent::TouchUpOutside |
                  views::ControlEvent::TouchDragExit | views::ControlEvent::TouchCancel);
}

std::shared_ptr<gfx::Image> BaseWheelActionButton::createOverlayDisc(gfx::Size size) {
    double w = std::floor(size.width), h = std::floor(size.height);
    return drawDisc({w, h}, [w, h](gfx::Context& c) {
        c.setStrokeColor(gfx::Color::white());
        c.setLineWidth(4);
        // A stroke lies half on each side of its path, so an inset of 2 keeps a 4 point line
        // inside the image: at width 80 the path runs from 2 to 78 and the ink from 0 to 80.
        c.strokeEllipse(gfx::Rect(2, 2, w - 4, h - 4));
    });
}

namespace {

// The named icon, 27 x 27, centred across and with its centre 0.3 of the height from the top.
void drawDiscIcon(gfx::Context& c, const std::string& icon, double w, double h) {
    // An icon that cannot be found leaves the disc without one; the rest is still drawn.
    if (auto image = gfx::Image::imageNamed(icon))
        c.drawImage(*image, gfx::Rect(w / 2 - 13.5, 0.3 * h - 13.5, 27, 27));
}

}  // namespace

std::shared_ptr<gfx::Image> BaseWheelActionButton::createDisabledDiscWithColor(const gfx::Color& color,
                                                                               const std::string& icon,
                                                                               gfx::Size size) {
    double w = std::floor(size.width), h = std::floor(size.height);
    return drawDisc({w, h}, [&](gfx::Context& c) {
        // A ring of the colour 4 points wide; the inside dark and translucent.
        c.setFillColor(gfx::Color::black().withAlpha(0.2));
        // The inset of 4 ends the dark fill where the ring's inner edge begins, so the translucent
        // black does not mix with the colour.
        c.fillEllipse(gfx::Rect(4, 4, w - 8, h - 8));
        c.setStrokeColor(color);
        c.setLineWidth(4);
        c.strokeEllipse(gfx::Rect(2, 2, w - 4, h - 4));
        drawDiscIcon(c, icon, w, h);
    });
}

std::shared_ptr<gfx::Image> BaseWheelActionButton::createPhotoDiscWithColor(
    const gfx::Color& color, const std::string& icon, const std::shared_ptr<gfx::Image>& photo,
    gfx::Size size) {
    double w = std::floor(size.width), h = std::floor(size.height);
    return drawDisc({w, h}, [&](gfx::Context& c) {
        // applyAnswer passes no photo, so the category discs take this branch when they light up.
        if (!photo) {
            // The icons here are glyphs, not whole disc pictures: the lit disc is the colour with its glyph
            // in the middle.
            c.setFillColor(color);
            c.fillEllipse(gfx::Rect(0, 0, w, h));
            if (auto image = gfx::Image::imageNamed(icon))
                c.drawImage(*image, gfx::Rect(w / 2 - 17, h / 2 - 17, 34, 34));
            return;
        }
        // The colour fills the whole disc first; the photo then covers all but the outer 4 points,
        // and what remains is the ring.
        c.setFillColor(color);
        c.fillEllipse(gfx::Rect(0, 0, w, h));
        // The clip holds only between save and restore, so the icon afterwards is drawn without
        // it.
        c.save();
        c.beginPath();
        c.addEllipse(gfx::Rect(4, 4, w - 8, h - 8));
        c.clip();
        drawImageAspectFillInContext(c, *photo, 4, 4, w - 8, h - 8, 0);
        c.restore();
        drawDiscIcon(c, icon, w, h);
    });
}

// ---- Category disc ----

CategoryWheelButton::CategoryWheelButton(const gfx::Rect& frame, std::string filterId,
                                         const DentFilterPtr& filter, std::string color, std::string icon)
    : BaseWheelActionButton(frame),
      filterId_(std::move(filterId)),
      color_(std::move(color)),
      icon_(std::move(icon)) {
    // Reads the member, because the parameter has already been moved from. With an outer filter
    // the disc counts the category within that filter, otherwise the category alone.
    auto category = DentFilter::withCategories({filterId_});
    dentFilter_ = filter ? category->dentFilterByAddingOperation(filter) : category;
}

std::shared_ptr<CategoryWheelButton> CategoryWheelButton::create(const gfx::Rect& frame, std::string filterId,
                                                                 const DentFilterPtr& filter,
                                                                 std::string color, std::string icon) {
    // The disc must be owned by a shared pointer before the count starts, since the delayed block
    // and the request handler both refer back to it through one.
    auto button = std::make_shared<CategoryWheelButton>(frame, std::move(filterId), filter, std::move(color),
                                                        std::move(icon));
    button->build();
    std::weak_ptr<CategoryWheelButton> weak = button;
    // Held weakly, so a disc dropped within the half second is neither kept alive nor queried. The
    // dot starts before the request because the answer's handler is what stops it.
    base::DispatchQueue::main()->asyncAfter(0.5, [weak] {
        if (auto self = weak.lock()) {
            self->animate(true);
            self->queryDentCount();
        }
    });
    return button;
}

CategoryWheelButton::~CategoryWheelButton() {
    // The request may still answer: its handlers hold this disc only weakly.
    countRequest_.reset();
}

// The picture is a square as wide as the button, even when the button is taller to make room for
// the count.
gfx::Size CategoryWheelButton::discSize() const {
    return {bounds().width(), bounds().width()};
}

void CategoryWheelButton::build() {
    double w = bounds().width();
    discView =
        std::make_shared<views::ImageView>(createDisabledDiscWithColor(colorOf(color_), icon_, discSize()));
    // Centred down the button: at 80 x 100 the disc starts at y = 10. The label below then runs
    // from 84 to 104, which keeps its middle at 94, the middle of the bottom 12 points.
    discView->setFrame({0, (bounds().height() - w) / 2, w, w});
    discView->setUserInteractionEnabled(false);
    addSubview(discView);
    // The count sits in the bottom 12 points; the label is a little taller so that the digits are not cut.
    countLabel = wheel::label({0, bounds().height() - kLabelHeight - 4, w, kLabelHeight + 8}, "", 15);
    countLabel->setBackgroundColor(gfx::Color::clear());
    countLabel->setUserInteractionEnabled(false);
    addSubview(countLabel);
    attachPressActions([](BaseWheelActionButton& b) { static_cast<CategoryWheelButton&>(b).press(); },
                       [](BaseWheelActionButton& b) { static_cast<CategoryWheelButton&>(b).release(); });
}

// An empty block is accepted: it is skipped when the count is known, and otherwise clears the
// waiting one. While queryDentCount is counting again, a new block waits for the new answer.
void CategoryWheelButton::dentsInFilter(CountBlock block) {
    if (countSet_) {
        if (block) block(countResult_);
        return;
    }
    completionBlock_ = std::move(block);
}

void CategoryWheelButton::queryDentCount() {
    countLabel->setText("");
    auto release = [this](std::int64_t count) {
        countSet_ = true;
        // The block is taken out of the field before it runs, so it is called once. A moved-from
        // std::function has no guaranteed state, hence the explicit null.
        if (auto block = std::move(completionBlock_)) {
            completionBlock_ = nullptr;
            block(count);
        }
    };
    if (!dentFilter_) {
        release(0);
        return;
    }
    countSet_ = false;
    // No request comes back when the filter cannot be written as a path; that is handled like a
    // failed one, so a waiting block still gets its call.
    auto retriever = BackendCommands::queryCount(dentFilter_);
    if (!retriever) {
        applyAnswer(std::nullopt);
        return;
    }
    countRequest_.request = retriever;
    // A failure is reported by the request layer; the button shows no count.
    countRequest_.observation =
        deliverOnMain(retriever, base::strongSelf(this), &CategoryWheelButton::countRequest_,
                      [](CategoryWheelButton& self, const std::shared_ptr<StringVelloRetriever>& r) {
                          self.countRequest_.reset();
                          self.animate(false);
                          self.applyAnswer(r->response());
                      });
    // Sent last, so that the handler is already in place when the answer comes.
    retriever->fetch();
}

// No answer means failure: the count becomes 0 and the label stays blank. An answer that yields no
// number, or a negative one such as -2, also becomes 0 but is shown as "0". The result is stored
// before the waiting block runs, so the block can read it from the disc.
void CategoryWheelButton::applyAnswer(std::optional<std::string> answer) {
    auto count = answer ? DentBlockEnumerator::countFromAnswer(answer) : std::nullopt;
    countResult_ = answer ? std::max<std::int64_t>(count.value_or(0), 0) : 0;
    countSet_ = true;
    if (auto block = std::move(completionBlock_)) {
        completionBlock_ = nullptr;
        block(countResult_);
    }
    if (!answer) {
        countLabel->setText("");
        return;
    }
    // The animation blocks hold the label itself and not the disc, so they may finish after the
    // disc is gone. The text changes while the label is invisible, between the fade out and the
    // fade in.
    auto label = countLabel;
    auto text = std::to_string(countResult_);
    views::View::animate(
        0.3, [label] { label->setAlpha(0); },
        [label, text](bool) {
            label->setText(text);
            views::View::animate(0.3, [label] { label->setAlpha(1); });
        });
    if (countResult_ < 1) return;
    auto lit = std::make_shared<views::ImageView>(
        createPhotoDiscWithColor(colorOf(color_), icon_, nullptr, discSize()));
    lit->setFrame(discView->frame());
    lit->setAlpha(0);
    lit->setUserInteractionEnabled(false);
    // Directly above the old picture and so still below the count label. The unlit disc stays
    // underneath until the fade ends, otherwise the background would show through.
    insertSubviewAbove(lit, discView.get());
    auto weak = base::weakSelf(this);
    views::View::animate(
        0.7, [lit] { lit->setAlpha(1); },
        [weak, lit](bool) {
            auto self = weak.lock();
            if (!self) return;
            self->discView->removeFromSuperview();
            // Until this point discView is still the unlit picture. A press during the fade reads
            // its frame, which is the same as the lit one's.
            self->discView = lit;
        });
}

void CategoryWheelButton::press() {
    // The count starts at -1, so a disc that has no answer yet, failed or counted nothing gives no
    // feedback.
    if (countResult_ <= 0) return;
    auto overlay = std::dynamic_pointer_cast<views::ImageView>(viewWithTag(OverlayTag));
    if (!overlay) {
        overlay = std::make_shared<views::ImageView>(createOverlayDisc(discSize()));
        overlay->setTag(OverlayTag);
        overlay->setUserInteractionEnabled(false);
    }
    overlay->setFrame(discView->frame());
    // A reused overlay may still be partly visible from the last release; the fade starts from
    // clear each time.
    overlay->setAlpha(0);
    addSubview(overlay);
    views::View::animate(0.1, [this, overlay] {
        scaleTo(*this, 1.07);
        overlay->setAlpha(0.3);
    });
}

void CategoryWheelButton::release() {
    if (countResult_ <= 0) return;
    auto overlay = viewWithTag(OverlayTag);
    // The overlay stays in the view tree at alpha 0, where the next press finds it by tag.
    views::View::animate(0.1, [this, overlay] {
        scaleTo(*this, 1);
        if (overlay) overlay->setAlpha(0);
    });
}

// ---- Action disc ----

ActionWheelButton::ActionWheelButton(const gfx::Rect& frame, std::shared_ptr<gfx::Image> image, bool enabled)
    : BaseWheelActionButton(frame), enabledButton_(enabled) {
    setLargeAnimationDot(true);
    discView = std::make_shared<views::ImageView>(std::move(image));
    discView->setFrame(bounds());
    discView->setUserInteractionEnabled(false);
    addSubview(discView);
}

std::shared_ptr<ActionWheelButton> ActionWheelButton::create(const gfx::Rect& frame,
                                                             std::shared_ptr<gfx::Image> image,
                                                             bool enabled) {
    // The constructor only stores the enabled flag; enableButton is what applies it to touches and
    // alpha.
    auto button = std::make_shared<ActionWheelButton>(frame, std::move(image), enabled);
    button->attachActions();
    button->enableButton(enabled);
    return button;
}

// Does the wiring for a button that was not made through create. It makes no picture view, and
// enableButton needs discView to be set.
void ActionWheelButton::awakeFromNib() {
    attachActions();
    setLargeAnimationDot(true);
}

void ActionWheelButton::attachActions() {
    attachPressActions([](BaseWheelActionButton& b) { static_cast<ActionWheelButton&>(b).press(); },
                       [](BaseWheelActionButton& b) { static_cast<ActionWheelButton&>(b).release(); });
}

void ActionWheelButton::enableButton(bool enabled) {
    enabledButton_ = enabled;
    // A disabled disc takes no touches, so press and release do not run for it. The busy dot does
    // not depend on this.
    setUserInteractionEnabled(enabled);
    discView->setAlpha(enabled ? 1 : 0.3);
}

void ActionWheelButton::press() {
    auto overlay = viewWithTag(OverlayTag);
    if (!overlay) {
        overlay = views::View::create(bounds());
        overlay->setTag(OverlayTag);
        overlay->setBackgroundColor(gfx::Color::white());
        // Half the width as radius turns the square view into a circle, for example 30 at 60
        // points wide.
        overlay->layer()->setCornerRadius(bounds().width() / 2);
        overlay->setClipsToBounds(true);
        overlay->setUserInteractionEnabled(false);
        overlay->setAlpha(0);
        addSubview(overlay);
    }
    // The overlay's alpha is not reset here, so a quick second press carries on from the present
    // value.
    views::View::animate(0.2, [this, overlay] {
        scaleTo(*this, 1.07);
        overlay->setAlpha(0.2);
    });
}

void ActionWheelButton::release() {
    auto overlay = viewWithTag(OverlayTag);
    views::View::animate(0.2, [this, overlay] {
        scaleTo(*this, 1);
        if (overlay) overlay->setAlpha(0);
    });
}

}  // namespace murvel
