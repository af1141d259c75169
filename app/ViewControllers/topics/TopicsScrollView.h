// The canvas of the topics view: a scroll view whose content is one disc view per topic.
//
// It places the discs of a new list on a hexagonal spiral around the content's centre, moves them with a
// small force simulation (one step per display frame, discs push apart when they overlap and pull together
// when near) until the layout is at rest, magnifies the discs near the centre of the visible area up to twice
// their size, zooms the whole canvas by pinch through a hidden zoom scroller, and animates lists in and out.
// It tells its delegate when the simulation starts or stops and where the content's centre lies on screen.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "ViewControllers/topics/TopicsDiscItem.h"
#include "gfx/Geometry.h"
#include "views/ScrollView.h"

namespace views {
class DisplayLink;
class ImageView;
class Layer;
}  // namespace views

namespace murvel {

class TopicsScrollView;

class TopicsDelegate {
public:
    virtual ~TopicsDelegate() = default;
    virtual void topicsScrollViewCenterChanged(TopicsScrollView& view, gfx::Point centre) = 0;
    virtual void topicsScrollViewPhysicsEngineChangedState(TopicsScrollView& view, bool running) = 0;
};

class TopicsScrollView : public views::ScrollView, public views::ScrollViewDelegate {
public:
    struct PhysicsParameter {
        std::string name;
        double min, max, defaultValue, current;
    };
    using Parameters = std::map<std::string, PhysicsParameter>;

    static constexpr int RestFrames = 180;
    static constexpr double SpiralRadius = 50, SpiralGap = 50;
    // The most discs whose pictures a frame draws again for the size they show at (the rest follow in the
    // next frames).
    static constexpr int PicturesDrawnPerFrame = 4;

    explicit TopicsScrollView(const gfx::Rect& frame = {});
    static std::shared_ptr<TopicsScrollView> create(const gfx::Rect& frame = {});
    ~TopicsScrollView() override;

    void setup();
    void setTopics(const std::vector<TopicsDiscItemPtr>& list);
    void setNewTopics(const std::vector<TopicsDiscItemPtr>& list);
    void clearAndSetTopics(const std::vector<TopicsDiscItemPtr>& list, std::function<void()> completion);
    void removeAllTopics(std::function<void()> completion);
    void removeTopicsInList(const std::vector<TopicsDiscItemPtr>& list, std::function<void()> completion);
    void updateTopicViewAnimated(const TopicsDiscItemPtr& item, bool animated);
    void setTopicCountLimit(std::int64_t limit);
    void goHome();
    double zoomFactor() const;
    Parameters& getAllPhysicsParameters() { return physicsEngineParameters_; }
    void startPhysicsEngine();
    void stopPhysicsEngine();

    // The spiral: index 0 at the centre, then ring after ring.
    static gfx::Point positionForIndex(std::int64_t index, double radius, double gap, gfx::Point center);
    gfx::Point randomizePosition(gfx::Point p);
    // One simulation step over list[start, end); whether the simulation must go on.
    bool applyPhysicsOnData(const std::vector<TopicsDiscItemPtr>& list, std::size_t start, std::size_t end);
    bool valueWithinThreshold(double value, double threshold) const;
    void displayLinkTick();
    void updateSizeWithDistanceToCenter();
    void updateSizeWithDistanceToCenterAndScale(double scale, const std::vector<TopicsDiscItemPtr>& items);
    void updateSizeWithDistanceToCenterAndScale(double scale, const std::vector<TopicsDiscItemPtr>& items,
                                                std::size_t start, std::size_t end);
    void updateAllTopicsAppearance();
    static void whenValue(double value, double low, double high, bool clamp,
                          const std::function<void(double)>& block);
    // The badge's scale at a value of the frame counter.
    static double badgeScaleForFrame(std::int64_t frame);
    static TopicsDiscItemPtr findTopicByUuid(const TopicsDiscItemPtr& item,
                                             const std::vector<TopicsDiscItemPtr>& list);

    // The process-wide frame counter; the tests' reset also brings the shared zoom factor back.
    static std::int64_t frameCounter();
    static void resetSharedStateForTesting();

    const std::vector<TopicsDiscItemPtr>& topics() const { return topics_; }
    std::int64_t maxTopicCount() const { return maxTopicCount_; }
    bool physicsEngineRunning() const { return physicsEngineRunning_; }
    std::int64_t idleTimeTicks() const { return idleTimeTicks_; }
    void setIdleTimeTicks(std::int64_t ticks) { idleTimeTicks_ = ticks; }
    std::size_t activeCount() const;
    void seedRandom(std::uint64_t seed) { random_.seed(seed); }
    const std::shared_ptr<views::ScrollView>& zoomScroller() const { return zoomScroller_; }
    const std::shared_ptr<views::DisplayLink>& displayLink() const { return displayLink_; }

    std::weak_ptr<TopicsDelegate> topicsDelegate;
    bool allowShowNoSavedContentMessage = false;
    std::weak_ptr<views::View> noSavedDataInfoView;
    std::weak_ptr<views::View> collectingDataInfoView;

    // ScrollViewDelegate (for itself and the zoom scroller).
    void scrollViewDidScroll(views::ScrollView& view) override;
    bool scrollViewShouldScrollToTop(views::ScrollView& view) override;
    std::shared_ptr<views::View> viewForZooming(views::ScrollView& view) override;
    void scrollViewDidZoom(views::ScrollView& view) override;

private:
    void setupPhysicsEngineParameters();
    void positionTopicDiscsStartAt(std::size_t begin, bool resetContentArea);
    void topUpTopicsFrom(std::size_t begin, bool resetContentArea);
    void addDiscView(const TopicsDiscItemPtr& item);
    void applyLimitVisibility();
    // Marks the disc views as moved and scaled by the simulation frame by frame (shown from the pictures they
    // have while it runs, drawn exactly once it stops), or no longer.
    void setDiscsDriven(bool driven);
    // Tells the first `active` discs the scale they show at, so that their pictures follow their size.
    void fitDiscPictures(std::size_t active);
    std::size_t limitedCount(std::size_t count) const;
    double current(const char* key) const;

    std::vector<TopicsDiscItemPtr> topics_;
    std::int64_t maxTopicCount_ = 37;
    bool physicsEngineRunning_ = false;
    std::int64_t idleTimeTicks_ = 0;
    Parameters physicsEngineParameters_;
    std::shared_ptr<views::ScrollView> zoomScroller_;
    std::shared_ptr<views::ImageView> zoomScrollerImage_;
    std::shared_ptr<views::DisplayLink> displayLink_;
    std::mt19937_64 random_{std::random_device{}()};
    std::vector<gfx::Point> forces_;
};

}  // namespace murvel
