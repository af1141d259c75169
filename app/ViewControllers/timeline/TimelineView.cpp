// The timeline view's set-up (its layers, the scroller, the gestures and the frame loop), its layout, its
// scroll state, and its content: cleared, loaded again, taken away whole and put back as it was.
#include "ViewControllers/timeline/TimelineView.h"

#include <cmath>
#include <limits>
#include <random>

#include "ViewControllers/timeline/TimelineViewSupport.h"
#include "base/SharedSelf.h"
#include "views/Animation.h"
#include "views/DisplayLink.h"
#include "views/LongPressGestureRecognizer.h"
#include "views/PinchGestureRecognizer.h"
#include "views/Screen.h"
#include "views/TapGestureRecognizer.h"

namespace murvel {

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
    scroller_->delegate = base::strongSelf(this);

    auto weak = base::weakSelf(this);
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
    pinch_->delegate = base::strongSelf(this);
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

}  // namespace murvel
