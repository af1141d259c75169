#include "ViewControllers/timeline/TimelineView.h"

#include <algorithm>
#include <cmath>

#include "base/Calendar.h"
#include "base/Clock.h"
#include "base/DispatchQueue.h"
#include "gfx/Image.h"
#include "shell/ApplicationHints.h"
#include "views/Animation.h"
#include "views/BasicAnimation.h"
#include "views/DisplayLink.h"
#include "views/LongPressGestureRecognizer.h"
#include "views/PinchGestureRecognizer.h"
#include "views/Screen.h"
#include "views/TapGestureRecognizer.h"
#include "views/Transaction.h"

namespace murvel {

namespace {

constexpr double kAxisBandHalf = 20;

// Changes to the disc and ruler layers take effect at once: they move on the frame loop, not by implicit
// animations.
struct WithoutActions {
    WithoutActions() {
        views::Transaction::begin();
        views::Transaction::setDisableActions(true);
    }
    ~WithoutActions() { views::Transaction::commit(); }
};

}  // namespace

const double TimelineView::DiscScale[4][4] = {
    {1.0, 1.3, 1.5, 1.7}, {0.7, 1.0, 1.3, 1.5}, {0.5, 0.7, 1.0, 1.3}, {0.3, 0.5, 0.7, 1.0}};
const double TimelineView::DiscOpacity[4][4] = {
    {1.0, 0.9, 0.0, 0.0}, {0.9, 1.0, 0.9, 0.0}, {0.0, 0.9, 1.0, 0.9}, {0.0, 0.0, 0.9, 1.0}};

TimelineView::TimelineView(const gfx::Rect& frame) : views::View(frame) {}

TimelineView::~TimelineView() {
    if (displayLink_) displayLink_->invalidate();
}

std::shared_ptr<TimelineView> TimelineView::create(const gfx::Rect& frame) {
    return std::make_shared<TimelineView>(frame);
}

int TimelineView::dataLevelForZoomFactor(double factor) {
    if (factor <= 8e-6) return 0;
    if (factor <= 1.5e-4) return 1;
    if (factor <= 0.0025) return 2;
    return 3;
}

base::Date TimelineView::alignTimeToPeriod(base::Date date, int level) {
    base::Calendar calendar;
    switch (level) {
        case 0: {
            int year = calendar.component(base::CalendarUnit::Year, date);
            return TimelineRulersLayer::dateFrom(year - ((year % 10) + 10) % 10, 1, 1, 0, &calendar)
                .value_or(date);
        }
        case 1:
            return calendar.startOf(base::CalendarUnit::Year, date);
        case 2:
            return calendar.startOf(base::CalendarUnit::Month, date);
        case 3:
            return calendar.startOf(base::CalendarUnit::Day, date);
        default:
            return date;
    }
}

base::Date TimelineView::nextPeriod(base::Date date, int level) {
    base::Calendar calendar;
    switch (level) {
        case 0:
            return calendar.dateByAdding(base::CalendarUnit::Year, 10, date);
        case 1:
            return calendar.dateByAdding(base::CalendarUnit::Year, 1, date);
        case 2:
            return calendar.dateByAdding(base::CalendarUnit::Month, 1, date);
        case 3:
            return calendar.dateByAdding(base::CalendarUnit::Day, 1, date);
        default:
            return date;
    }
}

void TimelineView::seedRandom(std::uint64_t seed) {
    randomState_ = seed ? seed : 1;
    physicsSeed_ = seed;
    if (physicsEngine_) physicsEngine_->seed(seed);
}

double TimelineView::linkTime() const {
    // The display link's clock; read now rather than at its last frame, since the link pauses while the
    // view is at rest.
    return views::currentMediaTime();
}

void TimelineView::setup() {
    if (isSetUp_) return;
    isSetUp_ = true;
    WithoutActions quiet;
    setClipsToBounds(true);
    scale_ = 0.1;
    currentFrame_ = frame();
    const double screenScale = views::Screen::main().scale();

    dataLayer_ = views::Layer::create();
    dataLayer_->setBackgroundColor(gfx::Color::white());
    dataLayer_->setContentsScale(screenScale);
    dataLayer_->setFrame(bounds());
    layer()->addSublayer(dataLayer_);

    headerAndRulerLayer_ = TimelineRulersLayer::create();
    headerAndRulerLayer_->setContentsScale(screenScale);
    headerAndRulerLayer_->updateScale(0.01, 0);
    headerAndRulerLayer_->updateLoadStatuses(loadStatuses_);
    headerAndRulerLayer_->setFrame(bounds());
    headerAndRulerLayer_->setDrawsInPieces(true);
    layer()->addSublayer(headerAndRulerLayer_);

    // The scroller draws nothing: it turns drags and flings into offsets, over the whole view.
    scroller_ = views::ScrollView::create(bounds());
    scroller_->setBackgroundColor(gfx::Color::clear());
    scroller_->showsVerticalScrollIndicator = false;
    scroller_->showsHorizontalScrollIndicator = false;
    scroller_->bounces = false;
    scroller_->setContentInsetAdjustmentBehavior(views::ContentInsetAdjustmentBehavior::Never);
    scroller_->scrollsToTop = true;
    scroller_->setContentSize({bounds().width(), ContentHeight});
    scroller_->setContentOffset({0, ContentMiddle});
    addSubview(scroller_);
    scroller_->delegate = std::static_pointer_cast<TimelineView>(shared_from_this());

    std::weak_ptr<TimelineView> weak = self();
    pinch_ = std::make_shared<views::PinchGestureRecognizer>([weak](views::GestureRecognizer& g) {
        auto view = weak.lock();
        if (!view) return;
        auto& pinch = static_cast<views::PinchGestureRecognizer&>(g);
        switch (g.state()) {
            case views::GestureState::Began:
                view->pinchBegan();
                [[fallthrough]];
            case views::GestureState::Changed:
                view->pinchChanged(pinch.scale(), g.locationInView(view.get()).y);
                break;
            case views::GestureState::Ended:
            case views::GestureState::Cancelled:
                view->pinchEnded();
                break;
            default:
                break;
        }
    });
    pinch_->delegate = std::static_pointer_cast<views::GestureRecognizerDelegate>(self());
    addGestureRecognizer(pinch_);
    tap_ = std::make_shared<views::TapGestureRecognizer>([weak](views::GestureRecognizer& g) {
        if (auto view = weak.lock(); view && g.state() == views::GestureState::Recognized)
            view->handleShortPress(g.locationInView(view.get()));
    });
    addGestureRecognizer(tap_);
    longPress_ = std::make_shared<views::LongPressGestureRecognizer>([weak](views::GestureRecognizer& g) {
        if (auto view = weak.lock(); view && g.state() == views::GestureState::Began)
            view->handleLongPress(g.locationInView(view.get()));
    });
    addGestureRecognizer(longPress_);

    contentOffsetAdjustment_ = 0;
    loadStatuses_.reserve(10);
    discs_.reserve(10);
    physicsEngine_ =
        std::make_unique<TimelinePhysics>(frame(), physicsSeed_ ? physicsSeed_ : std::random_device{}());
    displayLink_ = views::DisplayLink::create([weak](views::DisplayLink&) {
        if (auto view = weak.lock()) view->displayLinkTick();
    });
    displayLink_->start();
    isScrolling_ = true;
    isAnimating_ = isAutoZooming_ = isPinching_ = false;
    scrollLastY_ = std::numeric_limits<double>::max();
    scrollLastTime_ = 0;
    scrollSpeed_ = 100'000;
    lastSlowLoadTime_ = 0;
}

void TimelineView::wake() {
    if (displayLink_) displayLink_->setPaused(false);
}

double TimelineView::currentPosition() const {
    return contentOffsetAdjustment_ + (scroller_ ? scroller_->contentOffset().y : 0);
}

double TimelineView::positionForFramePosition(double y) const {
    return (y + currentPosition()) / scale_;
}

void TimelineView::clearContent() {
    WithoutActions quiet;
    for (const auto& disc : discs_) {
        if (disc->finalIconLayer) disc->finalIconLayer->removeFromSuperlayer();
        if (disc->finalPhotoLayer) disc->finalPhotoLayer->removeFromSuperlayer();
    }
    for (const auto& animator : swapAnimators_)
        if (animator->isRemoval())
            for (const auto& disc : animator->items()) {
                if (disc->finalIconLayer) disc->finalIconLayer->removeFromSuperlayer();
                if (disc->finalPhotoLayer) disc->finalPhotoLayer->removeFromSuperlayer();
            }
    discs_.clear();
    // A zoom under way ends where it was going (and whole), not where the clearing caught it.
    finishZooms();
    swapAnimators_.clear();
    loadStatuses_.clear();
    if (headerAndRulerLayer_) {
        headerAndRulerLayer_->updateLoadStatuses(loadStatuses_);
        headerAndRulerLayer_->redraw();
    }
}

void TimelineView::finishZooms() {
    if (zoomAnimators_.empty()) return;
    const auto last = zoomAnimators_.back();
    zoomAnimators_.clear();
    isAutoZooming_ = false;
    changeScale(last->endScale(), last->center());
    changeScale(TimelineRulersLayer::wholeScale(scale_), last->center());
}

bool TimelineView::settleZoom(double centerAt) {
    const double whole = TimelineRulersLayer::wholeScale(scale_);
    if (whole == scale_) return false;
    auto settle = std::make_shared<TimelineZoomAnimator>(SettleZoomDuration, scale_, whole, centerAt);
    settle->startAnimation(linkTime());
    zoomAnimators_.push_back(settle);
    isAutoZooming_ = true;
    wake();
    return true;
}

void TimelineView::reloadContent() {
    clearContent();
    loadDataForCurrentPosition();
}

TimelineView::Content TimelineView::takeContent() {
    WithoutActions quiet;
    // What runs ends as it would have ended: the zoom at its (whole) end scale, the discs shrinking away
    // gone, those growing in at their size, the header at its inset.
    finishZooms();
    for (const auto& animator : std::vector(swapAnimators_)) endSwap(*animator);
    swapAnimators_.clear();
    if (headerAnimator_ && headerAndRulerLayer_) {
        headerAndRulerLayer_->setContentInset(
            headerAnimator_->insetForTime(std::numeric_limits<double>::max()));
        headerAnimator_.reset();
    }
    Content content;
    content.scale = scale_;
    content.currentPosition = currentPosition();
    content.range = range_;
    content.leftRight = leftRight_;
    // Periods still waiting are asked for again when the content comes back: their answers are dropped
    // meanwhile.
    for (const auto& status : loadStatuses_)
        if (status->loaded) content.loadStatuses.push_back(status);
    if (dataLayer_) content.layers = dataLayer_->sublayers();
    for (const auto& layer : content.layers) {
        layer->removeFromSuperlayer();
        // The pictures are drawn again when the content shows.
        layer->setContents(nullptr);
    }
    for (const auto& disc : discs_) disc->photoImage.reset();
    content.discs = std::move(discs_);
    discs_.clear();
    loadStatuses_.clear();
    if (headerAndRulerLayer_) {
        headerAndRulerLayer_->updateLoadStatuses(loadStatuses_);
        headerAndRulerLayer_->redraw();
    }
    return content;
}

void TimelineView::restoreContent(Content content) {
    if (!scroller_) return;
    clearContent();
    WithoutActions quiet;
    if (content.scale > 0 && content.scale != scale_) {
        scale_ = content.scale;
        if (auto delegate = dataDelegate.lock()) delegate->changedZoomFactor(*this, scale_);
    }
    const double h = std::round(scroller_->contentSize().height / 2);
    scrollLastY_ = std::numeric_limits<double>::max();
    scroller_->setContentOffset({0, h});
    contentOffsetAdjustment_ = content.currentPosition - h;
    range_ = content.range;
    leftRight_ = content.leftRight;
    discs_ = std::move(content.discs);
    loadStatuses_ = std::move(content.loadStatuses);
    for (const auto& layer : content.layers) dataLayer_->addSublayer(layer);
    // The discs rest where they were: one frame places them, and the force model has nothing to settle.
    framesSinceChange_ = SettleFrames;
    isScrolling_ = false;
    isAnimating_ = true;
    refreshRulers(true);
    wake();
    if (!picturesReleased_) redrawPictures();
    loadDataForCurrentPosition();
}

void TimelineView::setDirectPosition(double position, bool loadData) {
    if (!scroller_) return;
    double h = std::round(scroller_->contentSize().height / 2);
    contentOffsetAdjustment_ = position * scale_ - h - bounds().height() / 2;
    scrollLastY_ = std::numeric_limits<double>::max();
    scroller_->setContentOffset({0, h});
    isScrolling_ = true;
    wake();
    if (loadData) loadDataForCurrentPosition();
}

void TimelineView::setPosition(base::Date date, double zoomFactor, double centerAt, bool loadData) {
    setDirectPosition(TimelineRulersLayer::positionFromDate(date), false);
    const auto& inset = headerAndRulerLayer_->contentInset();
    double h = bounds().height();
    changeScale(zoomFactor, inset.top + (h - inset.top - inset.bottom) * centerAt);
    if (loadData) loadDataForCurrentPosition();
}

double TimelineView::getZoomFactor(int direction) const {
    if (direction == 1) return std::min(scale_ * 4, TimelineRulersLayer::getMaxZoomScale());
    if (direction == -1) return std::max(scale_ / 4, TimelineRulersLayer::getMinZoomScale());
    return scale_;
}

void TimelineView::changeScale(double s, double centerAt) {
    if (s == scale_ || s <= 0 || scale_ <= 0) return;
    double offset = scroller_ ? scroller_->contentOffset().y : 0;
    contentOffsetAdjustment_ =
        s * (centerAt + contentOffsetAdjustment_ + offset) / scale_ - offset - centerAt;
    // A disc keeps its distance from its anchor in points: a zoom stretches the axis, not the gaps the force
    // model made between the discs, which would otherwise fly back to their anchors for seconds.
    const double ratio = scale_ / s;
    for (const auto& disc : discs_) disc->setY(disc->anchorY() + (disc->y() - disc->anchorY()) * ratio);
    scale_ = s;
    // Nor does a zoom carry the records out of their range: zoomed out near an end, that end stays put.
    keepWithinContentRange();
    isScrolling_ = true;
    wake();
    if (auto delegate = dataDelegate.lock()) delegate->changedZoomFactor(*this, s);
}

void TimelineView::zoomToFactor(double factor, double duration, double centerAt) {
    if (duration <= 0) {
        changeScale(TimelineRulersLayer::wholeScale(factor), centerAt);
        loadDataForCurrentPosition();
        return;
    }
    if (factor == scale_) return;
    auto animator = std::make_shared<TimelineZoomAnimator>(duration, scale_, factor, centerAt);
    animator->startAnimation(linkTime());
    zoomAnimators_.push_back(animator);
    isAutoZooming_ = true;
    wake();
}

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

std::shared_ptr<TimelineLoadStatus> TimelineView::findLoadStatus(base::Date period, int level) const {
    for (const auto& status : loadStatuses_)
        if (status->level == level && status->period == period) return status;
    return nullptr;
}

bool TimelineView::hasPendingStatus() const {
    // Only a load of the level shown can still be answered; one of a level left behind stays unloaded for
    // good, and would keep the frame loop redrawing its marks while nothing else changes.
    const int level = dataLevelForZoomFactor(scale_);
    return std::any_of(loadStatuses_.begin(), loadStatuses_.end(),
                       [level](const auto& s) { return !s->loaded && s->level == level; });
}

void TimelineView::loadDataForCurrentPosition() {
    if (!scroller_) return;
    const int level = dataLevelForZoomFactor(scale_);
    const double h = bounds().height();
    base::Date earliest = TimelineRulersLayer::dateFromPosition(positionForFramePosition(1.5 * h));
    base::Date latest = TimelineRulersLayer::dateFromPosition(positionForFramePosition(-0.5 * h));
    base::Date date = earliest;
    // A window holds a few periods; the guard only stops a runaway loop on a broken calendar.
    for (int guard = 0; date < latest && guard < 1000; ++guard) {
        base::Date period = alignTimeToPeriod(date, level);
        base::Date next = nextPeriod(period, level);
        if (!findLoadStatus(period, level)) {
            auto status = std::make_shared<TimelineLoadStatus>();
            status->level = level;
            status->period = period;
            status->loaded = false;
            status->endPosition = TimelineRulersLayer::positionFromDate(period);
            status->startPosition = TimelineRulersLayer::positionFromDate(next);
            loadStatuses_.push_back(status);
            refreshRulers(true);
            wake();
            if (auto delegate = dataDelegate.lock()) delegate->requestDataForLevel(*this, level, period);
        }
        if (next <= date) break;
        date = next;
    }
}

void TimelineView::removeLoadStatuses(const TimelineLoadStatus& loaded) {
    const base::Date start = loaded.period, end = nextPeriod(loaded.period, loaded.level);
    std::erase_if(loadStatuses_, [&](const std::shared_ptr<TimelineLoadStatus>& other) {
        if (other.get() == &loaded) return false;
        base::Date otherStart = other->period, otherEnd = nextPeriod(other->period, other->level);
        bool startInside = otherStart >= start && otherStart < end;
        bool endInside = otherEnd > start && otherEnd <= end;
        bool encloses = otherStart <= start && otherEnd > end;
        return startInside || endInside || encloses;
    });
}

std::size_t TimelineView::findPositionInData(double position) const {
    // discs_ is sorted by descending position: the first index at or below `position`.
    auto it = std::partition_point(discs_.begin(), discs_.end(), [position](const TimelineDiscItemPtr& d) {
        return d->position() > position;
    });
    return static_cast<std::size_t>(it - discs_.begin());
}

void TimelineView::updateData(std::vector<TimelineDiscItemPtr> discs, int level, base::Date period) {
    auto status = findLoadStatus(period, level);
    if (!status) return;
    if (dataLevelForZoomFactor(scale_) != level) {
        // The view has left that level: the answer is dropped, and with it the status, so that the period is
        // asked for again when the view comes back (a status left waiting would never load).
        std::erase(loadStatuses_, status);
        refreshRulers(true);
        return;
    }
    WithoutActions quiet;
    const double now = linkTime();
    const base::Date next = nextPeriod(period, level);
    std::size_t from = findPositionInData(TimelineRulersLayer::positionFromDate(period));
    std::size_t to = findPositionInData(TimelineRulersLayer::positionFromDate(next));
    // Positions fall as time goes on: the period's discs lie between its next start and its own start.
    if (from > to) std::swap(from, to);
    const bool removing = to > from;
    if (removing) {
        auto removal = std::make_shared<TimelineRemoveDiscAnimator>(0.3);
        removal->startAnimation(now);
        for (std::size_t i = from; i < to; ++i) removal->addItem(discs_[i]);
        swapAnimators_.push_back(removal);
    }
    status->loaded = true;
    removeLoadStatuses(*status);
    refreshRulers(true);

    // An answer that neither brings discs nor takes any away (a period without records) moves nothing: the
    // settling of the discs already shown goes on as it was, rather than for a second more.
    const bool adding =
        std::any_of(discs.begin(), discs.end(), [](const auto& disc) { return disc != nullptr; });
    if (!adding && !removing) return;
    if (adding) {
        auto addition = std::make_shared<TimelineAddDiscAnimator>(0.7);
        addition->startAnimation(now);
        for (const auto& disc : discs) {
            if (!disc) continue;
            disc->animator = addition;
            disc->setPosition(disc->position() - LevelOffset[std::clamp(level, 0, 3)]);
            prepareDiscItemForUse(*disc);
            setupDataLayers(disc);
            discs_.insert(discs_.begin() + static_cast<std::ptrdiff_t>(findPositionInData(disc->position())),
                          disc);
            addition->addItem(disc);
        }
        swapAnimators_.push_back(addition);
    }
    framesSinceChange_ = 0;
    isAnimating_ = true;
    wake();
}

void TimelineView::prepareDiscItemForUse(TimelineDiscItem& item) {
    const double w = bounds().width();
    const double half = w / 2 - kAxisBandHalf;
    randomState_ = randomState_ * 6364136223846793005ull + 1442695040888963407ull;
    int jitter = static_cast<int>((randomState_ >> 33) % 21) - 10;
    double anchor = (leftRight_ ? half / 2 : half + 40 + half / 2) + jitter;
    item.setAnchorX(std::round(anchor));
    item.setAnchorY(std::round(item.position()));
    item.setRadius(item.wantedRadius());
    item.setScale(1.0);
    item.setFriction(item.wantedFriction());
    item.setX(item.anchorX());
    item.setY(item.anchorY());
    leftRight_ = !leftRight_;
}

void TimelineView::setupDataLayers(const TimelineDiscItemPtr& item) {
    if (!item->photoImage && item->imageURL)
        if (auto delegate = dataDelegate.lock())
            item->photoImage = delegate->requestPhotoForItem(*this, item);
    if (item->photoImage) {
        setupPhotoDataLayer(item);
        if (item->finalIconLayer) {
            item->finalIconLayer->removeFromSuperlayer();
            item->finalIconLayer.reset();
        }
    } else {
        setupIconDataLayer(item);
        if (item->finalPhotoLayer) {
            item->finalPhotoLayer->removeFromSuperlayer();
            item->finalPhotoLayer.reset();
        }
    }
}

// A disc's layer gets its picture when it first shows (positionDataInView): an answer covers half a screen
// beyond either edge, and drawing all of its discs at once held up the frame it came in by a tenth of a
// second and more.
void TimelineView::setupPhotoDataLayer(const TimelineDiscItemPtr& item) {
    item->finalPhotoLayer = TimelineDiscItem::finalizeLayer(nullptr);
    item->finalPhotoLayer->setOpacity(0);
    dataLayer_->addSublayer(item->finalPhotoLayer);
}

void TimelineView::setupIconDataLayer(const TimelineDiscItemPtr& item) {
    item->finalIconLayer = TimelineDiscItem::finalizeLayer(nullptr);
    item->finalIconLayer->setOpacity(0);
    dataLayer_->addSublayer(item->finalIconLayer);
}

std::shared_ptr<gfx::Image> TimelineView::pictureFor(const TimelineDiscItem& disc,
                                                     const views::Layer& layer) {
    const double side = 2 * disc.wantedRadius();
    // A photo disc shows its category's icon until its photo is at hand.
    if (&layer == disc.finalPhotoLayer.get() && disc.photoImage)
        return disc.finalizeDiscImageWithSize({side, side});
    return disc.finalizeIconWithSize({side, side});
}

void TimelineView::updatePhotoForItem(const TimelineDiscItemPtr& item, std::shared_ptr<gfx::Image> photo) {
    if (!item || !photo || !dataLayer_) return;
    WithoutActions quiet;
    item->photoImage = std::move(photo);
    if (item->finalPhotoLayer) item->finalPhotoLayer->removeFromSuperlayer();
    double side = 2 * item->wantedRadius();
    item->finalPhotoLayer = TimelineDiscItem::finalizeLayer(item->finalizeDiscImageWithSize({side, side}));
    if (item->finalIconLayer)
        dataLayer_->insertSublayerAbove(item->finalPhotoLayer, item->finalIconLayer.get());
    else
        dataLayer_->addSublayer(item->finalPhotoLayer);
    auto fade = views::BasicAnimation::withKeyPath("opacity");
    const double opacity = DiscOpacity[std::clamp(item->level(), 0, 3)][dataLevelForZoomFactor(scale_)];
    fade->fromValue = 0.0;
    fade->toValue = opacity;
    fade->duration = 0.5;
    item->finalPhotoLayer->setOpacity(opacity);
    item->finalPhotoLayer->addAnimation(fade, "opacity");
    isAnimating_ = true;
    wake();
}

void TimelineView::releasePictures() {
    for (const auto& disc : discs_) {
        disc->photoImage.reset();
        if (disc->finalIconLayer) disc->finalIconLayer->setContents(nullptr);
        if (disc->finalPhotoLayer) disc->finalPhotoLayer->setContents(nullptr);
    }
    picturesReleased_ = true;
}

void TimelineView::restorePictures() {
    if (!picturesReleased_) return;
    picturesReleased_ = false;
    redrawPictures();
}

void TimelineView::redrawPictures() {
    WithoutActions quiet;
    auto delegate = dataDelegate.lock();
    for (const auto& disc : discs_) {
        if (disc->finalIconLayer && !disc->finalIconLayer->contents())
            disc->finalIconLayer->setContents(pictureFor(*disc, *disc->finalIconLayer));
        if (!disc->finalPhotoLayer || disc->finalPhotoLayer->contents()) continue;
        if (!disc->photoImage && delegate) {
            disc->imageLoadRequestTime = 0;  // fetched again if the cache let it go
            disc->photoImage = delegate->requestPhotoForItem(*this, disc);
        }
        disc->finalPhotoLayer->setContents(pictureFor(*disc, *disc->finalPhotoLayer));
    }
}

void TimelineView::layoutSubviews() {
    views::View::layoutSubviews();
    if (!isSetUp_) return;
    WithoutActions quiet;
    gfx::Rect f = frame();
    const bool resized = f.size != currentFrame_.size;
    if (f.height() != currentFrame_.height())
        contentOffsetAdjustment_ += (currentFrame_.height() - f.height()) / 2;
    currentFrame_ = f;
    if (scroller_->frame() != bounds()) {
        scroller_->setFrame(bounds());
        scroller_->setContentSize({bounds().width(), ContentHeight});
    }
    physicsEngine_ =
        std::make_unique<TimelinePhysics>(f, physicsSeed_ ? physicsSeed_ : std::random_device{}());
    headerAndRulerLayer_->setFrame(bounds());
    dataLayer_->setFrame(bounds());
    refreshRulers(true);
    // A layout of the same size (the view shown again) places the discs as they were; a new size moves
    // them, and they settle again.
    if (resized)
        isScrolling_ = true;
    else
        isAnimating_ = true;
    wake();
}

void TimelineView::keepContentOffsetInRange() {
    double y = scroller_->contentOffset().y;
    if (y < 4'000 || (y > 6'000 && y + contentOffsetAdjustment_ < RecentreLimit)) {
        contentOffsetAdjustment_ -= ContentMiddle - y;
        // A drag or glide in progress goes on from the moved offset.
        scroller_->shiftContentOffset({0, ContentMiddle - y});
    }
}

void TimelineView::setContentRange(double latestPosition, double earliestPosition) {
    if (!std::isfinite(latestPosition) || !std::isfinite(earliestPosition)) return;
    range_ = std::minmax(latestPosition, earliestPosition);
}

std::optional<std::pair<double, double>> TimelineView::allowedCurrentPositions() const {
    if (!range_ || !headerAndRulerLayer_ || scale_ <= 0) return std::nullopt;
    const auto& inset = headerAndRulerLayer_->contentInset();
    const double h = bounds().height();
    // currentPosition with the end of the latest record's ruler cell just below the header strip under the
    // top bars: nothing later than the records shows, and their latest cell is the first one seen.
    // When that cell is the last of its section, the section's own header is the one at the top, at the line.
    double latestEnd = range_->first, below = TimelineRulersLayer::HeaderHeight;
    const int type = TimelineRulersLayer::fadeForScale(scale_).sectionType;
    if (type != TimelineRulersLayer::None) {
        const base::Date latest = TimelineRulersLayer::dateFromPosition(range_->first);
        const base::Date end = TimelineRulersLayer::cellEnd(latest, type);
        latestEnd = TimelineRulersLayer::positionFromDate(end);
        if (end == TimelineRulersLayer::alignDate(latest, type, true)) below = 0;
    }
    const double top = latestEnd * scale_ - (inset.top + below);
    // currentPosition with the earliest record just above the bottom bar.
    const double bottom = range_->second * scale_ - (h - inset.bottom - RangeMargin);
    return std::make_pair(top, std::max(top, bottom));
}

void TimelineView::keepWithinContentRange() {
    auto allowed = allowedCurrentPositions();
    if (!allowed) return;
    const double position = currentPosition();
    const double held = std::clamp(position, allowed->first, allowed->second);
    contentOffsetAdjustment_ += held - position;
}

void TimelineView::scrollViewDidScroll(views::ScrollView& scrollView) {
    if (&scrollView != scroller_.get()) return;
    double y = scrollView.contentOffset().y;
    double step = y - scrollLastY_;
    if (std::fabs(step) < 50)
        if (auto delegate = dataDelegate.lock()) delegate->didScroll(*this, step);
    scrollLastY_ = y;
    keepContentOffsetInRange();
    keepWithinContentRange();
    isScrolling_ = true;
    wake();
    displayLinkTick();

    double now = base::Clock::current().now();
    double offset = scroller_->contentOffset().y + contentOffsetAdjustment_;
    if (scrollLastTime_ == 0) {
        scrollLastYOffset_ = offset;
        scrollLastTime_ = now;
    } else if (now - scrollLastTime_ > 0.1) {
        scrollSpeed_ = std::fabs(offset - scrollLastYOffset_) / (now - scrollLastTime_);
        scrollLastYOffset_ = offset;
        scrollLastTime_ = now;
    }
    if (scrollSpeed_ < 200 && now - lastSlowLoadTime_ >= 1 && scrollView.isDecelerating()) {
        lastSlowLoadTime_ = now;
        std::weak_ptr<TimelineView> weak = self();
        base::DispatchQueue::main()->async([weak] {
            if (auto view = weak.lock()) view->loadDataForCurrentPosition();
        });
    }
}

void TimelineView::scrollViewDidEndDecelerating(views::ScrollView& scrollView) {
    if (&scrollView != scroller_.get()) return;
    loadDataForCurrentPosition();
    if (auto delegate = dataDelegate.lock()) delegate->didEndScrolling(*this);
}

void TimelineView::scrollViewDidEndDragging(views::ScrollView& scrollView, bool willDecelerate) {
    if (&scrollView != scroller_.get() || willDecelerate) return;
    loadDataForCurrentPosition();
    if (auto delegate = dataDelegate.lock()) delegate->didEndScrolling(*this);
}

bool TimelineView::scrollViewShouldScrollToTop(views::ScrollView&) {
    setDirectPosition(TimelineRulersLayer::positionFromDate(base::Date::now()), true);
    return false;
}

void TimelineView::pinchBegan() {
    // The fingers take the zoom from where it stands: a zoom still under way stops there.
    zoomAnimators_.clear();
    isAutoZooming_ = false;
    pinchStartScale_ = scale_;
    isPinching_ = true;
    ApplicationHints::getSingletonInstance().didTimelinePinchZoom();
    wake();
}

void TimelineView::pinchChanged(double relativeScale, double centerAt) {
    if (!isPinching_) pinchBegan();
    double wanted = std::clamp(pinchStartScale_ * relativeScale, TimelineRulersLayer::getMinZoomScale(),
                               TimelineRulersLayer::getMaxZoomScale());
    pinchCentre_ = centerAt;
    changeScale(wanted, centerAt);
    displayLinkTick();
}

void TimelineView::pinchEnded() {
    if (!isPinching_) return;
    isPinching_ = false;
    // Let go inside a cross-fade of the rulers, the zoom glides on to the nearer whole scale and loads at
    // the end of that.
    if (!settleZoom(pinchCentre_)) loadDataForCurrentPosition();
    wake();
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

gfx::Rect TimelineView::calculateDataRect(const TimelineDiscItem& item) const {
    double r = item.radius();
    if (auto animator = item.animator.lock()) {
        double p = animator->percentageComplete(linkTime());
        r = animator->isRemoval() ? 1 + (item.radius() - 1) * (1 - p) : 1 + (item.radius() - 1) * p;
    }
    return {item.x() - r, item.y() * scale_ - r, 2 * r, 2 * r};
}

bool TimelineView::dataItemContainsPoint(const TimelineDiscItem& item, gfx::Point point) const {
    gfx::Rect rect = calculateDataRect(item);
    double y = point.y + scroller_->contentOffset().y + contentOffsetAdjustment_;
    return point.x >= rect.minX() && point.x < rect.maxX() && y >= rect.minY() && y < rect.maxY();
}

long TimelineView::findDiscItemIndexForPoint(gfx::Point point) const {
    if (discs_.empty()) return -1;
    long from = static_cast<long>(findPositionInData(positionForFramePosition(point.y + 55))) - 50;
    long to = static_cast<long>(findPositionInData(positionForFramePosition(point.y - 55))) + 50;
    from = std::max(0L, from);
    to = std::min(static_cast<long>(discs_.size()), to);
    long found = -1;
    for (long i = from; i < to; ++i)
        if (dataItemContainsPoint(*discs_[static_cast<std::size_t>(i)], point)) found = i;
    return found;
}

void TimelineView::handleShortPress(gfx::Point point) {
    double w = bounds().width();
    if (point.x >= w / 2 - kAxisBandHalf && point.x < w / 2 + kAxisBandHalf) {
        zoomToFactor(std::min(scale_ * 8, TimelineRulersLayer::getMaxZoomScale()), 0.5, point.y);
        return;
    }
    long index = findDiscItemIndexForPoint(point);
    if (index < 0) return;
    if (auto delegate = dataDelegate.lock())
        delegate->dataItemShortPressed(*this, discs_[static_cast<std::size_t>(index)]);
}

void TimelineView::handleLongPress(gfx::Point point) {
    long index = findDiscItemIndexForPoint(point);
    if (index < 0) return;
    if (auto delegate = dataDelegate.lock())
        delegate->dataItemLongPressed(*this, discs_[static_cast<std::size_t>(index)]);
}

}  // namespace murvel
