// The engine of the timeline screen: an endless vertical time axis at a continuously variable zoom factor,
// the discs of record clusters placed on it and settled by the force model, and the rulers above them. It
// turns drags, flings, pinches, taps and long presses into axis movement, zoom changes and disc events;
// decides which periods at which data level must be loaded and asks its data delegate for them; swaps a
// period's discs in and out with animations; and runs one frame loop on the display's refresh.
//
// Scroll state is in points: currentPosition = contentOffsetAdjustment + the scroller's vertical offset; a
// point at frame height y shows axis position (y + currentPosition) / scale. The scroller's content is
// 10,000 points tall and held near 5,000, so the axis is endless with constant memory.
//
// The class is written in seven files: TimelineView.cpp (set-up, layout, scroll state, the content taken and
// restored), TimelineViewScrolling.cpp (position, range, the scroller's delegate), TimelineViewZoom.cpp
// (zooms and the pinch), TimelineViewLoading.cpp (data levels, periods, load statuses, answers' discs),
// TimelineViewPictures.cpp (the discs' layers and pictures), TimelineViewFrame.cpp (the frame loop) and
// TimelineViewPresses.cpp (taps and long presses). TimelineViewSupport.h holds what they share.
#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "ViewControllers/timeline/TimelineAnimator.h"
#include "ViewControllers/timeline/TimelineDiscAnimator.h"
#include "ViewControllers/timeline/TimelineDiscItem.h"
#include "ViewControllers/timeline/TimelineLoadStatus.h"
#include "ViewControllers/timeline/TimelinePhysics.h"
#include "ViewControllers/timeline/TimelineRulersLayer.h"
#include "base/Date.h"
#include "gfx/Geometry.h"
#include "views/GestureRecognizer.h"
#include "views/ScrollView.h"
#include "views/View.h"

namespace gfx {
class Image;
}
namespace views {
class DisplayLink;
class LongPressGestureRecognizer;
class PinchGestureRecognizer;
class TapGestureRecognizer;
}  // namespace views

namespace murvel {

class TimelineView;

class TimelineDataDelegate {
public:
    virtual ~TimelineDataDelegate() = default;
    virtual void requestDataForLevel(TimelineView& view, int level, base::Date period) = 0;
    virtual std::shared_ptr<gfx::Image> requestPhotoForItem(TimelineView& view,
                                                            const TimelineDiscItemPtr& item) = 0;
    virtual void dataItemShortPressed(TimelineView& view, const TimelineDiscItemPtr& item) = 0;
    virtual void dataItemLongPressed(TimelineView& view, const TimelineDiscItemPtr& item) = 0;
    virtual void screenIsChanging(TimelineView& view, bool changing) = 0;
    virtual void changedZoomFactor(TimelineView& view, double factor) = 0;
    virtual void didScroll(TimelineView& view, double step) = 0;
    // The scrolling has come to rest (the finger lifted with no fling, or the fling ended).
    virtual void didEndScrolling(TimelineView& /*view*/) {}
};

class TimelineView : public views::View,
                     public views::ScrollViewDelegate,
                     public views::GestureRecognizerDelegate {
public:
    static constexpr double ContentHeight = 10'000;
    static constexpr double ContentMiddle = 5'000;
    static constexpr double RecentreLimit = 34'180;
    // Seconds by which a disc arriving at a data level sits later than its cluster's time.
    static constexpr double LevelOffset[4] = {15'768'000, 1'296'000, 43'200, 1'800};
    // Frames the force model runs after the last change (a scroll, a zoom, the arrival of an answer, whose
    // discs grow in meanwhile): a crowd of discs has parted by then, and what is left is a creep back to the
    // anchors that would otherwise keep the frame loop busy for many seconds.
    static constexpr int SettleFrames = 60;
    // Disc pictures drawn in one frame at most (each a few milliseconds).
    static constexpr int PicturesPerFrame = 6;
    // Points a disc keeps from the window's edges and from the axis band.
    static constexpr double EdgeMargin = 4;
    // Seconds a zoom that came to rest inside a cross-fade of the rulers takes to settle on a whole one.
    static constexpr double SettleZoomDuration = 0.2;
    static const double DiscScale[4][4];
    static const double DiscOpacity[4][4];

    explicit TimelineView(const gfx::Rect& frame = {});
    ~TimelineView() override;
    static std::shared_ptr<TimelineView> create(const gfx::Rect& frame = {});

    std::weak_ptr<TimelineDataDelegate> dataDelegate;

    // Data levels and periods.
    static int dataLevelForZoomFactor(double factor);
    static base::Date alignTimeToPeriod(base::Date date, int level);
    static base::Date nextPeriod(base::Date date, int level);

    void setup();
    void clearContent();
    void reloadContent();
    void setDirectPosition(double position, bool loadData = true);
    void setPosition(base::Date date) { setDirectPosition(TimelineRulersLayer::positionFromDate(date)); }
    void setPosition(base::Date date, double zoomFactor, double centerAt, bool loadData);
    double getZoomFactor(int direction) const;
    void zoomToFactor(double factor, double duration, double centerAt);
    void zoomToFactor(double factor, double duration) {
        zoomToFactor(factor, duration, bounds().height() / 2);
    }
    double positionForFramePosition(double y) const;
    double framePositionForPosition(double position) const { return position * scale_ - currentPosition(); }
    void setContentInset(const gfx::EdgeInsets& insets, bool animated);
    void updateData(std::vector<TimelineDiscItemPtr> discs, int level, base::Date period);
    void updatePhotoForItem(const TimelineDiscItemPtr& item, std::shared_ptr<gfx::Image> photo);
    // While the timeline is not shown its discs hold no pictures: the drawn discs and the decoded photos go
    // (the photos stay in the shared cache while its budget allows), and come back before it shows again. A
    // photo no longer cached is loaded again; its disc shows the category's icon until it comes.
    void releasePictures();
    void restorePictures();
    bool picturesReleased() const { return picturesReleased_; }
    // The axis positions of the latest and the earliest record (the latest is the smaller position). A drag,
    // a fling or a zoom stops where the ruler cell of the latest record (its year at the years level, its
    // month at the months level...) ends just below the header strip at the top of the visible area, or
    // where the earliest record is `RangeMargin` above its bottom; a range shorter than the screen stays at
    // the top. Until a range is set the axis scrolls without end.
    static constexpr double RangeMargin = 60;
    void setContentRange(double latestPosition, double earliestPosition);
    void clearContentRange() { range_.reset(); }
    const std::optional<std::pair<double, double>>& contentRange() const { return range_; }
    // The allowed values of currentPosition() at the current scale and insets; none without a range.
    std::optional<std::pair<double, double>> allowedCurrentPositions() const;

    // What the view shows, taken away whole and put back as it was: its discs where they stand (and their
    // layers in their order), the periods loaded, the place, the zoom and the records' range. A view left for
    // a drill-down is found again as it was left, not loaded and settled anew.
    struct Content {
        std::vector<TimelineDiscItemPtr> discs;
        std::vector<std::shared_ptr<views::Layer>> layers;
        TimelineLoadStatuses loadStatuses;
        double scale = 0, currentPosition = 0;
        std::optional<std::pair<double, double>> range;
        bool leftRight = false;
    };
    // Ends what runs at its final state, hands over the content and leaves the view empty.
    Content takeContent();
    // Shows a content taken before, and asks for the periods it was still waiting for.
    void restoreContent(Content content);

    // The frame loop and its parts.
    void displayLinkTick();
    void loadDataForCurrentPosition();
    void changeScale(double scale, double centerAt);
    std::size_t findPositionInData(double position) const;
    gfx::Rect calculateDataRect(const TimelineDiscItem& item) const;
    bool dataItemContainsPoint(const TimelineDiscItem& item, gfx::Point point) const;
    long findDiscItemIndexForPoint(gfx::Point point) const;
    void handleShortPress(gfx::Point point);
    void handleLongPress(gfx::Point point);

    // Pinch steps (the recognizer's, or a test's): begin, a factor relative to the pinch's start about a
    // frame height, end.
    void pinchBegan();
    void pinchChanged(double relativeScale, double centerAt);
    void pinchEnded();

    // State.
    double scale() const { return scale_; }
    double contentOffsetAdjustment() const { return contentOffsetAdjustment_; }
    double currentPosition() const;
    const std::vector<TimelineDiscItemPtr>& discs() const { return discs_; }
    const TimelineLoadStatuses& loadStatuses() const { return loadStatuses_; }
    const std::vector<std::shared_ptr<TimelineZoomAnimator>>& zoomAnimators() const { return zoomAnimators_; }
    const std::vector<std::shared_ptr<TimelineDiscAnimator>>& swapAnimators() const { return swapAnimators_; }
    const std::shared_ptr<views::ScrollView>& scroller() const { return scroller_; }
    const std::shared_ptr<TimelineRulersLayer>& rulers() const { return headerAndRulerLayer_; }
    const std::shared_ptr<views::Layer>& dataLayer() const { return dataLayer_; }
    const std::shared_ptr<views::DisplayLink>& displayLink() const { return displayLink_; }
    bool isAnimating() const { return isAnimating_; }
    bool isAutoZooming() const { return isAutoZooming_; }
    bool isPinching() const { return isPinching_; }
    double scrollSpeed() const { return scrollSpeed_; }
    // The random source of disc placement and the force model's kicks.
    void seedRandom(std::uint64_t seed);
    // The time animations start and run on: the display link's clock.
    double linkTime() const;

    // View.
    void layoutSubviews() override;
    // ScrollViewDelegate.
    void scrollViewDidScroll(views::ScrollView& scrollView) override;
    void scrollViewDidEndDecelerating(views::ScrollView& scrollView) override;
    void scrollViewDidEndDragging(views::ScrollView& scrollView, bool willDecelerate) override;
    bool scrollViewShouldScrollToTop(views::ScrollView& scrollView) override;
    // GestureRecognizerDelegate: the pinch works together with the scroller's pan.
    bool shouldRecognizeSimultaneously(views::GestureRecognizer&, views::GestureRecognizer&) override {
        return true;
    }

private:
    void keepContentOffsetInRange();
    // Holds the view at the ends of its range (the scroller keeps moving; the axis does not follow past
    // them).
    void keepWithinContentRange();
    void positionDataInView();
    // Draws the pictures of the discs that have none, asking again for photos no longer at hand.
    void redrawPictures();
    // Frame heights of the tops of the sections (their headers) between half a screen above the view and
    // half a screen below it, downwards, for the section type drawn at the current scale.
    struct SectionSpan {
        double top, bottom, header;  // frame heights: the section's upper and lower edges, its header's top
    };
    std::vector<SectionSpan> sectionSpans() const;
    // Keeps a disc off the header strips around it: below its own section's header, above the next one's.
    // A header that sticks under the top bars is left alone while the axis moves; at rest the discs under it
    // glide out of it (true while one still does).
    bool keepOffHeaders(TimelineDiscItem& disc, double half, const std::vector<SectionSpan>& spans,
                        double position, bool atRest);
    // Ends the running zooms at their end scale, settled on a whole scale.
    void finishZooms();
    // Settles a zoom that has come to rest inside a cross-fade of the rulers; false when there is none.
    bool settleZoom(double centerAt);
    // `now` is the frame's time, the one its zoom step was worked out for.
    void removeFinishedAnimationsAndObjects(double now);
    // A disc animation at its end: the discs it took away leave the view, the others keep their size.
    void endSwap(TimelineDiscAnimator& animator);
    void refreshRulers(bool redraw);
    void prepareDiscItemForUse(TimelineDiscItem& item);
    void setupDataLayers(const TimelineDiscItemPtr& item);
    void setupPhotoDataLayer(const TimelineDiscItemPtr& item);
    void setupIconDataLayer(const TimelineDiscItemPtr& item);
    static std::shared_ptr<gfx::Image> pictureFor(const TimelineDiscItem& disc, const views::Layer& layer);
    std::shared_ptr<TimelineLoadStatus> findLoadStatus(base::Date period, int level) const;
    void removeLoadStatuses(const TimelineLoadStatus& loaded);
    bool hasPendingStatus() const;
    void wake();

    std::shared_ptr<views::ScrollView> scroller_;
    std::shared_ptr<TimelineRulersLayer> headerAndRulerLayer_;
    std::shared_ptr<views::Layer> dataLayer_;
    std::shared_ptr<views::PinchGestureRecognizer> pinch_;
    std::shared_ptr<views::TapGestureRecognizer> tap_;
    std::shared_ptr<views::LongPressGestureRecognizer> longPress_;
    TimelineLoadStatuses loadStatuses_;
    std::vector<TimelineDiscItemPtr> discs_;
    std::vector<std::shared_ptr<TimelineZoomAnimator>> zoomAnimators_;
    std::vector<std::shared_ptr<TimelineDiscAnimator>> swapAnimators_;
    std::shared_ptr<TimelineHeaderAnimator> headerAnimator_;
    std::shared_ptr<views::DisplayLink> displayLink_;
    std::unique_ptr<TimelinePhysics> physicsEngine_;
    double scale_ = 0.1;
    double contentOffsetAdjustment_ = 0;
    gfx::Rect currentFrame_;
    bool isSetUp_ = false;
    bool picturesReleased_ = false;
    bool isAnimating_ = false, isAutoZooming_ = false, isPinching_ = false, isScrolling_ = false;
    bool leftRight_ = false;
    int framesSinceChange_ = 0;
    double scrollLastY_ = std::numeric_limits<double>::max();
    double scrollLastYOffset_ = 0, scrollLastTime_ = 0;
    double scrollSpeed_ = 100'000;
    double lastSlowLoadTime_ = 0;
    double pinchStartScale_ = 0, pinchCentre_ = 0;
    std::optional<std::pair<double, double>> range_;
    std::uint64_t randomState_ = 0x9E3779B97F4A7C15ull;
    std::uint64_t physicsSeed_ = 0;
};

}  // namespace murvel
