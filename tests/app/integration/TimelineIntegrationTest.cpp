// The timeline of the local backend's sample archive, in-process over TLS: the screen positions the axis on
// the archive's time span and shows its yearly discs, the sub-menu zooms to months, and a scripted pinch
// moves down to days and loads the new periods. Each stage is rendered (and kept as a picture when asked
// for).
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "ChangeOf.h"
#include "Filter.h"
#include "LocalBackendTest.h"
#include "LoginController.h"
#include "SampleArchive.h"
#include "Service.h"
#include "Vello/BackendURL.h"
#include "Vello/JSONVelloRetriever.h"
#include "Vello/JSONVelloRetrieverCache.h"
#include "Vello/StringVelloRetriever.h"
#include "ViewControllers/timeline/TimelineV2ViewController.h"
#include "base/Calendar.h"
#include "base/RunLoop.h"
#include "gfx/Image.h"
#include "support/SampleArchiveCopy.h"
#include "support/TestPictures.h"
#include "views/Renderer.h"

namespace murvel {
namespace {

class TimelineIntegrationTest : public LocalBackendTest {
protected:
    TimelineIntegrationTest() : LocalBackendTest(Archive::Sample, "0F8C7A6B-1111-4222-8333-944455556677") {}
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(LocalBackendTest::SetUp());
        JSONVelloRetrieverCache::getSingletonInstance().clearCache();
    }
    void TearDown() override {
        JSONVelloRetrieverCache::getSingletonInstance().clearCache();
        LocalBackendTest::TearDown();
    }
    // Renders the view; the picture is kept (support::keptPicture) only when asked for.
    static void save(const views::View& view, const std::string& name) {
        auto picture = views::Renderer::snapshot(view, 3, true);
        ASSERT_TRUE(picture);
        auto png = picture->pngData();
        ASSERT_TRUE(png);
        if (auto path = support::keptPicture("timeline", name))
            std::ofstream(*path, std::ios::binary)
                .write(reinterpret_cast<const char*>(png->data()), static_cast<std::streamsize>(png->size()));
    }
    // True once every load of the current level has its answer and the discs have settled in.
    static bool settled(const TimelineView& view) {
        if (view.isAutoZooming() || view.isPinching() || !view.swapAnimators().empty()) return false;
        int level = TimelineView::dataLevelForZoomFactor(view.scale());
        bool any = false;
        for (const auto& s : view.loadStatuses()) {
            if (s->level != level) continue;
            any = true;
            if (!s->loaded) return false;
        }
        return any;
    }
    // What settled() waits on, for the message of a wait that timed out.
    static std::string describe(const TimelineView& view) {
        char scale[32];
        std::snprintf(scale, sizeof scale, "%.17g", view.scale());
        std::string text = "scale " + std::string(scale) + ", level " +
                           std::to_string(TimelineView::dataLevelForZoomFactor(view.scale())) +
                           (view.isAutoZooming() ? ", auto-zooming" : "") +
                           (view.isPinching() ? ", pinching" : "") + ", " +
                           std::to_string(view.swapAnimators().size()) + " swap animators; statuses:";
        for (const auto& s : view.loadStatuses())
            text += " [level " + std::to_string(s->level) + " at " +
                    std::to_string(s->period.timeIntervalSince1970()) +
                    (s->loaded ? " loaded]" : " waiting]");
        return text;
    }
    static std::size_t discsAtLevel(const TimelineView& view, int level) {
        std::size_t n = 0;
        for (const auto& d : view.discs()) n += d->level() == level ? 1 : 0;
        return n;
    }
};

TEST_F(TimelineIntegrationTest, SampleArchiveAtThreeLevelsAndAPinchBetweenThem) {
    auto screen = TimelineV2ViewController::create();
    screen->loadViewIfNeeded();
    screen->view()->setFrame({0, 0, 390, 844});
    screen->view()->layoutIfNeeded();
    auto view = screen->timelineView();
    auto& loop = base::RunLoop::main();

    // Positioned on the archive's span (the six years up to the day it was made for): years of discs at the
    // decade level.
    screen->updateWithFilter(nullptr, true);
    ASSERT_TRUE(loop.runUntil([&] { return !screen->doPositioning() && settled(*view); }, 60))
        << "positioning " << screen->doPositioning() << ", " << describe(*view);
    EXPECT_LT(view->scale(), 8e-6);
    EXPECT_GT(discsAtLevel(*view, 0), 6u);
    EXPECT_FALSE(screen->isBusy());
    loop.runUntil([] { return false; }, 0.5);
    save(*screen->view(), "timeline-decades.png");

    // Months: the sub-menu's second item.
    screen->subMenuItemSelected(1);
    ASSERT_TRUE(loop.runUntil([&] { return settled(*view) && view->scale() == 5e-5; }, 60))
        << describe(*view);
    EXPECT_GT(discsAtLevel(*view, 1), 3u);
    loop.runUntil([] { return false; }, 0.5);
    save(*screen->view(), "timeline-months.png");

    // A pinch about the middle of the screen, centred first on the archive's busiest day, down to hours.
    std::map<double, int> days;
    for (const auto& record : service().commands().archive().select(backend::Filter()))
        ++days[base::Calendar().startOfDay(base::Date(record->date)).timeIntervalSince1970()];
    auto busiest =
        std::max_element(days.begin(), days.end(), [](auto& a, auto& b) { return a.second < b.second; });
    view->setDirectPosition(TimelineRulersLayer::positionFromDate(base::Date(busiest->first + 43'200)),
                            false);
    view->pinchBegan();
    for (int step = 1; step <= 20; ++step) {
        view->pinchChanged(std::pow(100.0, step / 20.0), 422);
        loop.runUntil([] { return false; }, 0.02);
    }
    EXPECT_TRUE(view->isPinching());
    EXPECT_NEAR(view->scale(), 5e-3, 1e-9);
    view->pinchEnded();
    ASSERT_TRUE(loop.runUntil([&] { return settled(*view); }, 60)) << describe(*view);
    bool dayLoaded = false;
    for (const auto& s : view->loadStatuses())
        if (s->level == 3 && s->loaded &&
            s->period == base::Calendar().startOfDay(base::Date(busiest->first)))
            dayLoaded = true;
    EXPECT_TRUE(dayLoaded);
    EXPECT_GT(discsAtLevel(*view, 3), 0u);
    loop.runUntil([] { return false; }, 0.5);
    save(*screen->view(), "timeline-days.png");
}

}  // namespace
}  // namespace murvel
