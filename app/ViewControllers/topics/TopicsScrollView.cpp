/*
 * Lays out topic discs on a scrolling canvas by a small force simulation run from a display link.
 * Each tick moves the discs, resizes them by their distance from the middle of the view, places
 * their views and redraws a few pictures; the link is paused once the layout has settled. Changes
 * to the list, scrolling and zooming start it again. Zooming is done by a hidden inner scroller
 * whose scale is applied to the canvas's sublayers. setup must run before the canvas can tick or
 * zoom.
 */
#include "ViewControllers/topics/TopicsScrollView.h"

#include <algorithm>
#include <cmath>

#include "ViewControllers/timeline/TimelinePhysics.h"
#include "base/Log.h"
#include "base/SharedSelf.h"
#include "gfx/Image.h"
#include "views/DisplayLink.h"
#include "views/ImageView.h"
#include "views/Layer.h"
#include "views/PinchGestureRecognizer.h"

namespace murvel {

namespace {

// Shared by all canvases and not reset with one, so a new canvas opens at the zoom last used;
// setup hands it to the new scroller.
double gTopicsZoomFactor = 0.5;
std::int64_t gTopicsFrameCounter = 0;

// Spiral corners and directions, in steps (y grows downward).
constexpr gfx::Point kSpiralCorner[6] = {{0, -1}, {1, -0.5}, {1, 0.5}, {0, 1}, {-1, 0.5}, {-1, -0.5}};
// Each direction is the next corner minus this one, so steps along it walk one side of the
// hexagon: from (0, -1) by (1, 0.5) to (1, -0.5).
constexpr gfx::Point kSpiralDirection[6] = {{1, 0.5}, {0, 1}, {-1, 0.5}, {-1, -0.5}, {0, -1}, {1, -0.5}};

gfx::AffineTransform uniformScale(double s) {
    return gfx::AffineTransform::makeScale(s, s);
}

// The disc views of items, held weakly by animation completions (the views' layers hold the completions).
std::vector<std::weak_ptr<views::View>> weakViews(const std::vector<TopicsDiscItemPtr>& items) {
    std::vector<std::weak_ptr<views::View>> views;
    for (const auto& item : items) views.push_back(item->topicBubbleView);
    return views;
}

}  // namespace

TopicsScrollView::TopicsScrollView(const gfx::Rect& frame) : views::ScrollView(frame) {}

std::shared_ptr<TopicsScrollView> TopicsScrollView::create(const gfx::Rect& frame) {
    return std::make_shared<TopicsScrollView>(frame);
}

TopicsScrollView::~TopicsScrollView() {
    // Without this the link could go on firing after the canvas is gone.
    if (displayLink_) displayLink_->invalidate();
}

std::int64_t TopicsScrollView::frameCounter() {
    return gTopicsFrameCounter;
}
void TopicsScrollView::resetSharedStateForTesting() {
    gTopicsZoomFactor = 0.5;
    gTopicsFrameCounter = 0;
}

void TopicsScrollView::setup() {
    // Needs the canvas to be owned by a shared_ptr already, which is why this work is not in the
    // constructor. The canvas is the delegate of both scrollers, so the delegate methods compare
    // the view they are given.
    delegate = base::strongSelf(this);
    zoomScrollerImage_ = std::make_shared<views::ImageView>(std::shared_ptr<gfx::Image>());
    zoomScrollerImage_->setFrame({0, 0, 10, 10});
    zoomScroller_ = views::ScrollView::create({0, 0, 400, 700});
    zoomScroller_->setHidden(true);
    zoomScroller_->delegate = base::strongSelf(this);
    zoomScroller_->scrollsToTop = false;
    zoomScroller_->minimumZoomScale = 0.25;
    zoomScroller_->maximumZoomScale = 1.0;
    zoomScroller_->addSubview(zoomScrollerImage_);
    zoomScroller_->setContentSize(zoomScrollerImage_->frame().size);
    addSubview(zoomScroller_);
    zoomScroller_->setZoomScale(gTopicsZoomFactor);
    // Pinches on the canvas zoom the hidden scroller; the canvas's own pinch has nothing to zoom.
    pinchGestureRecognizer()->setEnabled(false);
    addGestureRecognizer(zoomScroller_->pinchGestureRecognizer());
    if (auto v = noSavedDataInfoView.lock()) v->setAlpha(0);
    if (auto v = collectingDataInfoView.lock()) v->setAlpha(0);
    setupPhysicsEngineParameters();
    auto weak = base::weakSelf(this);
    displayLink_ = views::DisplayLink::create([weak](views::DisplayLink&) {
        if (auto canvas = weak.lock()) canvas->displayLinkTick();
    });
    displayLink_->start();
    // A stopped simulation only makes the tick return; the link rests until the next start.
    displayLink_->setPaused(!physicsEngineRunning_);
}

void TopicsScrollView::setupPhysicsEngineParameters() {
    physicsEngineParameters_ = {
        {"AttractForce", {"Attract force", 0, 4000, 750, 750}},
        {"AttractDistance", {"Attract distance", 0, 2000, 600, 600}},
        {"RepelForce", {"Repel force", 0, 200, 35, 35}},
        {"Friction", {"Friction", 0, 1, 0.25, 0.25}},
    };
}

double TopicsScrollView::current(const char* key) const {
    // An unknown key gives 0. For the forces that means no effect; for Friction it would wipe out
    // all velocity, so the keys must match those in setupPhysicsEngineParameters exactly.
    auto it = physicsEngineParameters_.find(key);
    return it == physicsEngineParameters_.end() ? 0 : it->second.current;
}

double TopicsScrollView::zoomFactor() const {
    return zoomScroller_ ? zoomScroller_->zoomScale() : gTopicsZoomFactor;
}

// ---- the simulation ----

void TopicsScrollView::startPhysicsEngine() {
    // Every call restarts the idle count, even when the engine is running, so fresh activity gives
    // the layout its full settling time again. The delegate hears only of an actual change from
    // stopped to running.
    idleTimeTicks_ = 0;
    if (displayLink_) displayLink_->setPaused(false);
    if (physicsEngineRunning_) return;
    physicsEngineRunning_ = true;
    if (auto d = topicsDelegate.lock()) d->topicsScrollViewPhysicsEngineChangedState(*this, true);
}

void TopicsScrollView::stopPhysicsEngine() {
    if (!physicsEngineRunning_) return;
    physicsEngineRunning_ = false;
    setDiscsDriven(false);
    if (displayLink_) displayLink_->setPaused(true);
    if (auto d = topicsDelegate.lock()) d->topicsScrollViewPhysicsEngineChangedState(*this, false);
}

// Places index a on hexagonal rings round the centre, ring n holding 6n places. Index 0 is the
// centre. Index 7 gives k = (9 - 3) / 6 = 1, so n = 2, r = 1, side 0 and one step along it: 2 *
// (0, -1) + (1, 0.5) = (1, -1.5) steps.
gfx::Point TopicsScrollView::positionForIndex(std::int64_t a, double radius, double gap, gfx::Point center) {
    if (a <= 0) return center;
    double step = 2 * radius + gap;
    // Counts the full rings inside. The first index of a ring makes 12a - 3 a perfect square, such
    // as 81 for a = 7, so the cut to a whole number falls on the right ring.
    auto k = static_cast<std::int64_t>((std::sqrt(12.0 * static_cast<double>(a) - 3) - 3) / 6);
    std::int64_t n = k + 1;
    // The remainder wraps a ring's last index to its first corner: ring 1 runs 1, 2, 3, 4, 5, 0.
    std::int64_t r = (a - 3 * k * (k + 1)) % (6 * n);
    std::int64_t s = r / n, o = r % n;
    const auto& c = kSpiralCorner[s];
    const auto& d = kSpiralDirection[s];
    double nn = static_cast<double>(n), oo = static_cast<double>(o);
    return {center.x + step * (nn * c.x + oo * d.x), center.y + step * (nn * c.y + oo * d.y)};
}

// Moves each coordinate by a whole number from -10 to 10, both included. setTopics starts every
// added disc from the same point, so this is what usually sets them apart.
gfx::Point TopicsScrollView::randomizePosition(gfx::Point p) {
    std::uniform_int_distribution<int> offset(-10, 10);
    double dx = offset(random_);
    double dy = offset(random_);
    return {p.x + dx, p.y + dy};
}

// The tolerance grows with the time since the last activity: a limit of 0.25 is 0.5 after 100
// ticks and 1 after 300. A layout that keeps trembling slightly is thus accepted as at rest in the
// end.
bool TopicsScrollView::valueWithinThreshold(double v, double t) const {
    double widened = t * (static_cast<double>(idleTimeTicks_) / 100 + 1);
    return -widened <= v && v <= widened;
}

// One simulation step over the discs from start up to end; returns whether another is needed.
// Velocities are worked out for all discs first and positions changed afterwards, so every force
// in a step comes from the same set of positions.
bool TopicsScrollView::applyPhysicsOnData(const std::vector<TopicsDiscItemPtr>& list, std::size_t start,
                                          std::size_t end) {
    end = std::min(end, list.size());
    // With no discs there is nothing to move, yet the engine still runs out its RestFrames before
    // it stops.
    if (start >= end) return idleTimeTicks_ < RestFrames;
    const double f = current("Friction"), repel = current("RepelForce"), attract = current("AttractForce"),
                 attractDistance = current("AttractDistance");
    const double m = static_cast<double>(end - start);
    std::uniform_real_distribution<double> unit(0, 1);
    std::bernoulli_distribution sign(0.5);
    bool goOn = false;
    for (std::size_t i = start; i < end; ++i) {
        TopicsDiscItem& a = *list[i];
        // A waiting disc keeps the engine on, because its countdown advances only through the
        // magnification updates; stopping now could leave it invisible.
        if (a.delayCounter > 0) goOn = true;
        double fx = 0, fy = 0;
        for (std::size_t j = start; j < end; ++j) {
            if (j == i) continue;
            const TopicsDiscItem& b = *list[j];
            double dx = a.x - b.x, dy = a.y - b.y;
            double d = std::sqrt(dx * dx + dy * dy);
            // Discs in practically the same place have no usable direction between them, so each
            // gets a random push of 0.2 to 1 on either axis.
            if (d < 0.01) {
                double px = 0.2 + 0.8 * unit(random_), py = 0.2 + 0.8 * unit(random_);
                fx += sign(random_) ? -px : px;
                fy += sign(random_) ? -py : py;
                continue;
            }
            // Contact distance with a gap of 12 between the rims. Radii of 40 and 40 give 92: at
            // distance 69 the push is 35 * sqrt(23 / 92) = 17.5, while at 91 the formula gives
            // about 3.6 and is cut to the overlap of 1.
            double reach = a.radius + b.radius + 12;
            if (d < reach) {
                // A push never exceeds the overlap it mends: two discs that just touch would otherwise be
                // thrown past their contact distance every frame, flip between push and pull, and keep the
                // layout busy for a thousand frames instead of coming to rest.
                double force = std::min(repel * std::sqrt((reach - d) / reach), reach - d);
                auto dir = directionByMaxComponent(dx, dy);
                fx += force * dir.x;
                fy += force * dir.y;
            } else if (d > reach && d < attractDistance) {
                // Dividing by the number of discs keeps the total pull on one disc from growing
                // with the list. With the default 750, ten discs and a distance of 300, each pair
                // adds 0.25.
                double pull = attract / (d * m);
                auto dir = directionByMaxComponent(dx, dy);
                fx -= pull * dir.x;
                fy -= pull * dir.y;
            }
        }
        // Friction is the share of speed that is kept, so a larger value damps less. At 0.25 a
        // steady force F settles at a velocity of F / 3.
        a.velocityX = (a.velocityX + fx) * f;
        a.velocityY = (a.velocityY + fy) * f;
        // Both the force and the resulting velocity have to be small: a disc can be slow for a
        // moment while still being pushed.
        if (!valueWithinThreshold(fx, 0.25) || !valueWithinThreshold(fy, 0.25)) goOn = true;
        if (!valueWithinThreshold(a.velocityX, 0.5) || !valueWithinThreshold(a.velocityY, 0.5)) goOn = true;
    }
    for (std::size_t i = start; i < end; ++i) {
        list[i]->x += list[i]->velocityX;
        list[i]->y += list[i]->velocityY;
    }
    return goOn || idleTimeTicks_ < RestFrames;
}

// Counts the discs that are simulated and drawn, from the front of the list. A limit of 0 or less
// counts them all.
std::size_t TopicsScrollView::activeCount() const {
    if (maxTopicCount_ > 0) return std::min(topics_.size(), static_cast<std::size_t>(maxTopicCount_));
    return topics_.size();
}

void TopicsScrollView::displayLinkTick() {
    if (!physicsEngineRunning_) return;
    std::size_t active = activeCount();
    // When the step reports rest, the engine stops, but this tick still finishes, so the last
    // positions and sizes reach the views.
    if (applyPhysicsOnData(topics_, 0, active))
        setDiscsDriven(true);
    else
        stopPhysicsEngine();
    // Follows the step, so sizes are taken from the new positions; the radii it stores are used by
    // the next step.
    updateSizeWithDistanceToCenterAndScale(1, topics_, 0, active);
    for (std::size_t i = 0; i < active; ++i)
        if (auto& view = topics_[i]->topicBubbleView) view->setCenter({topics_[i]->x, topics_[i]->y});
    fitDiscPictures(active);
    ++idleTimeTicks_;
    ++gTopicsFrameCounter;
}

// Spreads costly drawing over several ticks. Each tick starts again at the front, but discs that
// already fit return false and use up none of the allowance, so the work moves on down the list.
void TopicsScrollView::fitDiscPictures(std::size_t active) {
    int drawn = 0;
    for (std::size_t i = 0; i < active && drawn < PicturesDrawnPerFrame; ++i) {
        TopicsDiscItem& item = *topics_[i];
        if (item.isHidden) continue;
        // A growing disc is drawn for the size it grows to, once.
        double magnification = std::max(item.currentMagnification, item.goalMagnification);
        // Zoom times magnification is the size on screen against the disc's own: zoom 0.5 and a
        // goal of 1.6 draw for 0.8.
        if (item.fitPicturesToShownScale(gTopicsZoomFactor * magnification)) ++drawn;
    }
}

void TopicsScrollView::setDiscsDriven(bool driven) {
    for (const auto& item : topics_)
        if (item->topicBubbleView) item->topicBubbleView->layer()->setDrivenFrameByFrame(driven);
}

// ---- magnification ----

void TopicsScrollView::whenValue(double v, double low, double high, bool clamp,
                                 const std::function<void(double)>& block) {
    // Passes on where v lies between low and high as 0 to 1. Outside the range the block gets the
    // nearer end if clamp is set, and otherwise is not called at all.
    if (v >= low && v <= high) return block((v - low) / (high - low));
    if (!clamp) return;
    block(v < low ? 0 : 1);
}

// Gives a badge two beats and then a rest in every 100 frames. Over frames 0 to 49 the scale rises
// from 0.8 to about 1.15 and back twice; frame 12 gives t = 0.245, w = 0.98 and a scale of 1.143.
// Frames 50 to 99 clamp to t = 1, which is 0.8 again.
double TopicsScrollView::badgeScaleForFrame(std::int64_t frame) {
    double scale = 0.8;
    whenValue(static_cast<double>(frame % 100), 0, 49, true, [&scale](double t) {
        double t2 = t >= 0.5 ? t - 0.5 : t;
        double w = t2 >= 0.25 ? 4 * (0.5 - t2) : 4 * t2;
        scale = 0.8 + 0.35 * w;
    });
    return scale;
}

void TopicsScrollView::updateSizeWithDistanceToCenter() {
    updateSizeWithDistanceToCenterAndScale(1, topics_);
}

void TopicsScrollView::updateSizeWithDistanceToCenterAndScale(double s,
                                                              const std::vector<TopicsDiscItemPtr>& items) {
    updateSizeWithDistanceToCenterAndScale(s, items, 0, items.size());
}

// Sizes each disc by its distance from the middle of the visible area. Every call advances the
// waiting countdowns and the easing by one step, so calls from scrolling speed both up beyond the
// tick rate. The factor s changes only the size shown, not the stored magnification or radius.
void TopicsScrollView::updateSizeWithDistanceToCenterAndScale(double s,
                                                              const std::vector<TopicsDiscItemPtr>& items,
                                                              std::size_t start, std::size_t end) {
    gfx::Point offset = contentOffset();
    gfx::Size size = frame().size;
    double cx = offset.x + size.width / 2, cy = offset.y + size.height / 2;
    double badge = badgeScaleForFrame(gTopicsFrameCounter);
    end = std::min(end, items.size());
    for (std::size_t i = start; i < end; ++i) {
        TopicsDiscItem& item = *items[i];
        auto& view = item.topicBubbleView;
        if (item.delayCounter > 0) {
            // A delay of 5 keeps the disc invisible for four calls; the fifth shows it at a tenth
            // of its size, and the sixth begins to grow it.
            if (item.delayCounter-- == 1) {
                item.currentMagnification = 0.1;
                if (view) {
                    view->setTransform(uniformScale(s * 0.1));
                    view->setAlpha(1);
                }
            } else if (view) {
                view->setAlpha(0);
            }
            continue;
        }
        double dx = item.x - cx, dy = item.y - cy;
        double g = std::sqrt(dx * dx + dy * dy);
        // Falls in a straight line from 2 at the middle to 1 at a distance of 300 and stays there:
        // 150 away gives 1.5. The two branches meet at 300, so no disc jumps in size as it
        // crosses.
        item.goalMagnification = g > 300 ? 1 : (300 - g) / 300 + 1;
        if (item.state == TopicsDiscItem::New && item.badgeImageView)
            item.badgeImageView->setTransform(uniformScale(badge));
        // Closes a twentieth of the gap per call: from 1 towards 2 it goes 1.05, then 1.0975, and
        // is about halfway after 14 calls.
        item.currentMagnification = 0.95 * item.currentMagnification + 0.05 * item.goalMagnification;
        if (view) {
            view->setTransform(uniformScale(s * item.currentMagnification));
            // Taken from the bounds, which a transform does not change: a view 100 wide at
            // magnification 1.5 gives 75. The simulation therefore makes room for discs as they
            // grow.
            item.radius = item.currentMagnification * view->bounds().width() / 2;
        }
    }
}

void TopicsScrollView::updateAllTopicsAppearance() {
    double zoom = gTopicsZoomFactor;
    for (const auto& item : topics_) item->setAppearance(zoom * 1.6);
    // Zooms by a transform on the sublayers, so disc positions, content size and the simulation
    // all stay in unzoomed units.
    layer()->setSublayerTransform(gfx::Transform3D::makeScale(zoom, zoom, 1));
}

// ---- lists ----

TopicsDiscItemPtr TopicsScrollView::findTopicByUuid(const TopicsDiscItemPtr& item,
                                                    const std::vector<TopicsDiscItemPtr>& list) {
    for (const auto& candidate : list)
        if (candidate && candidate->uuid == item->uuid) return candidate;
    return nullptr;
}

std::size_t TopicsScrollView::limitedCount(std::size_t count) const {
    // Compared unsigned, so that -1 keeps all.
    return std::min(static_cast<std::size_t>(static_cast<std::uint64_t>(maxTopicCount_)), count);
}

void TopicsScrollView::addDiscView(const TopicsDiscItemPtr& item) {
    if (!item->topicBubbleView || item->renderViewRequested) {
        // Rendering replaces topicBubbleView, so the old view is kept here first; otherwise
        // nothing could take it off the canvas.
        auto old = item->topicBubbleView;
        item->renderTopicBubbleView();
        if (old) old->removeFromSuperview();
    }
    if (item->topicBubbleView->superview().get() != this) addSubview(item->topicBubbleView);
}

// Merges a new list into the canvas, matching items by uuid. Matched topics carry their state over
// to the new item objects, new ones grow out from the middle, and those no longer listed shrink
// and fade away. An empty canvas takes the full layout of setNewTopics instead.
void TopicsScrollView::setTopics(const std::vector<TopicsDiscItemPtr>& incoming) {
    if (topics_.empty()) return setNewTopics(incoming);
    std::vector<TopicsDiscItemPtr> list(
        incoming.begin(), incoming.begin() + static_cast<std::ptrdiff_t>(limitedCount(incoming.size())));
    std::vector<TopicsDiscItemPtr> unmatched = topics_, kept, added;
    for (const auto& item : list) {
        auto match = findTopicByUuid(item, unmatched);
        if (match) {
            item->copyInternalDataFrom(match);
            kept.push_back(item);
            // Each old item is matched once; whatever is left in unmatched at the end has gone
            // from the list.
            unmatched.erase(std::find(unmatched.begin(), unmatched.end(), match));
        } else {
            added.push_back(item);
        }
    }
    // New topics go to the front, ahead of the kept ones and regardless of their place in the
    // incoming list. With a count limit in force they are therefore the first to be shown.
    topics_ = added;
    topics_.insert(topics_.end(), kept.begin(), kept.end());
    if (auto v = noSavedDataInfoView.lock())
        v->setAlpha(topics_.empty() && allowShowNoSavedContentMessage ? 1 : 0);
    gfx::Size content = contentSize();
    for (const auto& item : added) {
        item->renderTopicBubbleView();
        addSubview(item->topicBubbleView);
        gfx::Point p = randomizePosition(positionForIndex(0, SpiralRadius, SpiralGap, {0, 0}));
        item->topicBubbleView->setCenter({p.x + content.width / 2, p.y + content.height / 2 - 15});
        item->clearPhysicsProperties();
        item->currentMagnification = 0.1;
        // Counted in magnification updates, not in time: discs in the New state wait 40 of them,
        // the others 5.
        item->delayCounter = item->state == TopicsDiscItem::New ? 40 : 5;
        item->topicBubbleView->setTransform(uniformScale(0.1));
    }
    if (!added.empty() || !unmatched.empty()) startPhysicsEngine();
    if (unmatched.empty()) return;
    auto weak = base::weakSelf(this);
    views::View::animate(
        0.5,
        [weak, unmatched] {
            auto canvas = weak.lock();
            if (!canvas) return;
            // Half of each disc's current size, so the leaving discs shrink while they fade.
            canvas->updateSizeWithDistanceToCenterAndScale(0.5, unmatched);
            for (const auto& item : unmatched)
                if (item->topicBubbleView) item->topicBubbleView->setAlpha(0);
        },
        [gone = weakViews(unmatched)](bool) {
            for (const auto& weakView : gone)
                if (auto view = weakView.lock()) view->removeFromSuperview();
        });
}

void TopicsScrollView::setNewTopics(const std::vector<TopicsDiscItemPtr>& list) {
    topics_.assign(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(limitedCount(list.size())));
    auto noSaved = noSavedDataInfoView.lock();
    auto collecting = collectingDataInfoView.lock();
    if (noSaved) noSaved->setAlpha(topics_.empty() && allowShowNoSavedContentMessage ? 1 : 0);
    // On an empty canvas the flag picks one of the two messages; with topics present both are
    // hidden.
    if (collecting) collecting->setAlpha(topics_.empty() && !allowShowNoSavedContentMessage ? 1 : 0);
    topUpTopicsFrom(0, true);
}

void TopicsScrollView::clearAndSetTopics(const std::vector<TopicsDiscItemPtr>& list,
                                         std::function<void()> completion) {
    auto weak = base::weakSelf(this);
    // The new list is set only after the old discs have faded and removeAllTopics has emptied
    // topics_. The caller's completion runs even if the canvas has gone by then.
    removeAllTopics([weak, list, completion = std::move(completion)] {
        if (auto canvas = weak.lock()) canvas->setNewTopics(list);
        if (completion) completion();
    });
}

// Puts the discs from begin on along the spiral. With reset they are laid round the origin, the
// content is sized to enclose them and all are shifted into it. Without reset they continue the
// spiral round the middle of the present content, whose size stays as it is.
void TopicsScrollView::positionTopicDiscsStartAt(std::size_t begin, bool reset) {
    std::optional<gfx::Rect> box;
    gfx::Size content = contentSize();
    std::size_t visible = limitedCount(topics_.size());
    for (std::size_t h = begin; h < topics_.size(); ++h) {
        const auto& item = topics_[h];
        addDiscView(item);
        std::size_t index = reset ? h : visible + (h - begin);
        gfx::Point p = randomizePosition(
            positionForIndex(static_cast<std::int64_t>(index), SpiralRadius, SpiralGap, {0, 0}));
        if (!reset) p = {p.x + content.width / 2, p.y + content.height / 2 - 15};
        item->topicBubbleView->setCenter(p);
        if (maxTopicCount_ == -1 || static_cast<std::int64_t>(h) <= maxTopicCount_) {
            gfx::Rect square{p.x - 75, p.y - 75, 150, 150};
            box = box ? box->unionWith(square) : square;
        }
    }
    if (!reset) return;
    gfx::Rect r = box.value_or(gfx::Rect{0, 0, 0, 0});
    gfx::Size size = frame().size;
    // The negative inset widens the box by half the view less 30 on each side, so even the
    // outermost disc can be scrolled near the middle. One disc in a view 400 wide: 150 + 2 * 170 =
    // 490.
    r = r.insetBy(30 - size.width / 2, 30 - size.height / 2);
    // Always at least one point larger than the view, so the canvas can scroll even with few
    // discs.
    setContentSize({std::max(r.width(), size.width + 1), std::max(r.height(), size.height + 1)});
    for (std::size_t h = begin; h < topics_.size(); ++h) {
        auto& view = topics_[h]->topicBubbleView;
        // Moves the box's corner to the content's origin; the 15 points upwards match the offset
        // of discs placed without reset.
        view->setCenter({view->center().x - r.minX(), view->center().y - r.minY() - 15});
    }
    // Lets the user zoom out until the content's full width fits: a view of 400 and content of
    // 2000 give 0.2. Content narrow enough to fit sooner leaves the limit at 0.25.
    if (zoomScroller_)
        zoomScroller_->minimumZoomScale = std::min(bounds().width() / contentSize().width, 0.25);
}

void TopicsScrollView::applyLimitVisibility() {
    for (std::size_t i = 0; i < topics_.size(); ++i)
        topics_[i]->hideItem(maxTopicCount_ != -1 && static_cast<std::int64_t>(i) >= maxTopicCount_);
}

// Lays out the discs from begin on, lets them settle a little and fades them in. The scroll
// position is centred only with reset, once the content size it depends on is known.
void TopicsScrollView::topUpTopicsFrom(std::size_t begin, bool reset) {
    positionTopicDiscsStartAt(begin, reset);
    if (reset) {
        gfx::Size content = contentSize(), size = frame().size;
        setContentOffset({(content.width - size.width) / 2, (content.height - size.height) / 2});
    }
    for (std::size_t h = begin; h < topics_.size(); ++h) topics_[h]->clearPhysicsProperties();
    startPhysicsEngine();
    // Ten steps in a row before anything is shown, so the discs first appear already spreading out
    // rather than on the bare spiral.
    for (int pass = 0; pass < 10; ++pass) {
        std::size_t active = activeCount();
        applyPhysicsOnData(topics_, 0, active);
        updateSizeWithDistanceToCenterAndScale(1, topics_);
        for (const auto& item : topics_)
            if (item->topicBubbleView) item->topicBubbleView->setCenter({item->x, item->y});
        updateAllTopicsAppearance();
    }
    if (maxTopicCount_ != -1) applyLimitVisibility();
    std::uniform_real_distribution<double> delay(0, 0.5);
    for (std::size_t h = begin; h < topics_.size(); ++h) {
        if (maxTopicCount_ != -1 && static_cast<std::int64_t>(h) > maxTopicCount_) continue;
        // The disc fades in through its layers' own alphas: a fading disc view would be composited as one
        // picture made again every frame while it moves.
        auto view = topics_[h]->topicBubbleView;
        // The passes above may have left a waiting disc at alpha 0, so the view itself is made
        // opaque and only its parts fade.
        view->setAlpha(1);
        view->setTransform(uniformScale(0.3));
        std::vector<std::pair<std::shared_ptr<views::View>, double>> layers;
        // Records only the visible parts with their own alphas, before any is set to 0. The hidden
        // check marks are thus not faded in, and a partly transparent part returns to its own
        // value.
        for (const auto& part : view->subviews())
            if (part->alpha() > 0) layers.emplace_back(part, part->alpha());
        for (auto& [part, alpha] : layers) part->setAlpha(0);
        views::View::animate(0.7, delay(random_), views::AnimationOption::None, [view, layers] {
            for (const auto& [part, alpha] : layers) part->setAlpha(alpha);
            view->setTransform(gfx::AffineTransform::identity());
        });
    }
}

// Only hides the discs past the limit and keeps them in topics_, so raising the limit, or passing
// -1 for none, brings them back. The engine restarts because the number of discs it moves may have
// changed.
void TopicsScrollView::setTopicCountLimit(std::int64_t limit) {
    maxTopicCount_ = limit;
    for (std::size_t i = 0; i < topics_.size(); ++i)
        topics_[i]->hideItem(limit != -1 && static_cast<std::int64_t>(i) >= limit);
    updateAllTopicsAppearance();
    startPhysicsEngine();
}

void TopicsScrollView::removeAllTopics(std::function<void()> completion) {
    // Stopped first, as a running tick would keep overwriting the transforms that the animation
    // shrinks.
    stopPhysicsEngine();
    auto list = topics_;
    auto weak = base::weakSelf(this);
    views::View::animate(
        0.35,
        [list] {
            for (const auto& item : list)
                if (item->topicBubbleView) {
                    item->topicBubbleView->setTransform(uniformScale(0.3));
                    item->topicBubbleView->setAlpha(0);
                }
        },
        [weak, gone = weakViews(list), completion = std::move(completion)](bool) {
            for (const auto& weakView : gone)
                if (auto view = weakView.lock()) {
                    // Undoes the shrinking, so an item that is used again does not bring back a
                    // view at 0.3 of its size.
                    view->setTransform(gfx::AffineTransform::identity());
                    view->removeFromSuperview();
                }
            // The list stays filled until the animation ends and is cleared before the completion
            // runs, which can therefore set new topics straight away.
            if (auto canvas = weak.lock()) canvas->topics_.clear();
            if (completion) completion();
        });
}

void TopicsScrollView::removeTopicsInList(const std::vector<TopicsDiscItemPtr>& list,
                                          std::function<void()> completion) {
    base::Log::info("removeTopicsInList: %d topics", static_cast<int>(list.size()));
    std::size_t before = topics_.size();
    std::vector<TopicsDiscItemPtr> removed;
    for (const auto& item : list) {
        // Compares pointers, not uuids, so callers must pass the canvas's own items; others are
        // skipped.
        auto it = std::find(topics_.begin(), topics_.end(), item);
        if (it == topics_.end()) continue;
        removed.push_back(item);
        topics_.erase(it);
    }
    std::size_t visibleBefore = limitedCount(before);
    std::size_t from = visibleBefore >= removed.size() ? visibleBefore - removed.size() + 1 : 0;
    // Passing false leaves the content size and scroll position alone and does not lay out the
    // discs before this index anew. The min keeps the index within the shortened list.
    topUpTopicsFrom(std::min(from, topics_.size()), false);
    auto weak = base::weakSelf(this);
    views::View::animate(
        0.3,
        [weak, removed] {
            auto canvas = weak.lock();
            if (!canvas) return;
            canvas->updateSizeWithDistanceToCenterAndScale(0.5, removed);
            for (const auto& item : removed)
                if (item->topicBubbleView) item->topicBubbleView->setAlpha(0);
        },
        [completion = std::move(completion)](bool) {
            if (completion) completion();
        });
}

// Swaps a topic's disc view for a freshly rendered one in the same place, at once or with a short
// cross-fade. With no old view there is nothing to fade from, so the new one simply appears.
void TopicsScrollView::updateTopicViewAnimated(const TopicsDiscItemPtr& item, bool animated) {
    auto old = item->topicBubbleView;
    item->renderTopicBubbleView();
    auto fresh = item->topicBubbleView;
    if (old) {
        // Taken over from the old view, so the disc keeps its place and size even while the engine
        // is paused and no tick would set them.
        fresh->setBounds(old->bounds());
        fresh->setCenter(old->center());
        fresh->setTransform(old->transform());
    }
    addSubview(fresh);
    if (!animated || !old) {
        if (old) old->removeFromSuperview();
        return;
    }
    fresh->setAlpha(0);
    std::weak_ptr<views::View> weakOld = old;
    views::View::animate(
        0.2,
        [old, fresh] {
            old->setAlpha(0);
            fresh->setAlpha(1);
        },
        [weakOld](bool) {
            if (auto view = weakOld.lock()) view->removeFromSuperview();
        });
}

void TopicsScrollView::goHome() {
    // Back to the middle of the content, where the spiral starts, and to the zoom a first canvas
    // opens with.
    gfx::Size content = contentSize(), size = frame().size;
    setContentOffset({(content.width - size.width) / 2, (content.height - size.height) / 2}, true);
    if (zoomScroller_) zoomScroller_->setZoomScale(0.5, true);
}

// ---- scrolling and zoom ----

void TopicsScrollView::scrollViewDidScroll(views::ScrollView& view) {
    if (&view != this) return;
    // Scrolling moves the middle of the view over the discs, so their target sizes change and the
    // layout has to settle anew.
    startPhysicsEngine();
    updateSizeWithDistanceToCenter();
    updateAllTopicsAppearance();
    if (auto d = topicsDelegate.lock()) {
        gfx::Size content = contentSize();
        gfx::Point offset = contentOffset();
        gfx::Size b = bounds().size;
        double zoom = gTopicsZoomFactor;
        // Reports where the content's middle appears in the view, with the zoom taken about the
        // view's middle. Content 2000 wide, view 400, offset 700, zoom 0.5: (1000 - 700 - 200) *
        // 0.5 + 200 = 250, or 50 right of the middle.
        d->topicsScrollViewCenterChanged(
            *this, {(content.width / 2 - offset.x - b.width / 2) * zoom + b.width / 2,
                    (content.height / 2 - offset.y - b.height / 2) * zoom + b.height / 2});
    }
    idleTimeTicks_ = 0;
}

bool TopicsScrollView::scrollViewShouldScrollToTop(views::ScrollView& view) {
    if (&view != this) return false;
    gfx::Size content = contentSize(), size = frame().size;
    // Goes to the middle instead of the top; returning false then stops the standard scroll from
    // running as well.
    setContentOffset({(content.width - size.width) / 2, (content.height - size.height) / 2}, true);
    return false;
}

std::shared_ptr<views::View> TopicsScrollView::viewForZooming(views::ScrollView& view) {
    // Only the hidden scroller has a view to zoom. Its tiny empty image merely carries the scale,
    // which scrollViewDidZoom reads back.
    return &view == zoomScroller_.get() ? zoomScrollerImage_ : nullptr;
}

void TopicsScrollView::scrollViewDidZoom(views::ScrollView& view) {
    if (&view != zoomScroller_.get()) return;
    // Stored first, since updateAllTopicsAppearance reads the shared factor. Starting the engine
    // afterwards brings the ticks that redraw disc pictures for the new size.
    gTopicsZoomFactor = zoomScroller_->zoomScale();
    updateAllTopicsAppearance();
    startPhysicsEngine();
}

}  // namespace murvel
