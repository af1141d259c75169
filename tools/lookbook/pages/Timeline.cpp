// The timeline. Its axis at three zoom factors, decades, months and days, with the discs of the sample
// archive's records clustered per sub-period and category as the backend makes them, settled by the force
// model: rulers, headers, the past-and-future band and disc pictures. And the timeline screen in the shell,
// as it opens on the sample archive and zoomed to months and days, answered by the stand-in backend's
// command table in-process (every request of the application goes to it instead of the network).
#include <unistd.h>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <tuple>

#include "Archive.h"
#include "Commands.h"
#include "InProcessBackend.h"
#include "LoginController.h"
#include "LookBook.h"
#include "Record.h"
#include "SampleArchive.h"
#include "Service.h"
#include "Vello/BackendURL.h"
#include "Vello/JSONVelloRetrieverCache.h"
#include "ViewControllers/timeline/TimelineDiscItem.h"
#include "ViewControllers/timeline/TimelinePhysics.h"
#include "ViewControllers/timeline/TimelineRulersLayer.h"
#include "ViewControllers/timeline/TimelineSetup.h"
#include "ViewControllers/timeline/TimelineV2ViewController.h"
#include "base/AppPaths.h"
#include "base/Calendar.h"
#include "base/DispatchQueue.h"
#include "base/Json.h"
#include "net/Transport.h"
#include "shell/MainStoryboard.h"
#include "shell/WheelsMenuViewController.h"
#include "views/Layer.h"
#include "views/Storyboard.h"
#include "views/Transaction.h"
#include "views/View.h"

namespace page_Timeline {

using lookbook::InProcessBackend;
using murvel::TimelineDiscItem;
using murvel::TimelineRulersLayer;

// The start of a record's sub-period at a data level (years of a decade, months of a year, days of a month,
// hours of a day), and half a sub-period, by which a disc sits later than its cluster's time.
base::Date subPeriodStart(base::Date date, int level) {
    static const base::CalendarUnit units[] = {base::CalendarUnit::Year, base::CalendarUnit::Month,
                                               base::CalendarUnit::Day, base::CalendarUnit::Hour};
    return TimelineRulersLayer::calendar().startOf(units[level], date);
}
constexpr double kLevelOffset[] = {15'768'000, 1'296'000, 43'200, 1'800};

// The busiest sub-period of the archive at a level: where the page centres.
base::Date busiest(const lookbook::Stage& stage, int level) {
    std::map<double, int> counts;
    for (const auto& record : stage.records)
        if (auto t = record->timestamp())
            ++counts[subPeriodStart(base::Date(*t), level).timeIntervalSince1970()];
    auto best =
        std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) { return a.second < b.second; });
    return base::Date(best == counts.end() ? 1'700'000'000 : best->first);
}

void axisPage(lookbook::Stage& stage, double scale, int level, base::Date centre) {
    auto screen = stage.root->view();
    const double width = 390, height = 844;
    double currentPosition = TimelineRulersLayer::positionFromDate(centre) * scale - height / 2;
    double top = currentPosition / scale - 0.5 * height / scale,
           bottom = (currentPosition + 1.5 * height) / scale;

    // Clusters of the records in the window: (sub-period, category) -> count.
    std::map<std::pair<double, std::string>, int> clusters;
    for (const auto& record : stage.records) {
        auto t = record->timestamp();
        if (!t) continue;
        double p = TimelineRulersLayer::positionFromDate(base::Date(*t));
        if (p < top || p > bottom) continue;
        auto category = backend::filterCategoryOf(record->category(), record->contentType().value_or(""));
        if (category.empty()) continue;  // a stay is in no cluster
        ++clusters[{subPeriodStart(base::Date(*t), level).timeIntervalSince1970(), category}];
    }
    std::vector<murvel::TimelineDiscItemPtr> discs;
    bool left = true;
    unsigned jitter = 7;
    const double half = width / 2 - 20;
    for (const auto& [key, count] : clusters) {
        double position = TimelineRulersLayer::positionFromDate(base::Date(key.first)) - kLevelOffset[level];
        auto disc = TimelineDiscItem::newDiscItemWithCategory(key.second, count, position, level,
                                                              std::int64_t(key.first));
        jitter = jitter * 1103515245u + 12345u;
        disc->setAnchorX(
            std::round((left ? half / 2 : half + 40 + half / 2) + double(int(jitter >> 16) % 21 - 10)));
        disc->setAnchorY(std::round(position));
        disc->setRadius(disc->wantedRadius());
        disc->setX(disc->anchorX());
        disc->setY(disc->anchorY());
        left = !left;
        discs.push_back(disc);
    }
    std::sort(discs.begin(), discs.end(), [](auto& a, auto& b) { return a->position() > b->position(); });
    murvel::TimelinePhysics physics({0, 0, width, height}, 5);
    physics.updateScale(scale);
    for (int step = 0; step < 300 && physics.applyPhysicsOnData(discs, 0, discs.size()); ++step) {
    }

    views::Transaction::begin();
    views::Transaction::setDisableActions(true);
    auto data = views::Layer::create();
    data->setFrame({0, 0, width, height});
    data->setBackgroundColor(gfx::Color::white());
    for (const auto& disc : discs) {
        double side = 2 * disc->wantedRadius();
        auto layer = TimelineDiscItem::finalizeLayer(disc->finalizeIconWithSize({side, side}));
        layer->setPosition({disc->x(), disc->y() * scale - currentPosition});
        layer->setBounds({0, 0, 2 * disc->radius(), 2 * disc->radius()});
        data->addSublayer(layer);
    }
    auto rulers = TimelineRulersLayer::create();
    rulers->setFrame({0, 0, width, height});
    rulers->updateScale(scale, currentPosition);
    screen->layer()->addSublayer(data);
    screen->layer()->addSublayer(rulers);
    views::Transaction::commit();
}

// Decade sections are drawn below 1e-5 points a second, yearly discs below 8e-6: at 5e-6 a year is 158
// points tall, room for its discs below the section's header.
lookbook::Page decades("timeline-axis-decades", "The timeline's axis at decade scale with yearly discs",
                       [](lookbook::Stage& stage) { axisPage(stage, 5e-6, 0, busiest(stage, 0)); });
lookbook::Page months("timeline-axis-months", "The timeline's axis at month scale with monthly discs",
                      [](lookbook::Stage& stage) {
                          axisPage(stage, 1e-4, 1, busiest(stage, 1) + 1'296'000);
                      });
lookbook::Page days("timeline-axis-days", "The timeline's axis at day scale with hourly discs",
                    [](lookbook::Stage& stage) { axisPage(stage, 0.005, 3, busiest(stage, 2) + 43'200); });

// The shell opened on the timeline of the sample archive; `zoom` (the sub-menu's item) when given.
void timelineScreenPage(lookbook::Stage& stage, std::optional<long> zoom) {
    lookbook::BackendShell shell(stage, [] { murvel::installTimeline(); });
    auto root = shell.root();
    if (root) root->showTimelineView();
    stage.advance(1.5);
    if (zoom && root) {
        if (auto timeline =
                std::dynamic_pointer_cast<murvel::TimelineV2ViewController>(root->activeViewController())) {
            timeline->subMenuItemSelected(*zoom);
            stage.advance(1.5);
        }
    }
    stage.advance(1);
}

lookbook::Page screenOpen("timeline", "The timeline screen as it opens: the days around now",
                          [](lookbook::Stage& stage) { timelineScreenPage(stage, std::nullopt); });
lookbook::Page screenYears("timeline-years", "The timeline screen zoomed to years by the sub-menu",
                           [](lookbook::Stage& stage) { timelineScreenPage(stage, 0); });
lookbook::Page screenMonths("timeline-months", "The timeline screen zoomed to months by the sub-menu",
                            [](lookbook::Stage& stage) { timelineScreenPage(stage, 1); });
lookbook::Page screenDays("timeline-days", "The timeline screen zoomed to days by the sub-menu",
                          [](lookbook::Stage& stage) { timelineScreenPage(stage, 2); });

}  // namespace page_Timeline
