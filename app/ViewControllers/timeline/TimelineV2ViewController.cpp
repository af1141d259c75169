/*
 * Feeds the timeline view with clusters of records and turns its gestures into navigation. A new
 * filter or new credentials first ask for the time span of the matching records, which bounds the
 * axis and may place and zoom it. The view then asks back, period by period, for discs, and disc
 * by disc for photos; both arrive later and are handed to the view. Levels 0 to 3 stand for
 * decade, year, month and day throughout. Most methods that can run before the view is loaded
 * check for it first.
 */
#include "ViewControllers/timeline/TimelineV2ViewController.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <stdexcept>

#include "Vello/AnswerDelivery.h"
#include "Vello/ContentManager.h"
#include "Vello/JSONVelloRetrieverCache.h"
#include "Vello/RequestHelpers.h"
#include "ViewControllers/shared/ScreenHooks.h"
#include "ViewControllers/timeline/TimelineDiscItem.h"
#include "base/Calendar.h"
#include "base/DispatchQueue.h"
#include "base/Log.h"
#include "base/SharedSelf.h"
#include "base/TimeZone.h"
#include "gfx/Image.h"
#include "gfx/ImageCache.h"
#include "model/CheckPointSupervisor.h"
#include "model/FilterManager.h"
#include "model/PreferencesManager.h"
#include "model/TimelineTimespan.h"
#include "net/URL.h"
#include "services/MurvelMixpanel.h"
#include "shell/ApplicationHints.h"
#include "shell/WheelsMenuViewController.h"
#include "ui/MurvelActivityIndicator.h"
#include "views/ImageView.h"
#include "views/Screen.h"

namespace murvel {

namespace {

// Disc photos by image digest, for the whole process (main thread only); the least recently shown go first.
// Each is decoded just large enough to fill the largest disc (a million records) at the screen's scale.
int discPhotoSide() {
    // Twice the radius is the diameter in points; times the screen scale it is pixels, rounded up
    // so that the photo is never short of the disc.
    return int(
        std::ceil(2 * TimelineDiscItem::wantedRadiusForCount(1'000'000) * views::Screen::main().scale()));
}

gfx::ImageCache& photoCache() {
    // Held through a pointer that is never deleted, so no destructor runs at process exit. The
    // size given is 32 MiB.
    static auto* cache = new gfx::ImageCache(32u << 20, "timeline disc photos");
    return *cache;
}

std::string invalidPeriod(unsigned long period, const char* suffix = "") {
    char text[64];
    std::snprintf(text, sizeof text, "Period %lu is invalid%s", period, suffix);
    return text;
}

// A missing or non-numeric value becomes NaN, so callers need a single isfinite check to reject
// wrong types and unusable numbers alike.
double numberOf(const base::Value& value) {
    return value.isNumber() ? value.doubleValue() : std::numeric_limits<double>::quiet_NaN();
}

}  // namespace

TimelineV2ViewController::TimelineV2ViewController() = default;

TimelineV2ViewController::~TimelineV2ViewController() = default;

std::shared_ptr<TimelineV2ViewController> TimelineV2ViewController::create() {
    auto controller = std::make_shared<TimelineV2ViewController>();
    controller->awakeFromNib();
    return controller;
}

void TimelineV2ViewController::clearPhotoCache() {
    photoCache().clear();
}

void TimelineV2ViewController::cachePhoto(const std::string& digest, std::shared_ptr<gfx::Image> photo) {
    photoCache().put(digest, std::move(photo));
}

// ---- periods ----

unsigned long TimelineV2ViewController::periodForLevel(int level) {
    static constexpr unsigned long codes[] = {Decade, Year, Month, Day};
    // Levels out of range take the nearest end: -1 gives Decade and 7 gives Day.
    return codes[std::clamp(level, 0, 3)];
}

// Moves a date to the alignment of its period, using the same level numbers as periodForLevel. An
// unknown code leaves the date as it is, whereas the other period helpers throw.
base::Date TimelineV2ViewController::fixTime(base::Date date, unsigned long period) {
    switch (period) {
        case Decade:
            return TimelineView::alignTimeToPeriod(date, 0);
        case Year:
            return TimelineView::alignTimeToPeriod(date, 1);
        case Month:
            return TimelineView::alignTimeToPeriod(date, 2);
        case Day:
            return TimelineView::alignTimeToPeriod(date, 3);
        default:
            return date;
    }
}

std::string TimelineV2ViewController::periodStringForPeriod(unsigned long period) {
    switch (period) {
        case Decade:
            return "decade";
        case Year:
            return "year";
        case Month:
            return "month";
        case Day:
            return "day";
        default:
            throw std::invalid_argument(invalidPeriod(period));
    }
}

// Steps by calendar units instead of fixed seconds, because months, years and even days with a
// clock change differ in length. The result is relative to the given start, which is not aligned
// here: 1 March plus a month is 1 April, but 15 March gives 15 April.
base::Date TimelineV2ViewController::endOfPeriod(unsigned long period, base::Date start) {
    base::Calendar calendar;
    switch (period) {
        case Decade:
            return calendar.dateByAdding(base::CalendarUnit::Year, 10, start);
        case Year:
            return calendar.dateByAdding(base::CalendarUnit::Year, 1, start);
        case Month:
            return calendar.dateByAdding(base::CalendarUnit::Month, 1, start);
        case Day:
            return calendar.dateByAdding(base::CalendarUnit::Day, 1, start);
        default:
            throw std::invalid_argument(invalidPeriod(period));
    }
}

// One step coarser. Decade has nothing above it and throws like an unknown code.
unsigned long TimelineV2ViewController::previousPeriod(unsigned long period) {
    switch (period) {
        case Year:
            return Decade;
        case Month:
            return Year;
        case Day:
            return Month;
        default:
            throw std::invalid_argument(invalidPeriod(period, " (-)"));
    }
}

// One step finer. Day is the last step and throws.
unsigned long TimelineV2ViewController::nextPeriod(unsigned long period) {
    switch (period) {
        case Decade:
            return Year;
        case Year:
            return Month;
        case Month:
            return Day;
        default:
            throw std::invalid_argument(invalidPeriod(period, " (+)"));
    }
}

// Each limit belongs to the coarser item. The factors that subMenuItemSelected zooms to must stay
// inside their own ranges, or choosing an item would highlight another: 2e-6 gives 0, 5e-5 gives
// 1, 0.001 gives 2 and 0.01 gives 3.
long TimelineV2ViewController::subMenuItemForZoomFactor(double z) {
    if (z <= 9.5e-6) return 0;
    if (z <= 6e-5) return 1;
    if (z <= 0.0016) return 2;
    return 3;
}

// ---- primary-view answers ----

std::optional<std::vector<SubMenuItem>> TimelineV2ViewController::querySubMenuItems() {
    return std::vector<SubMenuItem>{"Years", "Months", "Days", "Hours"};
}

long TimelineV2ViewController::querySelectedSubMenuItem() {
    // Before the view exists the answer is Days, which is also what the starting factor of 0.00017
    // set in viewDidLoad yields.
    return timelineView_ ? subMenuItemForZoomFactor(timelineView_->scale()) : 2;
}

void TimelineV2ViewController::subMenuItemSelected(long index) {
    static constexpr double factors[] = {2e-6, 5e-5, 0.001, 0.01};
    static constexpr const char* names[] = {"years", "months", "days", "hours"};
    // An index outside the menu still zooms, to the factor for hours, and is tracked as "?".
    bool known = index >= 0 && index <= 3;
    if (timelineView_) timelineView_->zoomToFactor(known ? factors[index] : 0.01, 0.4);
    MurvelMixpanel::trackView("timeline", std::string(known ? names[index] : "?"),
                              FilterManager::manager().dentFilter());
}

std::shared_ptr<gfx::Image> TimelineV2ViewController::queryRangeFilterButtonImage() {
    // Without an image there is no button to show; the flag stays false until the first scroll.
    if (!rangeButtonVisible_) return nullptr;
    static const std::shared_ptr<gfx::Image> image = gfx::Image::imageNamed("all_timeline_button");
    return image;
}

void TimelineV2ViewController::setContentInset(const gfx::EdgeInsets& insets, bool animated) {
    if (timelineView_) timelineView_->setContentInset(insets, animated);
}

void TimelineV2ViewController::updateWithFilter(DentFilterPtr filter, bool zoomToContent) {
    // Asking for the view loads it, and the code below relies on that because it uses
    // timelineView_ without a check.
    if (!isViewLoaded()) view();
    // A drill-down keeps what the view shows under the filter it leaves, discs and all.
    if (zoomToContent)
        placesLeft_.leave(myFilter, timelineView_->takeContent());
    else
        timelineView_->clearContent();
    // Replaced only now, because the content taken above had to be filed under the filter being
    // left. That filter is the key by which takeBack finds it again.
    myFilter = std::move(filter);
    // Another filter spans other times: until its span is known the axis is not held.
    timelineView_->clearContentRange();
    // Going down, only the span is requested here. Periods load once the axis is placed, or from
    // timespanAnswered if no usable span comes.
    if (zoomToContent) {
        fetchTimespan();
        return;
    }
    // An entry is taken out as it is found, so returning a second time needs another drill-down to
    // have stored one.
    if (auto place = placesLeft_.takeBack(myFilter)) {
        // Back under a filter a drill-down left: what it showed there, where it stood, as it was arranged.
        const bool ranged = place->range.has_value();
        // The place is moved from here, which is why its range was looked at beforehand.
        timelineView_->restoreContent(std::move(*place));
        if (ranged)
            dropTimespan();
        else
            fetchTimespan(false);
        // The restored content stands in for a reload, so no period is requested again at this
        // point.
        return;
    }
    // A span still asked for to place the axis bounds it too when it comes.
    if (!doPositioning_) fetchTimespan(false);
    timelineView_->reloadContent();
}

// ---- life cycle ----

void TimelineV2ViewController::awakeFromNib() {
    // The controller is not shared yet when made; the observer looks it up when the notification comes.
    observe("UpdatedCredentials", [this](const base::Notification&) {
        // The block holds the controller weakly: one still queued when the controller goes away
        // does nothing and does not prolong its life.
        auto weak = base::weakSelf(this);
        base::DispatchQueue::main()->async([weak] {
            if (auto controller = weak.lock()) controller->updatedCredentials();
        });
    });
    // Saved settings change what the backend answers: the periods load again under them.
    observe(PreferencesManager::ChangedNotification, [this](const base::Notification& notification) {
        // Changes that do not touch saved content settings leave the loaded periods and the cache
        // alone.
        if (!PreferencesManager::savedContentPreferences(notification)) return;
        auto weak = base::weakSelf(this);
        base::DispatchQueue::main()->async([weak] {
            if (auto controller = weak.lock()) controller->updatedCredentials();
        });
    });
}

void TimelineV2ViewController::loadView() {
    // A provisional size. The glow and the indicator are placed around its middle, 195 by 422, and
    // viewDidLayoutSubviews centres them again for the real bounds.
    auto root = views::View::create({0, 0, 390, 844});
    root->setBackgroundColor(gfx::Color::white());
    timelineView_ = TimelineView::create(root->bounds());
    timelineView_->setAutoresizingMask(views::Autoresizing::FlexibleWidth |
                                       views::Autoresizing::FlexibleHeight);
    root->addSubview(timelineView_);
    whiteGlow_ = std::make_shared<views::ImageView>(gfx::Image::imageNamed("WhiteGlow"));
    whiteGlow_->setFrame({195 - 60, 422 - 60, 120, 120});
    // The glow and the indicator lie above the timeline, so they must let touches through to it.
    whiteGlow_->setUserInteractionEnabled(false);
    root->addSubview(whiteGlow_);
    activityIndicator_ = MurvelActivityIndicator::create({195 - 25, 422 - 25, 50, 50});
    activityIndicator_->setUserInteractionEnabled(false);
    root->addSubview(activityIndicator_);
    setView(root);
}

void TimelineV2ViewController::viewDidLoad() {
    MainViewBaseViewController::viewDidLoad();
    time_ = base::Date::now();
    period_ = Month;
    setBusy(false);
    // The delegate is in place before setup and the first positioning, so that a data request
    // raised by either finds its receiver.
    timelineView_->dataDelegate = base::strongSelf(this);
    timelineView_->setup();
    // Starts around the present at 0.00017 points per second, where a day is about 14.7 points
    // high and 844 points show some 57 days.
    timelineView_->setPosition(base::Date::now(), 0.00017, 0.35, false);
}

void TimelineV2ViewController::viewDidLayoutSubviews() {
    MainViewBaseViewController::viewDidLayoutSubviews();
    auto bounds = view()->bounds();
    gfx::Point centre{bounds.width() / 2, bounds.height() / 2};
    whiteGlow_->setCenter(centre);
    activityIndicator_->setCenter(centre);
    // The button's rectangle is expressed in the timeline's coordinates, so a change of layout can
    // make the earlier one stale.
    keepHeadersClearOfTheRangeButton();
}

// Tells the rulers where the range button floats. A hidden button or a missing root menu passes
// the null rectangle, which removes the obstacle.
void TimelineV2ViewController::keepHeadersClearOfTheRangeButton() {
    if (!timelineView_ || !timelineView_->rulers()) return;
    auto root = rangeButtonVisible_ ? WheelsMenuViewController::getSingletonInstance() : nullptr;
    timelineView_->rulers()->setHeaderObstacle(
        root ? root->rectForUserUserInterfaceElement("rangeButton", timelineView_.get()) : gfx::Rect::null());
}

void TimelineV2ViewController::viewWillAppear(bool animated) {
    MainViewBaseViewController::viewWillAppear(animated);
    // Counterpart of releasePictures in viewDidDisappear: pictures are given up while the timeline
    // is off screen and brought back before it shows.
    if (timelineView_) timelineView_->restorePictures();
}

void TimelineV2ViewController::viewDidDisappear(bool animated) {
    MainViewBaseViewController::viewDidDisappear(animated);
    if (timelineView_) timelineView_->releasePictures();
}

void TimelineV2ViewController::viewDidAppear(bool animated) {
    MainViewBaseViewController::viewDidAppear(animated);
    MurvelMixpanel::trackView("timeline", std::nullopt, FilterManager::manager().dentFilter());
    if (auto* host = primaryHost()) host->primaryViewChanged(*this);
    // Called by hand although nothing zoomed, so that the root menu is brought in line with this
    // view as it takes over.
    changedZoomFactor(*timelineView_, timelineView_->scale());
    // Layout is finished before the checkpoint is reported, so whoever waits for it finds the view
    // arranged.
    view()->layoutIfNeeded();
    CheckPointSupervisor::getSingletonInstance().setCheckPointReached("primaryViewLoaded");
}

void TimelineV2ViewController::updatedCredentials() {
    // Must come before anything is requested again, or answers obtained under the former
    // credentials or settings could be served from the cache.
    JSONVelloRetrieverCache::getSingletonInstance().clearCache();
    // Loading the view sets the time, so this runs only for a controller whose view has not been
    // loaded; it then starts at the current month.
    if (!time_) setupForPeriod(Month, base::Calendar().startOf(base::CalendarUnit::Month, base::Date::now()));
    if (!timelineView_) return;
    timelineView_->clearContent();
    fetchTimespan();
}

// Also works before the view exists: the time and period are kept, and only the move of the axis
// is left out.
void TimelineV2ViewController::setupForPeriod(unsigned long period, base::Date time) {
    time_ = fixTime(time, period);
    period_ = period;
    if (timelineView_) timelineView_->setPosition(*time_);
}

// The indicator's animation is itself the busy state; no separate flag has to be kept in step with
// it.
bool TimelineV2ViewController::isBusy() const {
    return activityIndicator_ && activityIndicator_->isAnimating();
}

void TimelineV2ViewController::setBusy(bool busy) {
    // The glow and the indicator are created together in loadView, so checking one covers both.
    if (!whiteGlow_) return;
    whiteGlow_->setAlpha(busy ? 1 : 0);
    if (busy)
        activityIndicator_->startAnimating();
    else
        activityIndicator_->stopAnimating();
}

// ---- time span ----

std::optional<TimelineV2ViewController::Positioning> TimelineV2ViewController::positioningForTimespan(
    const base::Value& answer, double viewHeight) {
    // An answer is accepted only with exactly three entries, of which start, end and median are
    // read. Anything else counts as no span.
    const base::Dictionary* span = answer.getDictionary();
    if (!span || span->size() != 3) return std::nullopt;
    double start = numberOf((*span)["start"]), end = numberOf((*span)["end"]);
    if (!std::isfinite(start) || !std::isfinite(end)) return std::nullopt;
    // Lets the span fill a third of the view's height. With 900 points and 30 days (2,592,000
    // seconds) the factor is about 1.16e-4, which makes the span 300 points high. Zero height with
    // equal ends gives NaN, which passes over the next test and ends at the cap.
    double factor = viewHeight / (end - start) / 3;
    // Too long a span to fit: with 900 points this begins at about 19 years. The factor stops at
    // 5e-7 and the view centres on the median, where records are likelier than at the midpoint,
    // which serves only if the median is unusable.
    if (factor < 5e-7) {
        double median = numberOf((*span)["median"]);
        return Positioning{std::isfinite(median) ? median : (start + end) / 2, 5e-7, start, end};
    }
    // Equal ends give an infinite factor, which the cap takes too.
    if (!(factor <= 0.01)) factor = 0.01;
    return Positioning{(start + end) / 2, factor, start, end};
}

// Asks for the span of the current filter, with no filter sent as the empty one. The flag says
// whether the answer shall also move the axis, and only then is the wait shown as busy.
void TimelineV2ViewController::fetchTimespan(bool position) {
    setBusy(position);
    doPositioning_ = position;
    // Drops an earlier request first, so that its answer cannot be applied to the filter set
    // since.
    timespanRetriever_.reset();
    auto filter = myFilter ? myFilter : DentFilter::emptyFilter();
    auto request = JSONVelloRetriever::withCommand(
        "querytime", {filter->urlRepresentation().value_or(DentFilter::emptyFilterURLRepresentation())});
    // The observation and the request are both stored before fetch starts, so even a very quick
    // answer finds its receiver and a complete timespanRetriever_.
    timespanRetriever_.observation =
        deliverOnMain(request, base::strongSelf(this), &TimelineV2ViewController::timespanRetriever_,
                      &TimelineV2ViewController::timespanAnswered);
    timespanRetriever_.request = request;
    request->fetch();
}

// Gives up a pending span request together with the busy display and the intent to move the axis,
// so that a restored place stays where it was.
void TimelineV2ViewController::dropTimespan() {
    setBusy(false);
    doPositioning_ = false;
    timespanRetriever_.reset();
}

void TimelineV2ViewController::timespanAnswered(const JSONVelloRetriever::Ptr& request) {
    setBusy(false);
    auto answer = request->response();
    std::optional<Positioning> positioning;
    // Uses the view's height at the time of the answer, not of the request, so a rotation in
    // between is taken into account.
    if (answer) positioning = positioningForTimespan(*answer, timelineView_->bounds().height());
    // The end comes first because positions fall as dates rise: the latest date has the smallest
    // position. The bounds are set even when the axis is not to be moved.
    if (positioning)
        timelineView_->setContentRange(TimelineRulersLayer::positionFromDate(base::Date(positioning->end)),
                                       TimelineRulersLayer::positionFromDate(base::Date(positioning->start)));
    if (positioning && doPositioning_) {
        // Jumps to the centre first and then zooms, so the animation closes in on the records
        // instead of on the old place.
        timelineView_->setPosition(base::Date(positioning->centre));
        timelineView_->zoomToFactor(positioning->factor, 0.4);
        doPositioning_ = false;
    } else if (!positioning && timelineView_->loadStatuses().empty()) {
        // Without a time span the axis stays where it is, and shows what lies there.
        timelineView_->loadDataForCurrentPosition();
    }
    timespanRetriever_.reset();
}

// ---- period clusters ----

std::vector<std::string> TimelineV2ViewController::clusterArguments(base::Date periodStart, int level) const {
    // Whole seconds without an exponent, followed by the period's name: level 2 starting 1 March
    // 2024 GMT sends 1709251200 and month. The filter is added only if one is set, so the time
    // zone is the third argument or the fourth.
    char start[64];
    std::snprintf(start, sizeof start, "%.0f", periodStart.timeIntervalSince1970());
    std::vector<std::string> arguments{start, periodStringForPeriod(periodForLevel(level))};
    if (myFilter)
        arguments.push_back(
            myFilter->urlRepresentation().value_or(DentFilter::emptyFilterURLRepresentation()));
    arguments.push_back(stringByAddingPercentEscapesForNonASCIICharacters(base::TimeZone::current().name()));
    return arguments;
}

// Turns an answer into discs and skips unusable clusters one by one, so a bad element does not
// cost the others. No answer, or one without the cluster array, gives an empty list.
std::vector<TimelineDiscItemPtr> TimelineV2ViewController::discsFromAnswer(
    const std::optional<base::Value>& answer, int level) {
    std::vector<TimelineDiscItemPtr> discs;
    const base::Dictionary* body = answer ? answer->getDictionary() : nullptr;
    auto clusters = body ? body->getArray("dentClusters") : std::nullopt;
    if (!clusters) return discs;
    for (const auto& element : *clusters) {
        const base::Dictionary* cluster = element.getDictionary();
        if (!cluster) continue;
        const base::Value& time = (*cluster)["time"];
        if (!time.isNumber() || !std::isfinite(time.doubleValue()) || time.doubleValue() < 0) continue;
        // The fraction is cut off before the position is computed, so the disc's stored seconds
        // and its place on the axis agree: 12.9 becomes 12 in both.
        auto seconds = static_cast<std::int64_t>(time.doubleValue());
        const base::String* category = cluster->getString("category");
        auto disc = TimelineDiscItem::newDiscItemWithCategory(
            category ? std::string(*category) : std::string(), (*cluster)["count"].intValue(),
            TimelineRulersLayer::positionFromDate(base::Date(static_cast<double>(seconds))), level, seconds);
        const base::String* url = cluster->getString("imageURL");
        const base::String* digest = cluster->getString("imageDigest");
        // Taken only as a pair: the digest is the cache key and the address the source, and
        // requestPhotoForItem needs both.
        if (url && digest) {
            disc->imageURL = std::string(*url);
            disc->imageDigest = std::string(*digest);
        }
        // Optional: a disc without a filter is still drawn, but performActionOnCluster ignores it.
        if (auto filter = cluster->getDictionary("filter"))
            disc->setDentFilter(DentFilter::withDictionary(*filter));
        disc->setLevel(level);
        discs.push_back(disc);
    }
    return discs;
}

void TimelineV2ViewController::loadPeriod(base::Date periodStart, int level) {
    auto arguments = clusterArguments(periodStart, level);
    if (auto* host = primaryHost()) host->setWaiting(true);
    // The answer may come after the controller is gone, so the callback holds it weakly. The start
    // and level travel along to tell the view which period the discs belong to.
    auto weak = base::weakSelf(this);
    JSONVelloRetrieverCache::getSingletonInstance().doCommand(
        "querytimeclusters", arguments, base::weakSelf(this),
        [weak, periodStart, level](const JSONVelloRetriever::Ptr& request) {
            auto controller = weak.lock();
            if (!controller) return;
            if (auto* host = controller->primaryHost()) host->setWaiting(false);
            auto discs = discsFromAnswer(request ? request->response() : std::nullopt, level);
            // Called for a failed request too, with an empty list, so the view hears about every
            // answered period.
            controller->timelineView_->updateData(std::move(discs), level, periodStart);
        });
}

// ---- data delegate ----

void TimelineV2ViewController::requestDataForLevel(TimelineView&, int level, base::Date period) {
    // Aligning first makes every date within a period ask with the same start: at level 2, both 3
    // and 17 March ask for 1 March.
    loadPeriod(fixTime(period, periodForLevel(level)), level);
}

// Answers at once with a cached photo or null. In the second case it may start a download, whose
// photo reaches the disc later through updatePhotoForItem.
std::shared_ptr<gfx::Image> TimelineV2ViewController::requestPhotoForItem(TimelineView&,
                                                                          const TimelineDiscItemPtr& item) {
    if (!item || !item->imageDigest || !item->imageURL) return nullptr;
    if (auto found = photoCache().find(*item->imageDigest)) return found;
    // A time other than zero marks an item already asked for, so repeated calls while drawing do
    // not start the same download again.
    if (item->imageLoadRequestTime != 0) return nullptr;
    // At least 1, since zero means not asked. Set before the address is checked, so an unusable
    // one is not parsed anew at each call.
    item->imageLoadRequestTime = std::max<std::uint64_t>(1, TimelineAnimator::timeStampInNanoSeconds());
    // Pictures named by an answer are fetched over https only.
    auto url = net::URL::parse(*item->imageURL);
    if (!url || url->scheme() != "https") return nullptr;
    // A download does not keep a disc alive that the timeline has dropped meanwhile.
    std::weak_ptr<TimelineDiscItem> weakItem = item;
    std::string digest = *item->imageDigest;
    ContentManager::manager().deliverContentOnMain(
        url, digest, base::strongSelf(this),
        [](const std::optional<base::Data>& data) {
            return data ? gfx::Image::fillingFromData(
                              std::span<const std::uint8_t>(data->bytes(), data->size()), discPhotoSide())
                        : nullptr;
        },
        [weakItem, digest](TimelineV2ViewController& controller, std::shared_ptr<gfx::Image> image) {
            // A failed download or an undecodable picture is not cached, and the item keeps its
            // request time, so it is not asked for again.
            if (!image) return;
            // Cached even if the disc is gone, since a later disc with the same digest can use it.
            cachePhoto(digest, image);
            auto disc = weakItem.lock();
            if (disc && controller.timelineView_) controller.timelineView_->updatePhotoForItem(disc, image);
        });
    return nullptr;
}

void TimelineV2ViewController::dataItemShortPressed(TimelineView&, const TimelineDiscItemPtr& item) {
    ApplicationHints::getSingletonInstance().didShortPressInViewWithName("Timeline");
    performActionOnCluster(item);
}

void TimelineV2ViewController::dataItemLongPressed(TimelineView&, const TimelineDiscItemPtr& item) {
    ApplicationHints::getSingletonInstance().didLongPressInViewWithName("Timeline");
    // The press counts for the hints even when it hits no item; only the wheel needs one.
    if (!item) return;
    MurvelMixpanel::trackFilter("cluster", true, "timeline", item->dentFilter());
    ScreenHooks::installed().openWheel(item, *this);
}

void TimelineV2ViewController::changedZoomFactor(TimelineView&, double) {
    if (auto root = WheelsMenuViewController::getSingletonInstance()) root->menuUpdateRequest();
}

void TimelineV2ViewController::didScroll(TimelineView&, double step) {
    if (auto* host = primaryHost()) host->primaryViewDidScroll(step, 1000, 1000, *this);
    if (!rangeButtonVisible_) {
        // Set before the root updates the button, because queryRangeFilterButtonImage returns null
        // until then. The headers follow last, when the button's rectangle can be asked for.
        rangeButtonVisible_ = true;
        if (auto root = WheelsMenuViewController::getSingletonInstance()) root->updateRangeButtonAppearance();
        keepHeadersClearOfTheRangeButton();
    }
}

void TimelineV2ViewController::didEndScrolling(TimelineView&) {
    reportScrollingEnded();
}

// ---- actions ----

void TimelineV2ViewController::navigateDown() {
    timelineView_->zoomToFactor(timelineView_->getZoomFactor(1), 0.4);
}

void TimelineV2ViewController::navigateUp() {
    timelineView_->zoomToFactor(timelineView_->getZoomFactor(-1), 0.4);
}

void TimelineV2ViewController::performActionOnCluster(const TimelineDiscItemPtr& item) {
    if (!item || !item->dentFilter()) return;
    // The disc's filter is combined with the one in force, so the feed keeps the restrictions the
    // timeline was showing.
    auto filter = WheelActionItem::filterMerging(FilterManager::manager().dentFilter(), item->dentFilter());
    MurvelMixpanel::trackFilter("cluster", false, "timeline", filter);
    if (auto* host = primaryHost()) host->pushNewPrimaryView("feed", filter);
}

// Reads the span off the view's full height, insets included. The lower edge is the earlier date
// because later ones lie higher; at 0.001 points per second, 800 points cover 800,000 seconds,
// about nine days.
std::shared_ptr<TimelineTimespan> TimelineV2ViewController::visibleTimespan() {
    double height = timelineView_->bounds().height();
    base::Date bottom =
        TimelineRulersLayer::dateFromPosition(timelineView_->positionForFramePosition(height));
    base::Date top = TimelineRulersLayer::dateFromPosition(timelineView_->positionForFramePosition(0));
    return std::make_shared<TimelineTimespan>(bottom.timeIntervalSince1970(), top.timeIntervalSince1970(),
                                              timelineView_->superview());
}

void TimelineV2ViewController::rangeFilterButtonShortPressed() {
    auto span = visibleTimespan();
    // A short press opens the feed for the visible span within the current filter, just as
    // pressing a disc does for its cluster.
    auto filter = WheelActionItem::filterMerging(FilterManager::manager().dentFilter(), span->dentFilter());
    MurvelMixpanel::trackFilter("rangebutton", false, "timeline", filter);
    if (auto* host = primaryHost()) host->pushNewPrimaryView("feed", filter);
}

void TimelineV2ViewController::rangeFilterButtonLongPressed() {
    performActionOnTimespan();
}

void TimelineV2ViewController::performActionOnTimespan() {
    // A long press hands the span itself to the wheel and tracks its own filter, not merged with
    // the current one.
    auto span = visibleTimespan();
    MurvelMixpanel::trackFilter("rangebutton", true, "timeline", span->dentFilter());
    ScreenHooks::installed().openWheel(span, *this);
}

}  // namespace murvel
