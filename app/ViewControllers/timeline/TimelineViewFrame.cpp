// The frame loop: each tick steps the zoom and the header's inset, redraws the rulers, lets the force model
// move the discs, keeps them within their columns and off the header strips, places their layers, and ends
// the animations that are over.
#include "ViewControllers/timeline/TimelineView.h"

#include <algorithm>
#include <cmath>

#include "ViewControllers/timeline/TimelineViewSupport.h"
#include "views/DisplayLink.h"
#include "views/Screen.h"

namespace murvel {

void TimelineView::setContentInset(const gfx::EdgeInsets& insets, bool animated) {
    if (!headerAndRulerLayer_) return;
    if (!animated) {
        headerAndRulerLayer_->setContentInset(insets);
        return;
    }
    headerAnimator_ =
        std::make_shared<TimelineHeaderAnimator>(0.3, headerAndRulerLayer_->contentInset().top, insets.top);
    headerAnimator_->startAnimation(linkTime());
    isAnimating_ = true;
    wake();
}

void TimelineView::refreshRulers(bool redraw) {
    if (!headerAndRulerLayer_) return;
    headerAndRulerLayer_->updateScale(scale_, currentPosition());
    headerAndRulerLayer_->updateLoadStatuses(loadStatuses_);
    if (redraw) headerAndRulerLayer_->redraw();
}

void TimelineView::displayLinkTick() {
    if (!isSetUp_) return;
    WithoutActions quiet;
    // One time for the whole frame: a zoom is let go only at a time its end scale was set for, even when the
    // clock has moved on meanwhile (a busy machine), so that it never stops short of that scale.
    const double now = linkTime();
    const bool began = isAnimating_ || isAutoZooming_ || isScrolling_ || isPinching_;
    if (isAutoZooming_ && !zoomAnimators_.empty()) {
        const auto& zoom = zoomAnimators_.front();
        changeScale(zoom->done(now) ? zoom->endScale() : zoom->scaleForTime(now), zoom->center());
        removeFinishedAnimationsAndObjects(now);
    }
    // While the axis moves, the rulers' texts are shown from the bitmaps they have; the first tick it stands
    // still draws them exactly where they came to rest.
    headerAndRulerLayer_->setDrivenFrameByFrame(isScrolling_ || isAutoZooming_ || isPinching_);
    bool redrawn = false;
    if (isScrolling_ || isAutoZooming_ || isPinching_ || hasPendingStatus()) {
        refreshRulers(true);
        redrawn = true;
    }
    if (isAnimating_ || isAutoZooming_ || isScrolling_ || isPinching_) {
        if (headerAnimator_) {
            headerAndRulerLayer_->setContentInset(headerAnimator_->insetForTime(now));
            if (headerAnimator_->done(now)) headerAnimator_.reset();
        }
        positionDataInView();
        removeFinishedAnimationsAndObjects(now);
    } else if (began || redrawn) {
        removeFinishedAnimationsAndObjects(now);
    }
    isScrolling_ = false;
    if (!isAnimating_ && !isAutoZooming_ && !isPinching_ && !hasPendingStatus() &&
        !headerAndRulerLayer_->isDrivenFrameByFrame() && displayLink_) {
        // Nothing moves the discs any more: each gets its exact picture.
        for (const auto& disc : discs_)
            for (const auto* layer : {&disc->finalIconLayer, &disc->finalPhotoLayer})
                if (*layer) (*layer)->setDrivenFrameByFrame(false);
        displayLink_->setPaused(true);
    }
}

void TimelineView::positionDataInView() {
    const double position = currentPosition();
    const double h = bounds().height();
    physicsEngine_->updateScale(scale_);
    std::size_t start = findPositionInData((position + 1.5 * h) / scale_);
    std::size_t end = findPositionInData((position - 0.5 * h) / scale_);
    if (start > end) std::swap(start, end);
    // An answer counts from its arrival (updateData): the crowd parts while its discs grow in, rather than
    // for a second more after they have grown.
    // The insets of the bars move no disc: only scrolling and zooming change what lies near what.
    const bool changing = isScrolling_ || isAutoZooming_ || isPinching_;
    framesSinceChange_ = changing ? 0 : framesSinceChange_ + 1;
    // Once the settling is over the discs stay where they are: the frame that stops the loop moves none, and
    // shows each exactly (see place below).
    bool moving = framesSinceChange_ < SettleFrames &&
                  physicsEngine_->applyPhysicsOnData(discs_, start, end, 0, position);
    // A frame that moved the axis is followed by one at rest, which places the discs as they rest.
    isAnimating_ = moving || changing || headerAnimator_ != nullptr || !swapAnimators_.empty();
    const double now = linkTime();
    const int current = dataLevelForZoomFactor(scale_);
    // A crowd pushes discs sideways; each stays whole within its column, a little off the window's edge and
    // the axis band. Nor does a disc sit under a header strip (below).
    const double w = bounds().width();
    const std::vector<SectionSpan> spans = sectionSpans();
    for (std::size_t i = start; i < end && i < discs_.size(); ++i) {
        TimelineDiscItem& disc = *discs_[i];
        const double half = disc.radius() * DiscScale[std::clamp(disc.level(), 0, 3)][current];
        const bool left = disc.anchorX() < w / 2;
        const double low = (left ? 0 : w / 2 + kAxisBandHalf) + EdgeMargin + half,
                     high = (left ? w / 2 - kAxisBandHalf : w) - EdgeMargin - half;
        if (low <= high && (disc.x() < low || disc.x() > high)) {
            disc.setX(std::clamp(disc.x(), low, high));
            disc.setVelocityX(0);
        }
        if (keepOffHeaders(disc, half, spans, position, !changing)) isAnimating_ = true;
    }
    for (const auto& animator : swapAnimators_) animator->animateItems(now);
    // Each disc's corner goes on a whole device pixel: a disc picture is then placed as it is, not drawn
    // again for every fraction of a pixel it moves by.
    const double pixels = views::Screen::main().scale();
    auto onPixel = [pixels](double centre, double half) {
        return std::round((centre - half) * pixels) / pixels + half;
    };
    // Only what changes is set. A disc wholly outside the view is hidden rather than placed: it would not be
    // drawn, and it is placed again when it comes back. While a zoom (not a pinch, which only moves the
    // discs) or their growing in or shrinking away changes a disc from frame to frame, its picture is shown
    // scaled, even on the first frame it shows in, and drawn exactly once it rests.
    const bool zooming = isAutoZooming_;
    const bool settling = moving && !isScrolling_ && !isPinching_;
    // Pictures of discs that come to show are drawn a few a frame: an answer's dozens at once held up its
    // frame by a tenth of a second and more. A disc waiting for its picture shows nothing, while it is still
    // small as it grows in, and the frame loop goes on until each has its own.
    int pictures = PicturesPerFrame;
    bool picturesOwed = false;
    // A photo fading in gets the opacity of its disc's level once the fade is over: the loop goes on until
    // then.
    bool fading = false;
    auto place = [&](const std::shared_ptr<views::Layer>& layer, const TimelineDiscItem& disc,
                     double opacity) {
        if (!layer) return;
        if (layer->animationForKey("opacity"))
            fading = true;
        else if (layer->opacity() != opacity)
            layer->setOpacity(opacity);
        double half = disc.radius() * disc.scale();
        gfx::Point centre{onPixel(disc.x(), half), onPixel(disc.y() * scale_ - position, half)};
        bool outside =
            centre.x + half <= 0 || centre.x - half >= w || centre.y + half <= 0 || centre.y - half >= h;
        if (outside) {
            if (!layer->isHidden()) layer->setHidden(true);
            return;
        }
        if (layer->isHidden()) layer->setHidden(false);
        if (!layer->contents() && !picturesReleased_) {
            if (pictures > 0) {
                --pictures;
                layer->setContents(pictureFor(disc, *layer));
            } else {
                picturesOwed = true;
            }
        }
        // A disc the force model alone moved in this frame (no scroll, no pinch) counts as driven too, and
        // stops being so in the first frame it stands still: that frame is drawn, and shows it from its exact
        // picture (one moved in the frame before is otherwise shown from the picture it had while it moved
        // until something else changes on screen, seconds later or never).
        const bool moved = layer->position() != centre;
        layer->setDrivenFrameByFrame(zooming || !disc.animator.expired() || (moved && settling));
        if (moved) layer->setPosition(centre);
        // A disc that grows in or shrinks away keeps the size of its picture and is scaled: its bitmap is
        // then shown stretched while it changes, not made again at every size it passes through.
        const double wanted = disc.wantedRadius() > 0 ? disc.wantedRadius() : disc.radius();
        gfx::Rect size{0, 0, 2 * wanted, 2 * wanted};
        if (layer->bounds() != size) layer->setBounds(size);
        const double factor = disc.scale() * disc.radius() / wanted;
        auto transform = gfx::AffineTransform::makeScale(factor, factor);
        if (layer->affineTransform() != transform) layer->setAffineTransform(transform);
    };
    auto placeAll = [&](const std::vector<TimelineDiscItemPtr>& list) {
        for (const auto& disc : list) {
            int level = std::clamp(disc->level(), 0, 3);
            disc->setScale(DiscScale[level][current]);
            double opacity = DiscOpacity[level][current];
            place(disc->finalIconLayer, *disc, opacity);
            place(disc->finalPhotoLayer, *disc, opacity);
        }
    };
    placeAll(discs_);
    if (picturesOwed || fading) isAnimating_ = true;
}

std::vector<TimelineView::SectionSpan> TimelineView::sectionSpans() const {
    std::vector<SectionSpan> spans;
    const int type = TimelineRulersLayer::fadeForScale(scale_).sectionType;
    if (type == TimelineRulersLayer::None || scale_ <= 0) return spans;
    const double position = currentPosition(), h = bounds().height();
    base::Date boundary = TimelineRulersLayer::alignDate(
        TimelineRulersLayer::dateFromPosition((position - 0.5 * h) / scale_), type, true);
    double top = TimelineRulersLayer::positionFromDate(boundary) * scale_ - position;
    // Sections are an hour or more: a screen and a half holds a few dozen at most.
    for (int guard = 0; guard < 200 && top < 1.5 * h; ++guard) {
        const base::Date lower = TimelineRulersLayer::alignDateOnNext(boundary, type, false);
        if (!(lower < boundary)) break;
        const double bottom = TimelineRulersLayer::positionFromDate(lower) * scale_ - position;
        if (bottom > -0.5 * h) spans.push_back({top, bottom, headerAndRulerLayer_->headerY(top, bottom)});
        boundary = lower;
        top = bottom;
    }
    return spans;
}

bool TimelineView::keepOffHeaders(TimelineDiscItem& disc, double half, const std::vector<SectionSpan>& spans,
                                  double position, bool atRest) {
    constexpr double Strip = TimelineRulersLayer::HeaderHeight;
    const double y = disc.y() * scale_ - position;
    auto section = std::find_if(spans.begin(), spans.end(),
                                [y](const SectionSpan& span) { return y >= span.top && y < span.bottom; });
    if (section == spans.end()) return false;
    auto moveTo = [&](double wanted) {
        disc.setY((wanted + position) / scale_);
        disc.setVelocityY(0);
    };
    const bool stuck = section->header != section->top;
    const double ceiling = section->bottom - half;  // just above the next section's header
    if (!stuck) {
        // The latest times of a section (the last days of a month, the last year of a decade) lie under its
        // header strip: their discs go just below it. The earliest lie just above the next section's strip,
        // which would hide a disc's lower half and its count: they go just above it. A section too short for
        // a disc between the two leaves it where it is.
        const double floor = section->top + Strip + half;
        if (floor > ceiling) return false;
        if (y < floor)
            moveTo(floor);
        else if (y > ceiling)
            moveTo(ceiling);
        return false;
    }
    const bool roomBelow = ceiling - half >= section->header + Strip;
    if (y > ceiling && roomBelow) moveTo(ceiling);
    // A header stuck under the top bars (or riding up with its section's end) moves with the axis: the discs
    // pass under it while the axis moves, and glide out of it once the axis rests, down below it, or up
    // under the bars when they lie mostly above it or there is no room between it and the next header.
    const double centre = disc.y() * scale_ - position;
    const bool underStuck = centre + half > section->header && centre - half < section->header + Strip;
    const bool underNext = centre > ceiling && !roomBelow;
    if (!atRest || !(underStuck || underNext)) return false;
    const double below = section->header + Strip + half;
    const double wanted = centre >= section->header && roomBelow ? below : section->header - half;
    const double step = wanted - centre;
    moveTo(std::abs(step) < 0.5 ? wanted : centre + 0.35 * step);
    return std::abs(step) >= 0.5;
}

void TimelineView::removeFinishedAnimationsAndObjects(double now) {
    if (!zoomAnimators_.empty()) {
        const double centre = zoomAnimators_.back()->center();
        std::erase_if(zoomAnimators_, [now](const auto& zoom) { return zoom->done(now); });
        if (zoomAnimators_.empty() && (isPinching_ || !settleZoom(centre))) {
            isAutoZooming_ = false;
            loadDataForCurrentPosition();
        }
    }
    std::vector<std::shared_ptr<TimelineDiscAnimator>> finished;
    std::erase_if(swapAnimators_, [&](const auto& animator) {
        if (!animator->done(now)) return false;
        finished.push_back(animator);
        return true;
    });
    for (const auto& animator : finished) endSwap(*animator);
}

void TimelineView::endSwap(TimelineDiscAnimator& animator) {
    if (animator.isRemoval()) {
        for (const auto& disc : animator.items()) {
            if (disc->animator.lock().get() != &animator) continue;  // moved to a later animation
            std::erase(discs_, disc);
            if (disc->finalIconLayer) disc->finalIconLayer->removeFromSuperlayer();
            if (disc->finalPhotoLayer) disc->finalPhotoLayer->removeFromSuperlayer();
        }
    }
    animator.cleanup();
}

}  // namespace murvel
