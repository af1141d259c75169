/*
 * Places the views of a sliding container: a front view that moves sideways and, beneath it, a
 * rear and a right view that are uncovered as it goes. Settings and the current position stay in
 * the controller, held weakly and read afresh on each pass. A position becomes an x offset, and
 * that offset places the side views. A layout pass takes the offset from the controller's
 * position, a drag from the finger, so layout has to be disabled while a drag runs. The front's
 * shadow is two gradient strips in its own layer, which therefore travel with it.
 */
#include "shell/KpRevealView.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <cairo.h>

#include "shell/KpRevealViewController.h"
#include "shell/MenuButtons.h"
#include "views/Layer.h"

namespace murvel {

namespace {

// The share of a Gaussian blur of standard deviation 1 that lies below `z`.
double blurredStep(double z) {
    // z = 0 gives 0.5, z = 3 about 0.9987 and z = -3 about 0.0013, so three deviations to each
    // side cover almost the whole fade.
    return 0.5 * std::erfc(-z / std::sqrt(2.0));
}

// One side band of a rectangle's blurred shadow, drawn from the blur's profile: across the edge it fades as a
// blurred step does, and along it the same way at both ends. The band is 6 standard deviations wide with the
// shadow's edge in its middle; `left`: the shadow lies to its right.
class EdgeShadowLayer : public views::Layer {
public:
    explicit EdgeShadowLayer(bool left) : left_(left) {}

    bool drawsContent() const override { return sigma_ > 0 && color_.alpha > 0; }

    void setShadow(double sigma, const gfx::Color& color) {
        if (sigma == sigma_ && color == color_) return;
        sigma_ = sigma;
        color_ = color;
        setNeedsDisplay();
    }

    void drawInContext(gfx::Context& context) override {
        double w = bounds().width(), h = bounds().height();
        if (!drawsContent() || w <= 0 || h <= 0) return;
        cairo_t* cr = context.cairo();
        double reach = w / 2;
        constexpr int Steps = 24;
        cairo_pattern_t* across = cairo_pattern_create_linear(0, 0, w, 0);
        for (int i = 0; i <= Steps; ++i) {
            // With sigma 5 the band is 30 wide and reach is 15: x goes in steps of 1.25 and z from
            // -3 to 3, with half the colour's alpha at the edge. The right band flips the sign of
            // z, so it too fades outwards.
            double x = w * i / Steps;
            double z = (x - reach) / sigma_;
            cairo_pattern_add_color_stop_rgba(across, x / w, color_.red, color_.green, color_.blue,
                                              color_.alpha * blurredStep(left_ ? z : -z));
        }
        // Along the edge: the shadow's top and bottom ends, `reach` inside the band's ends.
        std::vector<double> ys;
        // Stops crowd into the two ends, where the fade happens. In a band shorter than four
        // reaches the two runs overlap, and the sort merges them.
        for (int i = 0; i <= Steps; ++i) {
            double y = 2 * reach * i / Steps;
            ys.push_back(std::min(y, h));
            ys.push_back(std::max(h - y, 0.0));
        }
        std::sort(ys.begin(), ys.end());
        cairo_pattern_t* along = cairo_pattern_create_linear(0, 0, 0, h);
        for (double y : ys) {
            // In a tall shadow one factor is near 1 wherever the other changes; a short one peaks
            // below full strength.
            double a = blurredStep((y - reach) / sigma_) * blurredStep((h - reach - y) / sigma_);
            cairo_pattern_add_color_stop_rgba(along, y / h, 0, 0, 0, a);
        }
        cairo_save(cr);
        cairo_set_source(cr, across);
        cairo_mask(cr, along);
        cairo_restore(cr);
        cairo_pattern_destroy(along);
        cairo_pattern_destroy(across);
    }

private:
    bool left_;
    double sigma_ = 0;
    gfx::Color color_ = gfx::Color::clear();
};

}  // namespace

KpRevealView::KpRevealView(const gfx::Rect& frame, std::weak_ptr<KpRevealViewController> controller)
    : View(frame), controller_(std::move(controller)) {
    frontView_ = views::View::create(bounds());
    frontView_->setAutoresizingMask(views::Autoresizing::FlexibleWidth | views::Autoresizing::FlexibleHeight);
    // Below whatever the front child puts in the front view.
    leftShadow_ = std::make_shared<EdgeShadowLayer>(true);
    rightShadow_ = std::make_shared<EdgeShadowLayer>(false);
    frontView_->layer()->insertSublayer(rightShadow_, 0);
    frontView_->layer()->insertSublayer(leftShadow_, 0);
    // The outline is still empty, so this hides the bands until a layout pass finds a front child
    // showing.
    reloadShadow();
}

std::shared_ptr<KpRevealView> KpRevealView::create(const gfx::Rect& frame,
                                                   std::weak_ptr<KpRevealViewController> controller) {
    auto view = std::make_shared<KpRevealView>(frame, std::move(controller));
    view->addSubview(view->frontView_);  // a subview needs its superview owned first
    return view;
}

void KpRevealView::reloadShadow() {
    placeFrontShadow();
}

void KpRevealView::placeFrontShadow() {
    auto c = controller();
    if (!c) return;
    // A shadow radius blurs as much as a standard deviation of that many points.
    double sigma = std::max(0.0, c->frontViewShadowRadius());
    gfx::Color color = c->frontViewShadowColor();
    color.alpha *= std::clamp(c->frontViewShadowOpacity(), 0.0, 1.0);
    gfx::Size offset = c->frontViewShadowOffset();
    gfx::Rect shadow = shadowPath_.offsetBy(offset.width, offset.height);
    bool shows = !shadowPath_.isEmpty() && color.alpha > 0 && sigma > 0;
    double reach = 3 * sigma;
    menus::quietly([&] {
        for (auto* band : {leftShadow_.get(), rightShadow_.get()}) {
            band->setHidden(!shows);
            if (!shows) continue;
            double edge = band == leftShadow_.get() ? shadow.minX() : shadow.maxX();
            // A 320 by 480 front with sigma 2.5 and offset (0, 2.5) has reach 7.5: the left band
            // sits at (-7.5, -5), 15 wide and 495 high, and the right one starts at x = 312.5.
            gfx::Rect frame{edge - reach, shadow.minY() - reach, 2 * reach, shadow.height() + 2 * reach};
            if (!(band->frame() == frame)) band->setFrame(frame);
            static_cast<EdgeShadowLayer*>(band)->setShadow(sigma, color);
        }
    });
}

void KpRevealView::prepareRearViewForPosition(int position) {
    prepareSideView(rearView_, position);
}

void KpRevealView::prepareRightViewForPosition(int position) {
    prepareSideView(rightView_, position);
}

void KpRevealView::prepareSideView(std::shared_ptr<views::View>& side, int position) {
    if (!side) {
        side = views::View::create(bounds());
        side->setAutoresizingMask(views::Autoresizing::FlexibleHeight);
        insertSubviewBelow(side, frontView_.get());
    }
    // During a move the controller still holds the old position at this point, so a new side view
    // starts out matching where the front is now, and the animation carries it on.
    if (auto c = controller()) layoutRearViewsForLocation(frontLocationForPosition(c->frontViewPosition()));
    prepareForNewPosition(position);
}

void KpRevealView::unloadRearView() {
    if (rearView_) rearView_->removeFromSuperview();
    rearView_.reset();
}

void KpRevealView::unloadRightView() {
    if (rightView_) rightView_->removeFromSuperview();
    rightView_.reset();
}

// Reflects a position below home to the other side, so one set of comparisons serves both, and
// puts the sign back at the end. With a reveal width of 260 and an overdraw of 60, KpFrontRight
// gives 260, a position above it 320, and KpFrontLeft -260.
double KpRevealView::frontLocationForPosition(int position) const {
    auto c = controller();
    if (!c) return 0;
    int symmetry = position < KpFrontHome ? -1 : 1;
    double width, overdraw;
    c->getRevealWidth(width, overdraw, symmetry);
    int mirrored = KpRevealViewController::getAdjustedFrontViewPosition(position, symmetry);
    double location = 0;
    if (mirrored == KpFrontRight) {
        location = width;
    } else if (mirrored > KpFrontRight) {
        location = width + overdraw;
    }
    return location * symmetry;
}

void KpRevealView::dragFrontViewToXLocation(double x) {
    double a = adjustedDragLocationForLocation(x);
    layoutRearViewsForLocation(a);
    gfx::Rect b = bounds();
    frontView_->setFrame({a, 0, b.width(), b.height()});
}

void KpRevealView::layoutSubviews() {
    if (disableLayout_) return;
    auto c = controller();
    if (!c) return;
    int position = c->frontViewPosition();
    double x = frontLocationForPosition(position);
    layoutRearViewsForLocation(x);
    gfx::Rect b = bounds();
    frontView_->setFrame({x, 0, b.width(), b.height()});
    const auto& front = c->frontViewController();
    bool shows = front && front->isViewLoaded() && position >= KpFrontLeftFar && position <= KpFrontRightFar;
    shadowPath_ = shows ? frontView_->bounds() : gfx::Rect{};
    placeFrontShadow();
}

void KpRevealView::layoutRearViewsForLocation(double x) {
    auto c = controller();
    if (!c) return;
    gfx::Rect b = bounds();
    double bw = b.width(), bh = b.height();
    if (rearView_) {
        double w = c->rearViewRevealWidth;
        if (w < 0) w += bw;
        double d = c->rearViewRevealDisplacement;
        double o = c->rearViewRevealOverdraw;
        // The rear view trails the front: with w 260 and d 40, a front at 0, 130 and 260 puts it
        // at -40, -20 and 0. A zero width at x = 0 divides 0 by 0, and the NaN is taken as fully
        // tucked away. d must not be negative, or the clamp's limits would cross.
        double rx = x * d / w - d;
        rx = std::isnan(rx) ? -d : std::clamp(rx, -d, 0.0);
        rearView_->setFrame({rx, 0, w + o, bh});
    }
    if (rightView_) {
        double w = c->rightViewRevealWidth;
        if (w < 0) w += bw;
        double d = c->rightViewRevealDisplacement;
        double o = c->rightViewRevealOverdraw;
        // The mirror image, measured from the right edge: with w 260 and d 40, x = 0 shifts the
        // view right by 40, x = -130 by 20 and x = -260 not at all.
        double t = (x + w) * d / w;
        t = std::isnan(t) ? 0 : std::clamp(t, 0.0, d);
        rightView_->setFrame({bw - (w + o) + t, 0, w + o, bh});
    }
}

void KpRevealView::prepareForNewPosition(int position) {
    if (!rearView_ || !rightView_) return;
    const auto& list = subviews();
    auto index = [&](const views::View* v) {
        return static_cast<size_t>(
            std::find_if(list.begin(), list.end(), [v](auto& s) { return s.get() == v; }) - list.begin());
    };
    size_t rear = index(rearView_.get()), right = index(rightView_.get());
    // Below home the right view lies above the rear view; otherwise the other way round.
    bool wrong = position < KpFrontHome ? right < rear : rear < right;
    if (wrong) exchangeSubviews(rear, right);
}

double KpRevealView::adjustedDragLocationForLocation(double x) const {
    auto c = controller();
    if (!c) return x;
    int symmetry = x < 0 ? -1 : 1;
    double width, overdraw;
    c->getRevealWidth(width, overdraw, symmetry);
    bool bounce, stable;
    c->getBounceBack(bounce, stable, symmetry);
    int position = c->frontViewPosition();
    // In these cases the front follows the finger through the whole overdraw and stops dead at its
    // end, without resistance.
    if (!bounce || stable || position == KpFrontLeftFar || position == KpFrontRightFar) {
        width += overdraw;
        overdraw = 0;
    }
    double a = x * symmetry;
    // With width 260 and overdraw 60, a finger at 300 puts the front at 280; at 380 the front
    // reaches 320 and goes no further.
    if (a > width) a = a <= width + 2 * overdraw ? width + (a - width) / 2 : width + overdraw;
    return a * symmetry;
}

}  // namespace murvel
