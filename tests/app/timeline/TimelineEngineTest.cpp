// The timeline's moving parts: discs (radius, label, pictures, wheel answers), the force model, the
// animators, and the rulers (axis mapping, zoom table and cross-fades, the ruler rules per section, headers,
// band, load marks).
#include <gtest/gtest.h>

#include <cmath>

#include "ViewControllers/timeline/TimelineAnimator.h"
#include "ViewControllers/timeline/TimelineDiscAnimator.h"
#include "ViewControllers/timeline/TimelineDiscItem.h"
#include "ViewControllers/timeline/TimelinePhysics.h"
#include "ViewControllers/timeline/TimelineRulersLayer.h"
#include "base/Log.h"
#include "gfx/Context.h"
#include "gfx/Image.h"
#include "gfx/ImageComparison.h"
#include "support/ManualClockFixture.h"
#include "views/Compositor.h"

namespace murvel {
namespace {

TimelineDiscItemPtr disc(std::int64_t count, const std::string& category = "media") {
    return TimelineDiscItem::newDiscItemWithCategory(category, count, 0, 1, 0);
}

// ---- discs ----

TEST(TimelineDiscItem, RadiusLabelAndNameFollowTheCount) {
    struct Case {
        std::int64_t count;
        double radius;
        std::string name;
        double labelRise;  // points between the label's lower edge and the disc's
    };
    for (const Case& c : {Case{1, 20, "", 0}, Case{9, 20 + 5 * std::log10(9.0), "9", 0},
                          Case{10, 25, "10", 2.5}, Case{12, 20 + 5 * std::log10(12.0), "12", 2.5},
                          Case{100, 30, "100", 5}, Case{1000, 35, "1000", 7.5}}) {
        auto item = disc(c.count);
        EXPECT_NEAR(item->wantedRadius(), c.radius, 1e-9) << c.count;
        EXPECT_EQ(item->abbreviatedName(), c.name) << c.count;
        gfx::Rect label = TimelineDiscItem::labelRect({50, 50}, c.count);
        EXPECT_NEAR(50 - (label.origin.y + label.size.height), c.labelRise, 1e-9) << c.count;
        EXPECT_EQ(label.size.width, 50);
    }
    EXPECT_EQ(disc(1)->wantedFriction(), 0.6);
}

TEST(TimelineDiscItem, ACountBelowOneIsOneAndAnUnknownCategoryIsWarnedAndRed) {
    base::Log::Capture capture;
    auto zero = TimelineDiscItem::newDiscItemWithCategory("weather", 0, 12, 2, 1'400'000'000);
    EXPECT_EQ(zero->itemCount(), 1);
    EXPECT_EQ(zero->wantedRadius(), 20);
    EXPECT_EQ(zero->category(), "unknown");
    EXPECT_EQ(zero->defaultColor(), gfx::Color::fromRGB255(255, 0, 0));
    EXPECT_EQ(zero->itemType(), 0);
    EXPECT_EQ(zero->position(), 12);
    EXPECT_EQ(zero->level(), 2);
    EXPECT_EQ(zero->periodStart(), 1'400'000'000);
    ASSERT_FALSE(capture.entries().empty());
    EXPECT_EQ(capture.entries().back().text, "WARNING: Unknown category 'weather'.");
    EXPECT_EQ(TimelineDiscItem::newDiscItemWithCategory("event", -4, 0, 0, 0)->itemCount(), 1);
    EXPECT_EQ(disc(3, "music")->itemType(), 5);
    EXPECT_EQ(disc(3, "contact")->defaultColor(), gfx::Color::fromRGB255(0x6b, 0xae, 0x2e));
    EXPECT_TRUE(TimelineDiscItem::titleIconForCategory("message"));
    EXPECT_FALSE(TimelineDiscItem::titleIconForCategory("weather"));
}

TEST(TimelineDiscItem, WheelAnswersComeFromTheClusterFilterAndPhoto) {
    auto item = disc(4, "event");
    auto period = DentFilter::withPeriodFrom(1'420'070'400, 1'422'748'800);
    item->setDentFilter(DentFilter::withConjunctFilters({period, DentFilter::withCategories({"event"})}));
    EXPECT_FALSE(item->actionTitle().empty());
    EXPECT_EQ(item->actionTitle(), period->periodDescription());
    EXPECT_EQ(item->categories(), std::vector<std::string>{"event"});
    EXPECT_FALSE(item->itemInfo());
    EXPECT_TRUE(item->respondsTo(WheelActionItem::Optional::TitleIcon));
    auto merged = item->dentFilterMergedWith(DentFilter::withCategories({"media"}));
    EXPECT_EQ(merged->includedCategories(), std::vector<std::string>{"event"});

    int failures = 0, images = 0;
    item->requestImageWithCompletion([&](auto, auto) { ++images; }, [&](auto) { ++failures; });
    EXPECT_EQ(failures, 1);
    item->photoImage = gfx::Image::create(4, 4);
    item->requestImageWithCompletion([&](auto image, auto) { images += image ? 1 : 0; },
                                     [&](auto) { ++failures; });
    EXPECT_EQ(images, 1);
    EXPECT_EQ(failures, 1);
}

// The alpha of a pixel of an image at a point.
double alphaAt(const gfx::Image& image, double x, double y) {
    return image.pixelAt(static_cast<int>(x * image.scale()), static_cast<int>(y * image.scale())).alpha;
}

TEST(TimelineDiscItem, PicturesAreDiscsOfWholePointsAtTheScreenScale) {
    TimelineDiscItem::setImageScale(2);
    auto item = disc(1, "media");
    auto icon = item->finalizeIconWithSize({40.7, 40.2});
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->size(), (gfx::Size{40, 40}));
    EXPECT_EQ(icon->scale(), 2);
    EXPECT_GT(alphaAt(*icon, 20, 20), 0.9);  // the coloured disc
    EXPECT_LT(alphaAt(*icon, 1, 1), 0.1);    // outside it

    auto music = disc(1, "music");
    gfx::BitmapContext red({8, 8}, 1, true);
    red.setFillColor(gfx::Color(1, 0, 0));
    red.fillAll();
    music->photoImage = red.makeImage();
    auto photo = music->finalizeDiscImageWithSize({50, 50});
    ASSERT_TRUE(photo);
    EXPECT_GT(alphaAt(*photo, 25, 2), 0.9);
    EXPECT_LT(alphaAt(*photo, 1, 1), 0.1);  // clipped to the circle
    EXPECT_EQ(TimelineDiscItem::musicIconRect({50, 50}, 1), (gfx::Rect{3, 5, 36, 36}));
    EXPECT_EQ(TimelineDiscItem::musicIconRect({50, 50}, 5), (gfx::Rect{6, 7, 30, 30}));
    auto layer = TimelineDiscItem::finalizeLayer(photo);
    EXPECT_EQ(layer->bounds().size, (gfx::Size{50, 50}));
    EXPECT_EQ(layer->contents(), photo);
    TimelineDiscItem::setImageScale(std::nullopt);
}

// ---- animators ----

TEST(TimelineAnimators, SmoothstepProgressAndEnds) {
    TimelineAnimator a(2);
    EXPECT_EQ(a.startTimeSecs(), TimelineAnimator::NotStarted);
    a.startAnimation(10);
    EXPECT_EQ(a.percentageComplete(10), 0);
    EXPECT_DOUBLE_EQ(a.percentageComplete(10.5), 0.15625);
    EXPECT_DOUBLE_EQ(a.percentageComplete(11), 0.5);
    EXPECT_EQ(a.percentageComplete(12), 1);
    EXPECT_EQ(a.percentageComplete(40), 1);
    EXPECT_FALSE(a.done(11.999));
    EXPECT_TRUE(a.done(12));
    EXPECT_TRUE(a.tickAnimator(13));

    TimelineRemoveDiscAnimator remove(2);
    remove.startAnimation(10);
    EXPECT_EQ(remove.directionalPercentageComplete(10), 1);
    EXPECT_DOUBLE_EQ(remove.directionalPercentageComplete(11), 0.5);
    EXPECT_EQ(remove.directionalPercentageComplete(12), 0);
    EXPECT_EQ(remove.directionalPercentageComplete(13), 0);

    TimelineZoomAnimator zoom(0.4, 0.01, 0.02, 300);
    zoom.startAnimation(0);
    EXPECT_DOUBLE_EQ(zoom.scaleForTime(0.2), 0.015);
    EXPECT_EQ(zoom.scaleForTime(1), 0.02);
    TimelineHeaderAnimator header(0.3, 64, 0);
    header.startAnimation(5);
    EXPECT_NEAR(header.insetForTime(5.15).top, 32, 1e-9);
    EXPECT_EQ(header.insetForTime(6).top, 0);
}

TEST(TimelineAnimators, DiscsGrowShrinkAndMoveBetweenAnimations) {
    auto grow = std::make_shared<TimelineAddDiscAnimator>(0.7);
    grow->startAnimation(100);
    auto item = disc(10);
    grow->addItem(item);
    EXPECT_EQ(item->radius(), 0);
    EXPECT_EQ(item->friction(), 0.1);
    EXPECT_EQ(item->animator.lock(), grow);
    grow->animateItems(100.35);
    EXPECT_NEAR(item->radius(), 12.5, 1e-9);

    auto shrink = std::make_shared<TimelineRemoveDiscAnimator>(0.3);
    shrink->startAnimation(100.35);
    shrink->addItem(item);
    EXPECT_TRUE(grow->items().empty());
    EXPECT_EQ(item->animator.lock(), shrink);
    EXPECT_EQ(item->radius(), 25);  // the removal starts at the full wanted radius
    shrink->animateItems(100.5);
    EXPECT_NEAR(item->radius(), 12.5, 1e-9);
    shrink->cleanup();
    EXPECT_FALSE(item->animator.lock());
    EXPECT_NEAR(item->radius(), 12.5, 1e-9);  // a removed disc keeps its last size

    auto other = disc(1);
    grow->addItem(other);
    grow->cleanup();
    EXPECT_EQ(other->radius(), 20);
    EXPECT_EQ(other->friction(), 0.6);
    EXPECT_FALSE(other->animator.lock());
    EXPECT_TRUE(grow->items().empty());
}

// ---- physics ----

struct Body : TimelinePhysicsData {
    Body(double x_, double y_, double radius = 20) {
        setX(x_);
        setY(y_);
        setAnchorX(x_);
        setAnchorY(y_);
        setRadius(radius);
    }
};

using Bodies = std::vector<std::shared_ptr<Body>>;

TEST(TimelinePhysics, DirectionByMaxComponent) {
    EXPECT_EQ(directionByMaxComponent(0, 0), (gfx::Point{0, 0}));
    EXPECT_EQ(directionByMaxComponent(3, 3), (gfx::Point{1, 1}));
    EXPECT_EQ(directionByMaxComponent(-4, 2), (gfx::Point{-1, 0.5}));
    EXPECT_EQ(directionByMaxComponent(1, -8), (gfx::Point{0.125, -1}));
}

TEST(TimelinePhysics, SpringPushAndRest) {
    TimelinePhysics physics({0, 0, 390, 844}, 7);
    physics.updateScale(0.5);
    // At its anchor, alone and still: no force, no motion.
    Bodies still{std::make_shared<Body>(100, 1000)};
    EXPECT_FALSE(physics.applyPhysicsOnData(still, 0, 1));
    EXPECT_EQ(still[0]->velocityX(), 0);

    // 3 points right and 3 points (6 s at 0.5 pt/s) below the anchor: pulled back along (-1, -1).
    Bodies spring{std::make_shared<Body>(100, 1000)};
    spring[0]->setX(103);
    spring[0]->setY(1006);
    spring[0]->setFriction(1);
    EXPECT_TRUE(physics.applyPhysicsOnData(spring, 0, 1));
    double f = 0.01 * std::sqrt(18.0);
    EXPECT_DOUBLE_EQ(spring[0]->velocityX(), -f);
    EXPECT_DOUBLE_EQ(spring[0]->velocityY(), -f);
    EXPECT_DOUBLE_EQ(spring[0]->x(), 103 - f);
    EXPECT_DOUBLE_EQ(spring[0]->y(), 1006 - f / 0.5);

    // Two discs of radius 20, 40 points apart: each pushed away by 20 x 1/41.
    physics.updateScale(1);
    Bodies pair{std::make_shared<Body>(100, 0), std::make_shared<Body>(140, 0)};
    for (auto& b : pair) b->setFriction(1);
    EXPECT_TRUE(physics.applyPhysicsOnData(pair, 0, 2));
    EXPECT_DOUBLE_EQ(pair[0]->velocityX(), -20.0 / 41);
    EXPECT_DOUBLE_EQ(pair[1]->velocityX(), 20.0 / 41);
    EXPECT_EQ(pair[0]->velocityY(), 0);
    // Forces come from the places at the start of the step.
    EXPECT_DOUBLE_EQ(pair[0]->x(), 100 - 20.0 / 41);

    // The display scale enters the margin: at scale 0.5 the two no longer touch.
    Bodies small{std::make_shared<Body>(100, 0), std::make_shared<Body>(125, 0)};
    for (auto& b : small) b->setScale(0.5);
    EXPECT_FALSE(physics.applyPhysicsOnData(small, 0, 2));
}

TEST(TimelinePhysics, DiscsOnOnePointGetKicksAndVelocitiesSettle) {
    TimelinePhysics physics({0, 0, 390, 844}, 42);
    Bodies same{std::make_shared<Body>(50, 50), std::make_shared<Body>(50, 50)};
    for (auto& b : same) b->setFriction(1);
    EXPECT_TRUE(physics.applyPhysicsOnData(same, 0, 2));
    for (auto& b : same) {
        EXPECT_GE(std::fabs(b->velocityX()), 0.2);
        EXPECT_LE(std::fabs(b->velocityX()), 1.0);
        EXPECT_GE(std::fabs(b->velocityY()), 0.2);
    }
    // The same seed gives the same kicks.
    TimelinePhysics again({0, 0, 390, 844}, 42);
    Bodies twin{std::make_shared<Body>(50, 50), std::make_shared<Body>(50, 50)};
    for (auto& b : twin) b->setFriction(1);
    again.applyPhysicsOnData(twin, 0, 2);
    EXPECT_EQ(twin[0]->velocityX(), same[0]->velocityX());

    // Cut-off and motion thresholds.
    struct Case {
        double velocity;
        double after;
        bool moving;
    };
    for (const Case& c : {Case{0.0009, 0, false}, Case{0.005, 0.005, false}, Case{0.02, 0.02, true}}) {
        Bodies one{std::make_shared<Body>(0, 0)};
        one[0]->setFriction(1);
        one[0]->setVelocityY(c.velocity);
        one[0]->setAnchorY(one[0]->y() + c.velocity);  // a spring pull far below the thresholds
        physics.updateScale(1);
        bool moving = physics.applyPhysicsOnData(one, 0, 1);
        EXPECT_EQ(moving, c.moving) << c.velocity;
        EXPECT_NEAR(one[0]->velocityY(), c.after, 2e-4) << c.velocity;
    }

    // Friction 0.6 and no force: a velocity of 1 falls below 0.01 after 10 steps.
    Bodies coast{std::make_shared<Body>(0, 0)};
    coast[0]->setVelocityX(1);
    int steps = 0;
    while (physics.applyPhysicsOnData(coast, 0, 1) && steps < 100) {
        ++steps;
        coast[0]->setAnchorX(coast[0]->x());
    }
    EXPECT_EQ(steps, 9);  // the tenth step is the first to report rest
    EXPECT_LT(std::fabs(coast[0]->velocityX()), 0.01);
}

TEST(TimelinePhysics, NeighboursOnlyWithinFiftyInTheRange) {
    TimelinePhysics physics({0, 0, 390, 844}, 1);
    // 60 discs far apart, then disc 60 on top of disc 0: 60 places away, so it is not looked at.
    Bodies list;
    for (int i = 0; i < 60; ++i) list.push_back(std::make_shared<Body>(1000.0 * (i + 1), 0));
    list.push_back(std::make_shared<Body>(1000, 0));
    EXPECT_FALSE(physics.applyPhysicsOnData(list, 0, list.size()));
    // Outside [start, end) nothing moves or pushes.
    list[1]->setX(1000);
    EXPECT_FALSE(physics.applyPhysicsOnData(list, 2, list.size()));
    EXPECT_EQ(list[0]->velocityX(), 0);
    EXPECT_FALSE(physics.applyPhysicsOnData(list, 5, 5));
    EXPECT_TRUE(physics.applyPhysicsOnData(list, 0, 2));
}

// ---- rulers ----

TEST(TimelineRulers, AxisMappingFromItsOrigin) {
    EXPECT_EQ(TimelineRulersLayer::axisOrigin().timeIntervalSince1970(), -12'212'553'600.0);
    EXPECT_EQ(TimelineRulersLayer::positionFromDate(TimelineRulersLayer::axisOrigin()), 0);
    EXPECT_EQ(TimelineRulersLayer::positionFromDate(base::Date(0)), -12'212'553'600.0);
    // Later dates lie higher: smaller positions.
    EXPECT_LT(TimelineRulersLayer::positionFromDate(base::Date(100)),
              TimelineRulersLayer::positionFromDate(base::Date(0)));
    EXPECT_EQ(TimelineRulersLayer::dateFromPosition(-12'212'553'600.4).timeIntervalSince1970(), 0);
    EXPECT_EQ(TimelineRulersLayer::dateFromPosition(-12'212'553'600.5).timeIntervalSince1970(), 1);
    EXPECT_EQ(TimelineRulersLayer::getMaxZoomScale(), 0.25);
    EXPECT_EQ(TimelineRulersLayer::getMinZoomScale(), 1e-7);
    auto c = TimelineRulersLayer::allComponentsFromDate(*TimelineRulersLayer::dateFrom(2015, 3, 1, 7));
    EXPECT_EQ(c.year, 2015);
    EXPECT_EQ(c.hour, 7);
}

TEST(TimelineRulers, ZoomTableAndCrossFades) {
    using R = TimelineRulersLayer;
    struct Case {
        double scale;
        int type;
        double alpha;
        int previous;
        double previousAlpha;
    };
    for (const Case& c :
         {Case{0.01, R::Day, 1, R::None, 0},
          Case{0.035, R::Day, (0.04 / 0.035 - 1) / 0.2, R::Hour, 1 - (0.04 / 0.035 - 1) / 0.2},
          Case{0.04, R::Day, 0, R::Hour, 1}, Case{0.3, R::Hour, 1, R::None, 0},
          Case{0.1, R::Hour, 1, R::None, 0}, Case{1e-7, R::Century, 1, R::None, 0},
          Case{5e-8, R::Century, 1, R::None, 0}, Case{6.5e-5, R::Year, 0, R::Month, 1},
          Case{5.5e-5, R::Year, (6.5 / 5.5 - 1) / 0.2, R::Month, 1 - (6.5 / 5.5 - 1) / 0.2},
          Case{4e-7, R::Century, 1, R::None, 0}, Case{3e-6, R::Decade, 1, R::None, 0}}) {
        auto fade = R::fadeForScale(c.scale);
        EXPECT_EQ(fade.sectionType, c.type) << c.scale;
        EXPECT_NEAR(fade.alpha, c.alpha, 1e-9) << c.scale;
        EXPECT_EQ(fade.previousType, c.previous) << c.scale;
        EXPECT_NEAR(fade.previousAlpha, c.previousAlpha, 1e-9) << c.scale;
    }
    EXPECT_NEAR(R::fadeForScale(0.035).alpha, 0.714, 0.001);
}

// A zoom that comes to rest settles on the nearer scale at which one kind of section shows alone; a scale
// outside every cross-fade is kept.
TEST(TimelineRulers, ZoomsRestOnWholeScales) {
    using R = TimelineRulersLayer;
    for (double scale : {0.035, 0.0395, 6e-5, 5.5e-5, 9.9e-6, 8.5e-6, 0.01, 5e-5, 2e-6, 0.3, 1e-7, 6.5e-5}) {
        const double whole = R::wholeScale(scale);
        const auto fade = R::fadeForScale(whole);
        EXPECT_EQ(fade.previousType, R::None) << scale;
        const auto before = R::fadeForScale(scale);
        if (before.previousType == R::None) {
            EXPECT_EQ(whole, scale);
        } else {
            // The nearer end of the fade: the kind that showed more is the one left.
            EXPECT_EQ(fade.sectionType, before.alpha >= 0.5 ? before.sectionType : before.previousType)
                << scale;
            EXPECT_LT(std::abs(std::log(whole / scale)), std::log(1.2)) << scale;
        }
    }
}

// Each level of the sub-menu names its sections as the rulers do at its zoom: decades at Years, years at
// Months, months at Days, days at Hours.
TEST(TimelineRulers, HeaderTextsOfTheSubMenusLevels) {
    using R = TimelineRulersLayer;
    const base::Date date = *R::dateFrom(2023, 12, 11, 14);
    struct Case {
        double factor;
        const char* text;
    };
    for (const Case& c :
         {Case{2e-6, "2020s"}, Case{5e-5, "2023"}, Case{0.001, "2023 December"}, Case{0.01, "2023-12-11"}})
        EXPECT_EQ(R::headerText(date, R::fadeForScale(c.factor).sectionType), c.text) << c.factor;
    EXPECT_EQ(R::headerText(date, R::Hour), "2023-12-11 14:00");
}

class RulersDrawing : public ::testing::Test {
protected:
    void SetUp() override {
        layer->setBounds({0, 0, 390, 844});
        layer->setRecording(&recording);
    }
    base::Date local(int year, int month, int day, int hour = 0) {
        return *TimelineRulersLayer::dateFrom(year, month, day, hour);
    }
    std::vector<std::string> labels() const {
        std::vector<std::string> texts;
        for (const auto& l : recording.labels) texts.push_back(l.text);
        return texts;
    }
    std::shared_ptr<TimelineRulersLayer> layer = TimelineRulersLayer::create();
    TimelineRulersLayer::Recording recording;
    gfx::BitmapContext context{{390, 844}, 1};
};

TEST_F(RulersDrawing, AYearOf300PointsShowsEveryMonthAndOf200EverySecond) {
    layer->drawSection(context, 100, 400, local(2015, 1, 1), TimelineRulersLayer::Year, 1, 1);
    EXPECT_EQ(labels(), (std::vector<std::string>{"Dec", "Nov", "Oct", "Sep", "Aug", "Jul", "Jun", "May",
                                                  "Apr", "Mar", "Feb", "Jan"}));
    for (const auto& l : recording.labels) {
        EXPECT_EQ(l.alpha, 1);
        EXPECT_EQ(l.rect.size.height, 25);
    }
    EXPECT_EQ(recording.labels[1].rect.origin.y, 125);
    EXPECT_EQ(recording.ticks.size(), 11u);
    EXPECT_EQ(recording.ticks[0], (gfx::Rect{155 + 25, 125, 30, 1}));

    recording = {};
    layer->drawSection(context, 100, 300, local(2015, 1, 1), TimelineRulersLayer::Year, 1, 1);
    EXPECT_EQ(labels(), (std::vector<std::string>{"Nov", "Sep", "Jul", "May", "Mar", "Jan"}));
    EXPECT_NEAR(recording.labels[0].rect.origin.y, 100 + 200.0 / 24,
                1e-9);  // after a transparent 8.3-point row
    EXPECT_EQ(recording.labels[0].rect.size.height, 25);
    EXPECT_NEAR(recording.labels[1].rect.origin.y, 100 + 2 * (200.0 / 24) + 25, 1e-9);
    EXPECT_EQ(recording.ticks.size(), 11u);
}

TEST_F(RulersDrawing, CellStepsHalveAsSectionsShrink) {
    // A day of 150 points: e = log2(24 x 25 / 150) = 2, so every fourth hour, in 6 rows of 25 points.
    layer->drawSection(context, 0, 150, local(2015, 3, 1), TimelineRulersLayer::Day, 1, 1);
    EXPECT_EQ(labels(), (std::vector<std::string>{"20:00", "16:00", "12:00", "8:00", "4:00", "0:00"}));
    recording = {};
    // An hour of 600 points: every 5 minutes.
    layer->drawSection(context, 0, 600, local(2015, 3, 1, 14), TimelineRulersLayer::Hour, 1, 1);
    ASSERT_EQ(recording.labels.size(), 12u);
    EXPECT_EQ(recording.labels[0].text, "14:55");
    EXPECT_EQ(recording.labels[11].text, "14:00");
    recording = {};
    layer->drawSection(context, 0, 500, local(1990, 1, 1), TimelineRulersLayer::Decade, 1, 1);
    EXPECT_EQ(recording.labels.front().text, "1999");
    EXPECT_EQ(recording.labels.back().text, "1990");
    recording = {};
    layer->drawSection(context, 0, 500, local(1900, 1, 1), TimelineRulersLayer::Century, 1, 1);
    EXPECT_EQ(recording.labels.front().text, "1990");
    EXPECT_EQ(recording.labels.back().text, "1900");
}

TEST_F(RulersDrawing, MonthRuleListsDaysOrThreeLabelsWithLines) {
    layer->drawSection(context, 0, 400, local(2015, 2, 1), TimelineRulersLayer::Month, 1,
                       1);  // 28 days, c = 14.3
    EXPECT_EQ(labels(), (std::vector<std::string>{"28", "14", "1"}));
    EXPECT_NEAR(recording.labels[1].rect.origin.y, 400.0 / 28 * 14, 1e-9);
    EXPECT_EQ(recording.labels[2].rect.origin.y, 375);
    ASSERT_EQ(recording.lines.size(), 2u);
    EXPECT_EQ(recording.lines[0].origin.y, 25);
    EXPECT_NEAR(recording.lines[0].size.height, 200 - 25, 1e-9);
    EXPECT_NEAR(recording.lines[1].origin.y, 225, 1e-9);
    EXPECT_NEAR(recording.lines[1].origin.y + recording.lines[1].size.height, 375, 1e-9);
    EXPECT_TRUE(recording.ticks.empty());

    recording = {};
    layer->drawSection(context, 0, 620, local(2016, 2, 1), TimelineRulersLayer::Month, 1,
                       1);  // 29 days, c = 21.4
    ASSERT_EQ(recording.labels.size(), 29u);
    EXPECT_EQ(recording.labels.front().text, "29");
    EXPECT_EQ(recording.labels.back().text, "1");
    EXPECT_EQ(recording.ticks.size(), 28u);
}

TEST_F(RulersDrawing, HeadersStickUnderTheInsetAndRideUp) {
    layer->setContentInset({100, 0, 0, 0});
    EXPECT_EQ(layer->headerY(150, 400), 150);
    EXPECT_EQ(layer->headerY(20, 400), 100);
    EXPECT_EQ(layer->headerY(-300, 120), 84);  // lower edge 20 below the inset: 16 above the line
    EXPECT_EQ(TimelineRulersLayer::headerText(local(2015, 3, 7, 9), TimelineRulersLayer::Hour),
              "2015-03-07 09:00");
    EXPECT_EQ(TimelineRulersLayer::headerText(local(2015, 3, 7, 9), TimelineRulersLayer::Day), "2015-03-07");
    EXPECT_EQ(TimelineRulersLayer::headerText(local(2015, 3, 7, 9), TimelineRulersLayer::Month),
              "2015 March");
    EXPECT_EQ(TimelineRulersLayer::headerText(local(2015, 3, 7, 9), TimelineRulersLayer::Year), "2015");
    EXPECT_EQ(TimelineRulersLayer::headerText(local(2015, 3, 7, 9), TimelineRulersLayer::Decade), "2010s");
    EXPECT_EQ(TimelineRulersLayer::headerText(local(2015, 3, 7, 9), TimelineRulersLayer::Century), "2000s");
}

// The range button floats over the rulers' lower left corner: a header strip beside it begins its text right
// of it, any other at 10 points.
TEST_F(RulersDrawing, HeaderTextsClearTheRangeButton) {
    layer->setHeaderObstacle({16, 700, 48, 48});
    for (double top : {100.0, 690.0, 720.0, 748.0}) {
        recording = {};
        layer->drawSection(context, top, top + 400, local(2010, 1, 1), TimelineRulersLayer::Decade, 1, 1);
        ASSERT_EQ(recording.headers.size(), 1u);
        const bool beside = top + 35 > 700 && top < 748;
        EXPECT_EQ(recording.headers[0].textX, beside ? 74 : 10) << top;
    }
}

TEST_F(RulersDrawing, AFrameDrawsTheSectionsOnScreenWithBandsLoadMarksAndHeaders) {
    support::ManualClockScope clock(local(2015, 3, 15, 12).timeIntervalSince1970());
    // Month scale, March 2015 in the middle of the screen.
    double scale = 6.5e-5;  // exactly the month entry: months at full alpha
    double position = TimelineRulersLayer::positionFromDate(local(2015, 3, 15));
    layer->updateScale(scale, position * scale - 422);
    auto status = std::make_shared<TimelineLoadStatus>();
    status->level = 2;
    status->period = local(2015, 3, 1);
    status->startPosition = TimelineRulersLayer::positionFromDate(local(2015, 4, 1));
    status->endPosition = TimelineRulersLayer::positionFromDate(local(2015, 3, 1));
    layer->updateLoadStatuses({status});
    layer->drawInContext(context);
    std::vector<std::string> headers;
    for (const auto& h : recording.headers)
        if (h.alpha > 0) headers.push_back(h.text);
    EXPECT_NE(std::find(headers.begin(), headers.end(), "2015 March"), headers.end());
    EXPECT_NE(std::find(headers.begin(), headers.end(), "2015 February"), headers.end());
    // March holds now: dark below now, light above it.
    bool split = false;
    for (std::size_t i = 0; i + 1 < recording.bands.size(); ++i)
        if (recording.bands[i].second && !recording.bands[i + 1].second &&
            recording.bands[i].first.origin.y == recording.bands[i + 1].first.origin.y)
            split = true;
    EXPECT_TRUE(split);
    ASSERT_EQ(recording.loadMarks.size(), 2u);
    EXPECT_EQ(recording.loadMarks[0].origin.x, 175.5);
    EXPECT_EQ(recording.loadMarks[1].origin.x, 214.5);
    status->loaded = true;
    recording = {};
    layer->drawInContext(context);
    EXPECT_TRUE(recording.loadMarks.empty());
}

// The rulers drawn in pieces (headers in strips of their own, columns of bands and cells) look the same as
// the layer drawn whole, while sections cross-fade and headers stick under the inset, and as they move on.
TEST_F(RulersDrawing, PiecesLookLikeTheWholeLayer) {
    support::ManualClockScope clock(local(2015, 3, 15, 12).timeIntervalSince1970());
    auto render = [](const std::shared_ptr<views::Layer>& rulers) {
        auto root = views::Layer::create();
        root->setFrame({0, 0, 390, 844});
        root->setBackgroundColor(gfx::Color::white());
        root->addSublayer(rulers);
        gfx::BitmapContext target({390, 844}, 2, true);
        views::Compositor::draw(*root, target);
        rulers->removeFromSuperlayer();
        return target.makeImage();
    };
    auto whole = TimelineRulersLayer::create();
    auto pieces = TimelineRulersLayer::create();
    pieces->setDrawsInPieces(true);
    for (const auto& rulers : {whole, pieces}) {
        rulers->setFrame({0, 0, 390, 844});
        rulers->setContentInset({64, 0, 0, 0});
    }
    double position = TimelineRulersLayer::positionFromDate(local(2015, 3, 15, 12));
    // Months; days fading in over months; hours over days; then scrolled on at each of those.
    struct Case {
        double scale, shift;
    };
    for (const Case& c : {Case{6.5e-5, 0}, Case{0.0015, 0}, Case{0.035, 0}, Case{6.5e-5, 5000},
                          Case{0.0015, 137.5}, Case{0.035, 61.25}}) {
        for (const auto& rulers : {whole, pieces}) {
            rulers->updateScale(c.scale, position * c.scale - 422 + c.shift);
            rulers->redraw();
        }
        auto a = render(whole), b = render(pieces);
        ASSERT_TRUE(a && b);
        // Translucent strips composed one after another round a little differently from one bitmap.
        auto result = gfx::ImageComparison::compare(*b, *a, 3);
        EXPECT_TRUE(result.sameSize);
        EXPECT_LE(result.largestDifference, 3) << c.scale << " " << c.shift << ": " << result.description();
    }

    // The load marks go on once, and crawl at each redraw.
    pieces->setRecording(&recording);
    auto status = std::make_shared<TimelineLoadStatus>();
    status->startPosition = position - 86400;
    status->endPosition = position + 86400;
    pieces->updateLoadStatuses({status});
    pieces->redraw();
    render(pieces);
    ASSERT_EQ(recording.loadMarks.size(), 2u);
    EXPECT_EQ(recording.loadMarks[0].origin.x, 175.5);
    status->loaded = true;
    recording = {};
    pieces->redraw();
    render(pieces);
    EXPECT_TRUE(recording.loadMarks.empty());
    EXPECT_FALSE(recording.bands.empty());
}

// The marks' dashes, laid as filled rectangles, cover what stroking the dashed line 2 points wide covers: at
// any phase, with a dash cut at either end, running down or up.
TEST(TimelineRulers, DashesAreWhatTheDashedStrokeCovers) {
    struct Case {
        double from, to, phase;
    };
    for (const Case& c : {Case{10.25, 300, 0}, Case{10.25, 300, 0.5}, Case{-2, 846, 3.5}, Case{0, 201, 5},
                          Case{7, 190, 44.5}, Case{300, 12.5, 22}, Case{40, 41.5, 1}}) {
        gfx::BitmapContext stroked({40, 400}, 3), filled({40, 400}, 3);
        stroked.setLineWidth(2);
        stroked.setStrokeColor(gfx::Color::fromWhite(0.1));
        stroked.setLineDash(c.phase, {5, 40});
        stroked.beginPath();
        stroked.moveTo({20.5, c.from});
        stroked.lineTo({20.5, c.to});
        stroked.strokePath();
        filled.setFillColor(gfx::Color::fromWhite(0.1));
        for (const gfx::Rect& dash : TimelineRulersLayer::dashesAlong(20.5, c.from, c.to, c.phase))
            filled.fillRect(dash);
        auto result = gfx::ImageComparison::compare(*filled.makeImage(), *stroked.makeImage(), 1);
        EXPECT_EQ(result.differingPixels, 0)
            << c.from << " " << c.to << " " << c.phase << ": " << result.description();
    }
    EXPECT_EQ(TimelineRulersLayer::dashesAlong(0, 0, 100, 0).size(), 3u);   // at 0, 45 and 90
    EXPECT_EQ(TimelineRulersLayer::dashesAlong(0, 0, 100, 10).size(), 2u);  // at 35 and 80
}

// Drawn in pieces, a frame of a zoom through a cross-fade and a step of the marching marks move and fade the
// layers they have: no bitmap is drawn again, and a march step repaints only the rows of its dashes.
TEST_F(RulersDrawing, CrossFadeAndMarchStepsDrawNoBitmapAgain) {
    support::ManualClockScope clock(local(2015, 3, 15, 12).timeIntervalSince1970());
    auto root = views::Layer::create();
    root->setFrame({0, 0, 390, 844});
    root->setBackgroundColor(gfx::Color::white());
    auto pieces = TimelineRulersLayer::create();
    pieces->setFrame({0, 0, 390, 844});
    pieces->setContentInset({64, 0, 0, 0});
    pieces->setDrawsInPieces(true);
    pieces->setRecording(&recording);
    root->addSublayer(pieces);
    const double position = TimelineRulersLayer::positionFromDate(local(2015, 3, 15, 12));
    auto status = std::make_shared<TimelineLoadStatus>();
    status->startPosition = position - 86400 * 3;
    status->endPosition = position + 86400 * 3;
    pieces->updateLoadStatuses({status});
    views::Compositor compositor;
    gfx::BitmapContext target({390, 844}, 3, true);
    auto frameAt = [&](double scale) {
        recording = {};
        pieces->updateScale(scale, position * scale - 422);
        pieces->redraw();
        compositor.renderFrame(*root, target);
        return compositor.lastStats();
    };
    // Days fading in over months, zooming in a little each frame: the first frames draw the texts (the second
    // again, as they start to move).
    double scale = 0.00145;
    EXPECT_GT(frameAt(scale).storesDrawn, 0u);
    frameAt(scale *= 1.004);
    frameAt(scale *= 1.004);
    // Only a label coming onto the screen is drawn: once in these eight steps.
    std::size_t drawn = 0;
    for (int step = 0; step < 8; ++step) {
        scale *= 1.004;
        auto fade = TimelineRulersLayer::fadeForScale(scale);
        ASSERT_EQ(fade.previousType, TimelineRulersLayer::Day);
        ASSERT_GT(fade.previousAlpha, 0);
        ASSERT_GT(fade.alpha, 0);
        auto stats = frameAt(scale);
        EXPECT_GT(stats.damagedPixels, 0) << step;
        drawn += stats.storesDrawn;
    }
    EXPECT_EQ(drawn, 1u);
    // At rest the marks march on: each step draws nothing again and repaints a fraction of the screen.
    auto phase = [&] {  // where the pattern starts, from a whole dash of the first line
        EXPECT_FALSE(recording.loadMarks.empty());
        for (const gfx::Rect& dash : recording.dashes)
            if (std::abs(dash.size.height - 5) < 1e-6) {
                double p = std::fmod(recording.loadMarks.front().origin.y - dash.origin.y, 45.0);
                return p < 0 ? p + 45 : p;
            }
        ADD_FAILURE() << "no whole dash";
        return 0.0;
    };
    frameAt(scale);
    const double before = phase();
    auto stats = frameAt(scale);
    EXPECT_EQ(stats.storesDrawn, 0u);
    EXPECT_GT(stats.damagedPixels, 0);
    EXPECT_LT(stats.damagedPixels, 390 * 3 * 844 * 3 / 3);
    EXPECT_NEAR(std::fmod(phase() - before + 45, 45.0), 0.5, 1e-6);
    // Once loaded the marks go, and nothing else changes.
    status->loaded = true;
    stats = frameAt(scale);
    EXPECT_TRUE(recording.dashes.empty());
    EXPECT_EQ(stats.storesDrawn, 0u);
    EXPECT_LT(stats.damagedPixels, 390 * 3 * 844 * 3 / 3);
}

}  // namespace
}  // namespace murvel
