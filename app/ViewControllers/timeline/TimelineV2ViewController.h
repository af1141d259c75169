// The timeline primary view (view id "timeline"): the zoomable time axis of the records the current filter
// selects. It positions and zooms the axis on the filter's time span ("querytime"), loads the clusters of
// each period the view asks for ("querytimeclusters", shared through the 60-second answer cache), fetches
// disc photos, and turns taps into drill-downs to the feed and long presses into the action wheel.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Vello/AnswerDelivery.h"
#include "Vello/JSONVelloRetriever.h"
#include "ViewControllers/timeline/TimelineView.h"
#include "base/Date.h"
#include "base/Subscription.h"
#include "shell/DrilldownPlaces.h"
#include "shell/MainViewBaseViewController.h"

namespace views {
class ImageView;
}

namespace murvel {

class MurvelActivityIndicator;
class TimelineTimespan;

class TimelineV2ViewController : public MainViewBaseViewController, public TimelineDataDelegate {
public:
    static constexpr const char* ViewId = "timeline";
    // Period codes: the calendar-unit flag of a period's unit, the era flag standing for a decade.
    enum Period : unsigned long { Decade = 2, Year = 4, Month = 8, Day = 16 };

    TimelineV2ViewController();
    ~TimelineV2ViewController() override;
    static std::shared_ptr<TimelineV2ViewController> create();

    // Periods.
    static unsigned long periodForLevel(int level);
    static base::Date fixTime(base::Date date, unsigned long period);
    // Throws std::invalid_argument("Period %lu is invalid") for a code outside the table.
    static std::string periodStringForPeriod(unsigned long period);
    static base::Date endOfPeriod(unsigned long period, base::Date start);
    static unsigned long previousPeriod(unsigned long period);
    static unsigned long nextPeriod(unsigned long period);
    // The sub-menu item a zoom factor selects.
    static long subMenuItemForZoomFactor(double factor);
    // The position and zoom a "querytime" answer asks for (none when it is not a dictionary of 3 entries).
    struct Positioning {
        double centre;  // seconds since 1970
        double factor;
        double start, end;  // the span's ends, seconds since 1970: the axis scrolls no further
    };
    static std::optional<Positioning> positioningForTimespan(const base::Value& answer, double viewHeight);
    // The arguments of "querytimeclusters" for a period start at a data level.
    std::vector<std::string> clusterArguments(base::Date periodStart, int level) const;
    // The discs of a "querytimeclusters" answer.
    static std::vector<TimelineDiscItemPtr> discsFromAnswer(const std::optional<base::Value>& answer,
                                                            int level);

    // The primary-view contract.
    std::string queryNavigationBarTitle() override { return "TIMELINE"; }
    std::optional<std::vector<SubMenuItem>> querySubMenuItems() override;
    long querySelectedSubMenuItem() override;
    void subMenuItemSelected(long index) override;
    bool queryCategoryFilterButtonVisible() override { return true; }
    bool queryTagSearchButtonVisible() override { return false; }
    std::shared_ptr<gfx::Image> queryRangeFilterButtonImage() override;
    void rangeFilterButtonShortPressed() override;
    void rangeFilterButtonLongPressed() override;
    void setContentInset(const gfx::EdgeInsets& insets) override { setContentInset(insets, false); }
    void setContentInset(const gfx::EdgeInsets& insets, bool animated);
    void updateWithFilter(DentFilterPtr filter, bool zoomToContent) override;

    // TimelineDataDelegate.
    void requestDataForLevel(TimelineView& view, int level, base::Date period) override;
    std::shared_ptr<gfx::Image> requestPhotoForItem(TimelineView& view,
                                                    const TimelineDiscItemPtr& item) override;
    void dataItemShortPressed(TimelineView& view, const TimelineDiscItemPtr& item) override;
    void dataItemLongPressed(TimelineView& view, const TimelineDiscItemPtr& item) override;
    void screenIsChanging(TimelineView&, bool) override {}
    void changedZoomFactor(TimelineView& view, double factor) override;
    void didScroll(TimelineView& view, double step) override;
    void didEndScrolling(TimelineView& view) override;

    // Actions.
    void navigateDown();
    void navigateUp();
    // Asks for the time span of the filter: it bounds the scrolling, and places and zooms the axis unless
    // `position` is false (back at a place left by a drill-down).
    void fetchTimespan(bool position = true);
    void loadPeriod(base::Date periodStart, int level);
    void performActionOnCluster(const TimelineDiscItemPtr& item);
    void performActionOnTimespan();
    std::shared_ptr<TimelineTimespan> visibleTimespan();
    void setupForPeriod(unsigned long period, base::Date time);
    void updatedCredentials();

    // The process-wide photo cache (by image digest).
    static void clearPhotoCache();
    static void cachePhoto(const std::string& digest, std::shared_ptr<gfx::Image> photo);

    const std::shared_ptr<TimelineView>& timelineView() const { return timelineView_; }
    const std::shared_ptr<MurvelActivityIndicator>& activityIndicator() const { return activityIndicator_; }
    bool isBusy() const;
    bool rangeButtonVisible() const { return rangeButtonVisible_; }
    bool doPositioning() const { return doPositioning_; }
    std::optional<base::Date> time() const { return time_; }
    unsigned long period() const { return period_; }

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void viewDidLayoutSubviews() override;
    void awakeFromNib() override;

private:
    void setBusy(bool busy);
    // Forgets the time-span request under way: its answer would place the axis for another filter.
    void dropTimespan();
    // The range button floats over the rulers' left edge: the header texts passing beside it begin right of
    // it.
    void keepHeadersClearOfTheRangeButton();
    void timespanAnswered(const JSONVelloRetriever::Ptr& request);

    std::shared_ptr<TimelineView> timelineView_;
    std::shared_ptr<MurvelActivityIndicator> activityIndicator_;
    std::shared_ptr<views::ImageView> whiteGlow_;
    std::optional<base::Date> time_;
    unsigned long period_ = Month;
    bool doPositioning_ = false;
    bool rangeButtonVisible_ = false;
    // What the view showed under each filter a drill-down left.
    DrilldownPlaces<TimelineView::Content> placesLeft_;
    RequestSlot<JSONVelloRetriever> timespanRetriever_;
};

}  // namespace murvel
