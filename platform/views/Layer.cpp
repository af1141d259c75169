/*
 * Holds a layer's model values, the animations running over them, its place in the tree, and the
 * conversions of points and times between layers. setValue() changes the model at once and may add
 * an animation from the old value, so the model holds the target while presentation() computes
 * what shows now. processFrame() later starts and ends the animations, handing their callbacks out
 * as events instead of calling them. Points and times are converted layer by layer along the chain
 * of superlayers. Methods that change the tree, the values or the animations check that they run
 * on the main queue.
 */
#include "views/Layer.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "base/SharedSelf.h"
#include "base/ThreadChecks.h"
#include "views/AnimationContext.h"
#include "views/AnimationEngine.h"
#include "views/BasicAnimation.h"
#include "views/CompletionGroup.h"
#include "views/LayoutRequests.h"
#include "views/Transaction.h"
#include "views/View.h"

namespace views {
namespace {

// Counts the redraw requests of all layers together, so a changed number tells that some layer
// asked, not which.
std::atomic<uint64_t> redraws{0};

void runStop(const std::shared_ptr<Animation>& a, bool finished) {
    if (a->onStop) a->onStop(*a, finished);
    if (a->delegate) a->delegate->animationDidStop(*a, finished);
    // The handlers are moved out before they run, so each is called once, and one that adds
    // another does not disturb the loop.
    auto handlers = std::move(a->stopHandlers);
    a->stopHandlers.clear();
    for (auto& h : handlers) h(finished);
}

void runStart(const std::shared_ptr<Animation>& a) {
    if (a->onStart) a->onStart(*a);
    if (a->delegate) a->delegate->animationDidStart(*a);
}

}  // namespace

Layer::Layer() = default;
Layer::~Layer() {
    // Sublayers owned elsewhere as well live on, as roots of their own.
    for (auto& s : sublayers_) s->superlayer_.reset();
}

uint64_t Layer::redrawCounter() {
    return redraws.load();
}
void Layer::setNeedsRedraw() {
    ++redraws;
    changeHappened();
}

LayerState Layer::presentation() const {
    if (animations_.empty()) return model_;
    LayerState state = model_;
    double now = currentMediaTime();
    for (auto& e : animations_) {
        const Animation& a = *e.animation;
        // Each animation is given the value left by those before it, so several on one key path
        // build on each other in the order they were added. Entries that stopped but were not
        // removed still take part.
        auto sample = a.sample(animationTime(a, now), state.value(a.keyPath));
        if (sample.applies) state.setValue(a.keyPath, sample.value);
    }
    return state;
}

void Layer::setFrame(const gfx::Rect& frame) {
    // The frame is not stored: it becomes a bounds size and a position, and the bounds origin
    // stays. A frame at (10, 20) of 100 by 50 with the anchor at (0.5, 0.5) gives the position
    // (60, 45).
    gfx::Rect b = model_.bounds;
    b.size = gfx::Size{frame.width(), frame.height()};
    setValue("bounds", b);
    setValue("position", gfx::Point{frame.minX() + model_.anchorPoint.x * frame.width(),
                                    frame.minY() + model_.anchorPoint.y * frame.height()});
}

void Layer::setMask(std::shared_ptr<Layer> mask) {
    MURVEL_CHECK_MAIN_QUEUE("views::Layer");
    mask_ = std::move(mask);
    setNeedsRedraw();
}

void Layer::setValue(std::string_view keyPath, const AnimatableValue& value) {
    MURVEL_CHECK_MAIN_QUEUE("views::Layer");
    AnimatableValue before = model_.value(keyPath);
    bool animating = std::any_of(animations_.begin(), animations_.end(), [&](const Entry& e) {
        return e.animation->keyPath == keyPath && !e.stopped;
    });
    // A change in the middle of an animation starts from the value on screen; starting from the
    // model, which already holds the old target, would make the layer jump.
    AnimatableValue from = animating ? presentation().value(keyPath) : before;
    if (!model_.setValue(keyPath, value)) return;
    setNeedsRedraw();
    AnimatableValue after = model_.value(keyPath);
    // Setting an equal value ends here unless an animation runs on the key path: the value shown
    // may then still differ from the target.
    if (after == before && !animating) return;
    // The key path serves as the key, so addAnimation() replaces the entry an earlier change left
    // under it.
    if (auto action = actionFor(keyPath, from, after)) addAnimation(action, std::string(keyPath));
}

// Builds the implicit animation for a change, or returns null when the change should simply apply.
// A view's layer animates only within an animation context and takes its timing from there; a
// layer without a view takes the transaction's timing, and only once it has a superlayer.
std::shared_ptr<Animation> Layer::actionFor(std::string_view keyPath, const AnimatableValue& from,
                                            const AnimatableValue& to) {
    if (Transaction::disableActions() || from == to) return nullptr;
    AnimationContext* context = AnimationContext::current();
    if (context && (context->animationsDisabled || context->timelineOnly)) return nullptr;
    auto animation = BasicAnimation::withKeyPath(std::string(keyPath));
    animation->fromValue = from;
    animation->toValue = to;
    if (view_) {
        if (!context) return nullptr;
        // A collecting context is told of the change, but the new value applies without an
        // animation.
        if (context->collectOnly) {
            if (context->recorded) context->recorded(*this, keyPath, from, to);
            return nullptr;
        }
        if (context->duration <= 0 && !context->spring) return nullptr;
        animation->duration = context->duration;
        // On a time source of its own the animation begins after just the delay; otherwise the
        // delay counts from now in this layer's local time, the clock animationTime() reads for
        // it.
        animation->beginTime =
            context->timeSource ? context->delay : localTime(currentMediaTime()) + context->delay;
        animation->timeSource = context->timeSource;
        animation->timingFunction = context->curve;
        animation->spring = context->spring;
        // Shows the old value during the delay; the model already holds the new one and would
        // otherwise be seen first.
        animation->fillMode = FillMode::Backwards;
        animation->allowsUserInteraction = context->allowUserInteraction;
        if (context->repeat) animation->repeatCount = Animation::infinity;
        animation->autoreverses = context->autoreverse;
        if (context->group) {
            // The group is entered here and left by the stop handler, which also runs when the
            // animation is replaced or removed early.
            context->group->add();
            animation->stopHandlers.push_back([g = context->group](bool finished) { g->done(finished); });
        }
        if (context->recorded) context->recorded(*this, keyPath, from, to);
        return animation;
    }
    if (superlayer_.expired()) return nullptr;
    animation->duration = Transaction::animationDuration();
    animation->timingFunction = Transaction::animationTimingFunction();
    return animation;
}

// Tree.

void Layer::adopt(const std::shared_ptr<Layer>& layer) {
    MURVEL_CHECK_MAIN_QUEUE("views::Layer");
    // Takes the layer out of its old list, so that it never sits in two, and links it to this one;
    // the caller must still insert it into sublayers_.
    if (auto old = layer->superlayer()) {
        auto& list = old->sublayers_;
        list.erase(std::remove(list.begin(), list.end(), layer), list.end());
    }
    layer->superlayer_ = base::weakSelf(this);
    setNeedsRedraw();
}

void Layer::addSublayer(const std::shared_ptr<Layer>& layer) {
    insertSublayer(layer, sublayers_.size());
}

void Layer::insertSublayer(const std::shared_ptr<Layer>& layer, size_t index) {
    if (!layer || layer.get() == this) return;
    adopt(layer);
    // adopt() may have shortened this very list: adding again one of three sublayers passes index
    // 3 when only two are left.
    index = std::min(index, sublayers_.size());
    sublayers_.insert(sublayers_.begin() + static_cast<std::ptrdiff_t>(index), layer);
}

void Layer::insertSublayerBelow(const std::shared_ptr<Layer>& layer, const Layer* sibling) {
    if (!layer) return;
    adopt(layer);
    // Searched after adopt(), whose erasing could invalidate an earlier iterator. If the sibling
    // is not found, the layer goes to the start of the list.
    auto it = std::find_if(sublayers_.begin(), sublayers_.end(), [&](auto& l) { return l.get() == sibling; });
    sublayers_.insert(it == sublayers_.end() ? sublayers_.begin() : it, layer);
}

void Layer::insertSublayerAbove(const std::shared_ptr<Layer>& layer, const Layer* sibling) {
    if (!layer) return;
    adopt(layer);
    auto it = std::find_if(sublayers_.begin(), sublayers_.end(), [&](auto& l) { return l.get() == sibling; });
    // If the sibling is not found, the layer goes to the end of the list.
    sublayers_.insert(it == sublayers_.end() ? sublayers_.end() : it + 1, layer);
}

void Layer::replaceSublayer(const Layer* old, const std::shared_ptr<Layer>& replacement) {
    auto it = std::find_if(sublayers_.begin(), sublayers_.end(), [&](auto& l) { return l.get() == old; });
    if (it == sublayers_.end() || !replacement) return;
    // An index is kept because the removal invalidates the iterator.
    size_t index = static_cast<size_t>(it - sublayers_.begin());
    (*it)->removeFromSuperlayer();
    insertSublayer(replacement, index);
}

void Layer::removeFromSuperlayer() {
    MURVEL_CHECK_MAIN_QUEUE("views::Layer");
    auto parent = superlayer();
    if (!parent) return;
    // Keeps the layer alive until the end, as the parent's list may hold the last reference to it.
    auto self = shared_from_this();
    auto& list = parent->sublayers_;
    list.erase(std::remove(list.begin(), list.end(), self), list.end());
    superlayer_.reset();
    setNeedsRedraw();
}

std::vector<std::shared_ptr<Layer>> Layer::sublayersInDrawingOrder() const {
    auto ordered = sublayers_;
    // A stable sort keeps sublayers of equal zPosition in list order; it works on a copy, so the
    // list itself does not change.
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](auto& a, auto& b) { return a->model_.zPosition < b->model_.zPosition; });
    return ordered;
}

bool Layer::isDescendantOf(const Layer* ancestor) const {
    for (const Layer* l = this; l; l = l->superlayer_.lock().get()) {
        // A layer counts as a descendant of itself.
        if (l == ancestor) return true;
    }
    return false;
}

// Conversions.

gfx::Point Layer::pointToSuperlayer(gfx::Point p) const {
    const auto& s = model_;
    // Measures the point from the anchor, about which the transform works, then adds the position,
    // where the anchor lies in the superlayer. With bounds of 100 by 50, a centred anchor and
    // position (60, 45), the point (0, 0) becomes (-50, -25) and then (10, 20).
    gfx::Point local{p.x - s.bounds.origin.x - s.anchorPoint.x * s.bounds.size.width,
                     p.y - s.bounds.origin.y - s.anchorPoint.y * s.bounds.size.height};
    gfx::Point moved = s.transform.isIdentity() ? local : s.transform.apply(local);
    moved = moved + s.position;
    // The superlayer's sublayer transform works about the centre of its bounds.
    if (auto super = superlayer_.lock(); super && !super->model_.sublayerTransform.isIdentity()) {
        const auto& b = super->model_.bounds;
        gfx::Point pivot{b.origin.x + b.size.width / 2, b.origin.y + b.size.height / 2};
        moved = super->model_.sublayerTransform.apply(moved - pivot) + pivot;
    }
    return moved;
}

gfx::Point Layer::pointFromSuperlayer(gfx::Point p) const {
    const auto& s = model_;
    // Undoes the steps of pointToSuperlayer() in reverse order: sublayer transform, position,
    // transform, anchor. A change to one of the two methods needs the same change in the other.
    if (auto super = superlayer_.lock(); super && !super->model_.sublayerTransform.isIdentity()) {
        const auto& b = super->model_.bounds;
        gfx::Point pivot{b.origin.x + b.size.width / 2, b.origin.y + b.size.height / 2};
        p = super->model_.sublayerTransform.inverted().apply(p - pivot) + pivot;
    }
    gfx::Point local = p - s.position;
    if (!s.transform.isIdentity()) local = s.transform.inverted().apply(local);
    return {local.x + s.bounds.origin.x + s.anchorPoint.x * s.bounds.size.width,
            local.y + s.bounds.origin.y + s.anchorPoint.y * s.bounds.size.height};
}

gfx::Point Layer::convertPointTo(gfx::Point p, const Layer* to) const {
    if (to == this) return p;
    // Up to the root, then down to `to`.
    for (const Layer* l = this; l; l = l->superlayer_.lock().get()) {
        // Met on the way up, `to` is an ancestor and the point is already in its coordinates.
        if (l == to) return p;
        // The root's own position is not applied, so a null `to` gives the point in the root's
        // coordinates.
        if (!l->superlayer_.lock()) break;
        p = l->pointToSuperlayer(p);
    }
    if (!to) return p;
    // Collected from `to` upwards and walked backwards, hence from the root down. The result has a
    // meaning only if both layers share a root.
    std::vector<const Layer*> chain;
    for (const Layer* l = to; l && l->superlayer_.lock(); l = l->superlayer_.lock().get()) chain.push_back(l);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) p = (*it)->pointFromSuperlayer(p);
    return p;
}

gfx::Point Layer::convertPointFrom(gfx::Point p, const Layer* from) const {
    // Null stands for the root's coordinates, as a null `to` does in convertPointTo().
    if (!from) {
        std::vector<const Layer*> chain;
        for (const Layer* l = this; l && l->superlayer_.lock(); l = l->superlayer_.lock().get())
            chain.push_back(l);
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) p = (*it)->pointFromSuperlayer(p);
        return p;
    }
    return from->convertPointTo(p, this);
}

namespace {
// Maps all four corners, since under a rotation any of them can become the outermost: a square of
// side 10 turned by 45 degrees gets a box about 14.1 wide.
gfx::Rect boundingBox(const gfx::Rect& r, const std::function<gfx::Point(gfx::Point)>& map) {
    gfx::Point corners[4] = {map({r.minX(), r.minY()}), map({r.maxX(), r.minY()}), map({r.minX(), r.maxY()}),
                             map({r.maxX(), r.maxY()})};
    double x0 = corners[0].x, x1 = x0, y0 = corners[0].y, y1 = y0;
    for (auto& c : corners) {
        x0 = std::min(x0, c.x);
        x1 = std::max(x1, c.x);
        y0 = std::min(y0, c.y);
        y1 = std::max(y1, c.y);
    }
    return {x0, y0, x1 - x0, y1 - y0};
}
}  // namespace

gfx::Rect Layer::convertRectTo(const gfx::Rect& r, const Layer* to) const {
    return boundingBox(r, [&](gfx::Point p) { return convertPointTo(p, to); });
}

gfx::Rect Layer::convertRectFrom(const gfx::Rect& r, const Layer* from) const {
    return boundingBox(r, [&](gfx::Point p) { return convertPointFrom(p, from); });
}

// Animations.

void Layer::addAnimation(const std::shared_ptr<Animation>& animation, const std::string& key) {
    MURVEL_CHECK_MAIN_QUEUE("views::Layer");
    if (!animation) return;
    // The layer runs a copy, so the duration, begin time and handlers filled in below do not reach
    // the caller's object; animationForKey() returns the copy.
    auto copy = animation->clone();
    if (copy->duration <= 0) copy->duration = Transaction::animationDuration();
    // A begin time of 0 stands for now, in local time; with a time source it stays 0 on that
    // source.
    if (copy->beginTime == 0 && !copy->timeSource) copy->beginTime = localTime(currentMediaTime());
    for (auto& group : Transaction::openGroups()) {
        group->add();
        copy->stopHandlers.push_back([group](bool finished) { group->done(finished); });
    }
    // Without a key the copy's address serves as one; it stays unique among the entries, since
    // each entry keeps its animation alive.
    std::string entryKey =
        key.empty() ? "animation-" + std::to_string(reinterpret_cast<uintptr_t>(copy.get())) : key;
    auto it = std::find_if(animations_.begin(), animations_.end(),
                           [&](const Entry& e) { return e.key == entryKey; });
    if (it != animations_.end()) {
        detachEntry(*it, false, nullptr);
        animations_.erase(it);
    }
    animations_.push_back(Entry{entryKey, copy});
    setNeedsRedraw();
    AnimationEngine::shared().watch(shared_from_this());
}

std::shared_ptr<Animation> Layer::animationForKey(const std::string& key) const {
    for (auto& e : animations_) {
        if (e.key == key) return e.animation;
    }
    return nullptr;
}

std::vector<std::string> Layer::animationKeys() const {
    std::vector<std::string> keys;
    for (auto& e : animations_) keys.push_back(e.key);
    return keys;
}

// Ends an entry before its time. The `stopped` flag makes a second call do nothing, so the stop is
// told once. The callbacks go to `events` or the engine instead of being called here, while the
// caller is still working on animations_.
void Layer::detachEntry(Entry& entry, bool finished, std::vector<std::function<void()>>* events) {
    if (entry.stopped) return;
    entry.stopped = true;
    auto a = entry.animation;
    bool started = entry.started;
    auto callback = [a, finished, started] {
        // An animation removed before it began still reports a start, so callbacks get a start
        // before each stop.
        if (!started) runStart(a);
        runStop(a, finished);
    };
    if (events) {
        events->push_back(std::move(callback));
    } else {
        AnimationEngine::shared().post(std::move(callback));
    }
}

void Layer::removeAnimationForKey(const std::string& key) {
    MURVEL_CHECK_MAIN_QUEUE("views::Layer");
    auto it =
        std::find_if(animations_.begin(), animations_.end(), [&](const Entry& e) { return e.key == key; });
    if (it == animations_.end()) return;
    detachEntry(*it, false, nullptr);
    animations_.erase(it);
    setNeedsRedraw();
}

void Layer::removeAllAnimations() {
    MURVEL_CHECK_MAIN_QUEUE("views::Layer");
    for (auto& e : animations_) detachEntry(e, false, nullptr);
    animations_.clear();
    setNeedsRedraw();
}

bool Layer::hasRunningAnimations(double now) const {
    // An animation whose begin time is still to come counts as running. The 1e-6 margin is the one
    // processFrame() uses, so both agree on when an animation is over.
    return std::any_of(animations_.begin(), animations_.end(), [&](const Entry& e) {
        return !e.stopped &&
               e.animation->elapsed(animationTime(*e.animation, now)) < e.animation->activeDuration() - 1e-6;
    });
}

bool Layer::hasAnimationsInProgress(double now, double until) const {
    // Counts animations that overlap the span: begun by `until` and not over at `now`. One that
    // runs from 2 to 3 counts for the span 1 to 2.5, but not for 0 to 1.
    return std::any_of(animations_.begin(), animations_.end(), [&](const Entry& e) {
        const auto& a = *e.animation;
        return !e.stopped && a.elapsed(animationTime(a, until)) >= 0 &&
               a.elapsed(animationTime(a, now)) < a.activeDuration() - 1e-6;
    });
}

bool Layer::blocksInteraction(double now) const {
    // The begin is not tested, so an animation blocks touches during its delay too.
    return std::any_of(animations_.begin(), animations_.end(), [&](const Entry& e) {
        return !e.stopped && !e.animation->allowsUserInteraction &&
               e.animation->elapsed(animationTime(*e.animation, now)) < e.animation->activeDuration() - 1e-6;
    });
}

double Layer::nextEventTime() const {
    // Stays infinite when no start or end is left to report; an endless animation adds only its
    // start.
    double next = Animation::infinity;
    for (auto& e : animations_) {
        const auto& a = e.animation;
        // Layer time back to media time (animations on a time source of their own are already there).
        auto media = [&](double t) { return a->timeSource ? t : mediaTimeAtLocal(t); };
        if (!e.started) next = std::min(next, media(a->mediaTimeAtElapsed(0)));
        if (!e.stopped) {
            double active = a->activeDuration();
            if (!std::isinf(active)) next = std::min(next, media(a->mediaTimeAtElapsed(active)));
        }
    }
    return next;
}

void Layer::processFrame(double now, std::vector<std::function<void()>>& events) {
    bool changed = false;
    for (size_t i = 0; i < animations_.size();) {
        Entry& e = animations_[i];
        const auto& a = e.animation;
        const double time = animationTime(*a, now);
        // The start is queued before the end is tested, so an animation that fits between two
        // frames still reports both, in order.
        if (!e.started && a->elapsed(time) >= -1e-6) {
            e.started = true;
            events.push_back([a] { runStart(a); });
        }
        // While its time source stands still an animation is not ended, even at its full length;
        // it is tested again once the source advances.
        bool held = a->timeSource && !a->timeSource->isAdvancing();
        if (!e.stopped && !held && a->elapsed(time) >= a->activeDuration() - 1e-6) {
            // Matters for entries kept after completion: they are not ended twice, yet go on
            // shaping presentation().
            e.stopped = true;
            changed = true;
            events.push_back([a] { runStop(a, true); });
            if (a->removedOnCompletion) {
                // The queued events hold their own reference to the animation, which therefore
                // outlives its entry. The next entry moves to index i, so i does not advance.
                animations_.erase(animations_.begin() + static_cast<std::ptrdiff_t>(i));
                continue;
            }
        }
        ++i;
    }
    // While animations remain each frame asks for a redraw, as their values may have moved.
    if (changed || !animations_.empty()) setNeedsRedraw();
}

// Timing.

double Layer::localTime(double mediaTime) const {
    auto parent = superlayer_.lock();
    const double t = parent ? parent->localTime(mediaTime) : mediaTime;
    // Applied to the parent's time, from the root down: a begin time of 2, speed 0.5 and offset 1
    // turn a parent time of 10 into 5.
    return (t - beginTime_) * speed_ + timeOffset_;
}

double Layer::mediaTimeAtLocal(double t) const {
    // A layer held still (or running backwards) does not reach a later time.
    if (speed_ <= 0) return Animation::infinity;
    // Undoes localTime(), this layer first and then its parents: with the same timing, 5 goes back
    // to (5 - 1) / 0.5 + 2 = 10.
    const double parentTime = (t - timeOffset_) / speed_ + beginTime_;
    auto parent = superlayer_.lock();
    return parent ? parent->mediaTimeAtLocal(parentTime) : parentTime;
}

double Layer::convertTime(double t, const Layer* from) const {
    // Goes through media time, the clock all layers share; without `from`, t is taken as media
    // time already.
    return localTime(from ? from->mediaTimeAtLocal(t) : t);
}

double Layer::animationTime(const Animation& animation, double now) const {
    // An animation with a time source is not touched by the speed, offset or begin time of the
    // layers.
    return animation.timeSource ? now : localTime(now);
}

void Layer::timingChanged() {
    MURVEL_CHECK_MAIN_QUEUE("views::Layer");
    setNeedsRedraw();
    // This layer's animations and its sublayers' now run on another time line.
    if (auto self = base::weakSelf(this).lock(); self && !animations_.empty())
        AnimationEngine::shared().watch(self);
    for (const auto& sublayer : sublayers_) sublayer->timingChanged();
}

// Drawing.

void Layer::setNeedsDisplay() {
    MURVEL_CHECK_MAIN_QUEUE("views::Layer");
    needsDisplay_ = true;
    contentCache.reset();
    contentChanged();
}

void Layer::drawInContext(gfx::Context& context) {
    if (view_) view_->drawLayerContent(context);
}

bool Layer::drawsContent() const {
    return view_ && view_->drawsContent();
}

bool Layer::drawsConcurrently() const {
    // A layer with nothing to draw holds no thread up, so it answers yes. One that draws content
    // without a view answers no unless its class overrides this.
    return !drawsContent() || (view_ && view_->drawsConcurrently());
}

}  // namespace views
