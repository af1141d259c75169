// The places view and its clusters without a backend: the arguments of "querygeoclusters" and the region of
// "queryarea", the stacking rule, the diff, the disc geometry (radius, diameter, stack offsets, label), and
// the view against a scripted transport (requests per region change, stale answers, a failed query, the range
// button, drill-down and long press).
#include <gtest/gtest.h>

#include <cmath>

#include "ViewControllers/places/ClusterAnnotationView.h"
#include "ViewControllers/places/PlacesViewController.h"
#include "ViewControllers/shared/ScreenHooks.h"
#include "app/Vello/VelloFixture.h"
#include "app/model/FakeArchive.h"
#include "gfx/Image.h"
#include "model/FilterManager.h"
#include "model/PlacesRegion.h"
#include "views/AnimationEngine.h"
#include "views/Application.h"
#include "views/ImageView.h"
#include "views/LongPressGestureRecognizer.h"
#include "views/Screen.h"
#include "views/TestDriver.h"
#include "views/Window.h"

namespace murvel {
namespace {

// Builds one cluster the way an answer carries it. The filter is a box one degree on a side
// centred on the location, so a cluster at 1, 2 gets minLatitude 0.5 and minLongitude 1.5 with
// both spans 1.
base::Value clusterObject(double latitude, double longitude, const std::string& category,
                          std::int64_t count) {
    return base::Value(
        base::Dictionary{{"category", category},
                         {"count", count},
                         {"location", base::Dictionary{{"latitude", latitude}, {"longitude", longitude}}},
                         {"filter", base::Dictionary{{"operation", "inArea"},
                                                     {"minLatitude", latitude - 0.5},
                                                     {"minLongitude", longitude - 0.5},
                                                     {"latitudeSpan", 1.0},
                                                     {"longitudeSpan", 1.0}}}});
}

// Wraps the clusters under "dentClusters" in the order given. That order matters to the callers,
// since the stacking rule looks at neighbours in the list.
base::Value answerOf(std::vector<base::Value> clusters) {
    return base::Value(base::Dictionary{{"dentClusters", base::Array(std::move(clusters))}});
}

TEST(PlacesRequests, ClusterArgumentsWithAndWithoutAFilter) {
    views::MapRegion region{{59.5, 18.0}, {2.0, 4.0}};
    auto plain = PlacesViewController::clusterArguments(region, nullptr, {390.7, 844.2});
    EXPECT_EQ(plain, (std::vector<std::string>{"58.5", "16", "2", "4", "390", "844", "22"}));
    auto filter = DentFilter::withCategories({"event"});
    auto filtered = PlacesViewController::clusterArguments(region, filter, {390, 844});
    // A filter adds one argument at index 4, between the spans and the view size. The last three
    // arguments move back by one, which is why they are compared from the end.
    ASSERT_EQ(filtered.size(), 8u);
    EXPECT_EQ(filtered[4], *filter->urlRepresentation());
    EXPECT_EQ((std::vector<std::string>(filtered.end() - 3, filtered.end())),
              (std::vector<std::string>{"390", "844", "22"}));
}

// An area arrives as four sides and becomes a centre and a span. All four must be present and
// numeric; with "west" missing, "north" a string or no answer at all there is no region, and the
// caller gets an empty result rather than a partly filled one.
TEST(PlacesRequests, AreaAnswersBecomeRegions) {
    auto point = PlacesViewController::regionForArea(
        base::Value(base::Dictionary{{"north", 59.0}, {"south", 59.0}, {"east", 18.0}, {"west", 18.0}}));
    ASSERT_TRUE(point);
    // North equals south and east equals west here, so the area has no extent of its own. It still
    // gets half a degree each way, as a zero span would give the map nothing to show.
    EXPECT_EQ(point->span.latitudeDelta, 0.5);
    EXPECT_EQ(point->span.longitudeDelta, 0.5);
    EXPECT_EQ(point->center.latitude, 59.0);
    auto box = PlacesViewController::regionForArea(
        base::Value(base::Dictionary{{"north", 60.0}, {"south", 40.0}, {"east", 20.0}, {"west", -80.0}}));
    ASSERT_TRUE(box);
    // The span is the area's extent and a fifth more: 60 - 40 = 20 degrees become 24, and 20 -
    // (-80) = 100 become 120. The centre stays the plain middle, (20 - 80) / 2 = -30.
    EXPECT_NEAR(box->span.latitudeDelta, 24, 1e-9);
    EXPECT_NEAR(box->span.longitudeDelta, 120, 1e-9);
    EXPECT_EQ(box->center.longitude, -30);
    EXPECT_FALSE(PlacesViewController::regionForArea(
        base::Value(base::Dictionary{{"north", 60.0}, {"south", 40.0}, {"east", 20.0}})));
    EXPECT_FALSE(PlacesViewController::regionForArea(
        base::Value(base::Dictionary{{"north", "x"}, {"south", 40.0}, {"east", 20.0}, {"west", 1.0}})));
    EXPECT_FALSE(PlacesViewController::regionForArea(std::nullopt));
}

// Two neighbours at the same coordinates form a stack and both get multipleClusters. When the
// second has the larger count the order stays and it is marked onTop; when it has the smaller
// count it goes in before the first and neither is marked. Either way the larger one ends up later
// in the list.
TEST(PlacesClusters, StackingRuleForNeighboursOnOnePoint) {
    auto rising = PlacesViewController::clustersFromAnswer(
        answerOf({clusterObject(1, 2, "media", 5), clusterObject(1, 2, "event", 9),
                  clusterObject(3, 4, "media", 1)}),
        nullptr);
    ASSERT_EQ(rising.size(), 3u);
    EXPECT_EQ(rising[0]->count, 5);
    EXPECT_TRUE(rising[0]->multipleClusters && rising[1]->multipleClusters);
    EXPECT_FALSE(rising[0]->onTop);
    EXPECT_TRUE(rising[1]->onTop);
    // The cluster at 3, 4 shares its point with no other, so it stays out of the stack although it
    // follows one directly in the list.
    EXPECT_FALSE(rising[2]->multipleClusters);

    auto falling = PlacesViewController::clustersFromAnswer(
        answerOf({clusterObject(1, 2, "media", 9), clusterObject(1, 2, "event", 5)}), nullptr);
    ASSERT_EQ(falling.size(), 2u);
    EXPECT_EQ(falling[0]->count, 5);  // inserted before the larger one
    EXPECT_EQ(falling[1]->count, 9);
    EXPECT_FALSE(falling[0]->onTop || falling[1]->onTop);
    EXPECT_TRUE(falling[0]->multipleClusters && falling[1]->multipleClusters);

    // Counts are at least 1; objects without a location are skipped; a failed answer has no clusters.
    auto odd = PlacesViewController::clustersFromAnswer(
        answerOf(
            {clusterObject(1, 2, "media", 0), base::Value(base::Dictionary{{"count", 3}}), base::Value("x")}),
        nullptr);
    // Three objects went in and one came out: the one with a count but no location and the bare
    // string are both dropped. The remaining cluster came with count 0, which is raised to 1 and
    // shows in its label as "1".
    ASSERT_EQ(odd.size(), 1u);
    EXPECT_EQ(odd[0]->count, 1);
    EXPECT_EQ(*odd[0]->abbreviatedName(), "1");
    EXPECT_TRUE(PlacesViewController::clustersFromAnswer(std::nullopt, nullptr).empty());
}

// The diff splits old and new clusters into those to insert and those to delete, and leaves a
// match in neither list. Place, category and count must all agree: a count going from 4 to 5
// replaces the cluster, and "event" in place of "media" at the same point is a new one. Inserted
// clusters get mode 1 and deleted ones mode 2, while a match keeps mode 0.
TEST(PlacesClusters, DiffKeepsMatchesAndNeverMatchesClustersOnTheirWayOut) {
    auto make = [](double latitude, const std::string& category, std::int64_t count) {
        return PlacesViewController::clustersFromAnswer(
            answerOf({clusterObject(latitude, 2, category, count)}), nullptr)[0];
    };
    auto kept = make(1, "media", 3), leaving = make(2, "media", 3), changed = make(3, "event", 4);
    // Mode 2 marks a cluster that an earlier diff already sent away. Without it the new cluster at
    // latitude 2 would match this one and be in neither list; as it is, the new one is inserted
    // and this one is listed as deleted again.
    leaving->mode = 2;
    // The user's location is an annotation on the same map but not a cluster. The diff has to pass
    // over it, so it must not turn up among the deleted ones.
    std::vector<std::shared_ptr<views::MapAnnotation>> existing{kept, leaving, changed,
                                                                std::make_shared<views::MapUserLocation>()};
    std::vector<PlacesClusterPtr> inserted, deleted;
    auto same = make(1, "media", 3), again = make(2, "media", 3), other = make(3, "event", 5),
         sameDifferentName = make(1, "event", 3);
    PlacesViewController::sortNewAnnotations({same, again, other, sameDifferentName}, existing, inserted,
                                             deleted);
    EXPECT_EQ(inserted, (std::vector<PlacesClusterPtr>{again, other, sameDifferentName}));
    for (const auto& c : inserted) EXPECT_EQ(c->mode, 1);
    EXPECT_EQ(deleted, (std::vector<PlacesClusterPtr>{leaving, changed}));
    EXPECT_EQ(kept->mode, 0);
    EXPECT_EQ(changed->mode, 2);
}

// Radius, diameter and offset come from the count, the stack flags and the category. The radius is
// 15 for a lone cluster of one and 22 in the other cases, including a count of 1 in a stack. The
// diameter grows with the logarithm: 2 * (20 + 1.5 * log2(2)) = 43 for two, and about 69.9 for a
// thousand.
TEST(PlacesClusters, DiscGeometry) {
    struct Case {
        std::int64_t count;
        bool multiple, onTop;
        std::string category;
        double radius, diameter;
        gfx::Point offset;
    };
    // A stacked disc that is not on top is moved 6 points out from the shared place, in a
    // direction set by its category. For "event" that is 3 * 360 / 5 = 216 degrees, about -4.85,
    // -3.53; for "message" it is 0 degrees, hence 6, 0 in the table.
    double c216 = 6 * std::cos(3 * 2 * M_PI / 5), s216 = 6 * std::sin(3 * 2 * M_PI / 5);
    for (const auto& c :
         {Case{1, false, false, "media", 15, 40, {0, 0}}, Case{1, true, true, "media", 22, 40, {0, 0}},
          Case{2, false, false, "media", 22, 43, {0, 0}},
          Case{9, true, false, "event", 22, 2 * (20 + 1.5 * std::log2(9.0)), {c216, s216}},
          Case{1000, true, false, "message", 22, 2 * (20 + 1.5 * std::log2(1000.0)), {6, 0}}}) {
        PlacesCluster cluster;
        cluster.count = c.count;
        cluster.multipleClusters = c.multiple;
        cluster.onTop = c.onTop;
        cluster.category = c.category;
        EXPECT_EQ(ClusterAnnotationView::radiusForCluster(cluster), c.radius) << c.count;
        EXPECT_NEAR(ClusterAnnotationView::discDiameterForCount(c.count), c.diameter, 1e-9);
        auto offset = ClusterAnnotationView::offsetForCluster(cluster);
        EXPECT_NEAR(offset.x, c.offset.x, 1e-9) << c.category;
        EXPECT_NEAR(offset.y, c.offset.y, 1e-9) << c.category;
        auto image = ClusterAnnotationView::preRenderImage(cluster);
        ASSERT_TRUE(image);
        // The picture is a whole number of pixels wide at the scale of 1, with the fraction cut
        // off: a count of 9 gives a diameter of about 49.5 and a picture 49 wide.
        EXPECT_EQ(image->size().width, std::floor(c.diameter));
    }
    EXPECT_EQ(PlacesCluster::iconTypeForCategory("weather"), 1);
    EXPECT_EQ(PlacesCluster::categoryNumberForString("music"), 6);
    // The label sits in the lower part of the disc and rises with more digits.
    gfx::Rect disc{0, 0, 43, 43};
    EXPECT_GT(ClusterAnnotationView::labelRect(disc, 2).y(), ClusterAnnotationView::labelRect(disc, 200).y());
    // 21.5 is half of the disc's 43, the diameter for a count of 2. As y grows downwards, a larger
    // midY puts the label below the disc's centre.
    EXPECT_GT(ClusterAnnotationView::labelRect(disc, 2).midY(), 21.5);
}

// Puts a places screen in a window over a transport that answers from the fields below. A test
// changes clusterBody, areaBody or failClusters before it triggers a request, then reads
// clusterPaths and areaQueries to see what was sent. By the time a test body starts, the screen
// has been laid out and its first clusters are on the map.
class PlacesViewTest : public VelloFixture {
protected:
    void SetUp() override {
        VelloFixture::SetUp();
        views::AnimationEngine::shared().reset();
        views::Application::shared().reset();
        // The map draws its tiles at up to twice the screen's scale; what is checked here is the same at
        // scale 1, with a quarter of the pixels to draw.
        views::Screen::main().setScale(1);
        // The first-region mark and the filter manager are shared by all screens in the process,
        // so they are put back before a screen is created. Otherwise a test would start from
        // whatever the one before it left.
        PlacesViewController::resetFirstRegionChange();
        FilterManager::manager().setDentFilter(nullptr);
        // The responder must be in place before the screen goes into the window, because the first
        // layout already asks for clusters. It captures the fixture and not copies of the fields,
        // so a body changed later is used for later answers.
        fake->setResponder([this](const net::Request& request) -> std::optional<net::Result> {
            auto parts =
                testing_support::pathComponents(request.url.path());  // "", "Vello", command, session, ...
            if (parts.size() < 3) return std::nullopt;
            if (parts[2] == "querygeoclusters") {
                // The four leading components are cut off, so index 0 is the region's lower
                // latitude, as in the list that clusterArguments returns. The path is recorded
                // ahead of the failure check, so refused requests are counted too.
                clusterPaths.push_back(std::vector<std::string>(parts.begin() + 4, parts.end()));
                if (failClusters) return support::FakeTransport::answer(500);
                return support::FakeTransport::answer(200, clusterBody);
            }
            if (parts[2] == "queryarea") {
                ++areaQueries;
                return support::FakeTransport::answer(200, areaBody);
            }
            return std::nullopt;
        });
        window = views::Window::create({0, 0, 390, 844});
        screen = PlacesViewController::create();
        window->setRootViewController(screen);
        window->makeKeyAndVisible();
        screen->view()->layoutIfNeeded();
        settle();
    }
    // Window and screen are released before the shared animation engine and application are reset,
    // and the base fixture goes last. The scale is put back to 3 because the screen object
    // outlives the test.
    void TearDown() override {
        views::Screen::main().setScale(3);
        window.reset();
        screen.reset();
        views::AnimationEngine::shared().reset();
        views::Application::shared().reset();
        VelloFixture::TearDown();
    }
    // Frames and queued work take turns because one can lead to the other: a layout or animation
    // step may send a request, and its answer may change the map again. The count is fixed at 40
    // rounds; nothing here checks that the screen has come to rest.
    void settle() {
        for (int i = 0; i < 40; ++i) {
            views::TestDriver::stepFrames(1);
            runUntilIdle();
        }
    }
    // Returns the clusters in the map's own annotation order and leaves out other annotations.
    // Tests rely on that order when they take the first, second or last one, so it must not be
    // sorted here.
    std::vector<PlacesClusterPtr> clustersOnMap() const {
        std::vector<PlacesClusterPtr> out;
        for (const auto& a : screen->placesView()->annotations())
            if (auto c = std::dynamic_pointer_cast<PlacesCluster>(a)) out.push_back(c);
        return out;
    }

    // Both clusters lie on one point with the larger first, the falling case of the stacking rule.
    // Parsing puts the event cluster of 3 ahead of the media cluster of 12, so the media one comes
    // second on the map.
    std::string clusterBody =
        R"({"northeast":{"latitude":1,"longitude":1},"southwest":{"latitude":0,"longitude":0},
        "dentClusters":[{"category":"media","count":12,"location":{"latitude":59.33,"longitude":18.07},
        "filter":{"operation":"inArea","minLatitude":59,"minLongitude":18,"latitudeSpan":1,"longitudeSpan":1}},
        {"category":"event","count":3,"location":{"latitude":59.33,"longitude":18.07},"filter":{"operation":"inArea",
        "minLatitude":59,"minLongitude":18,"latitudeSpan":1,"longitudeSpan":1}}]})";
    std::string areaBody = R"({"north":59.9,"south":59.3,"east":18.1,"west":17.6})";
    bool failClusters = false;
    int areaQueries = 0;
    std::vector<std::vector<std::string>> clusterPaths;
    std::shared_ptr<views::Window> window;
    std::shared_ptr<PlacesViewController> screen;
};

TEST_F(PlacesViewTest, EveryRegionChangeFetchesClustersAndAFailureKeepsThem) {
    // The first layout places the map, which fetches once.
    ASSERT_EQ(clusterPaths.size(), 1u);
    // Seven components mean that no filter was sent; with one there would be eight.
    EXPECT_EQ(clusterPaths[0].size(), 7u);
    EXPECT_EQ(clusterPaths[0][6], "22");
    EXPECT_FALSE(screen->rangeButtonVisible());
    auto shown = clustersOnMap();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[1]->category, "media");
    EXPECT_FALSE(screen->isWaiting());

    // Zoom to the content: the area, then a region change and its clusters; unchanged clusters stay.
    screen->updateWithFilter(nullptr, true);
    settle();
    EXPECT_EQ(areaQueries, 1);
    EXPECT_GE(clusterPaths.size(), 2u);
    // The middle of the area in areaBody: (59.9 + 59.3) / 2 = 59.6.
    EXPECT_NEAR(screen->placesView()->centerCoordinate().latitude, 59.6, 1e-6);
    EXPECT_TRUE(screen->rangeButtonVisible());
    // This compares pointers, not contents. The answer after the zoom lists the same clusters, so
    // the very same objects must still be on the map and not equal ones put in their place.
    EXPECT_EQ(clustersOnMap(), shown);

    // A new answer replaces what changed; a failed one keeps what is shown.
    clusterBody =
        R"({"dentClusters":[{"category":"media","count":12,"location":{"latitude":59.33,"longitude":18.07}}]})";
    screen->fetchClusters();
    settle();
    ASSERT_EQ(clustersOnMap().size(), 1u);
    // The same object stays even though the new answer gives it no filter and it no longer shares
    // its point: place, category and count are what the match rests on.
    EXPECT_EQ(clustersOnMap()[0], shown[1]);  // the media cluster, stacked above the smaller event one before
    failClusters = true;
    screen->fetchClusters();
    settle();
    EXPECT_EQ(clustersOnMap().size(), 1u);
    EXPECT_FALSE(screen->isWaiting());
}

// Two fingers spreading on the map zoom it about the point between them, as on the map alone: nothing of the
// screen takes the fingers. The desktop window's Ctrl + wheel is such a pinch (60 points apart, then 66).
TEST_F(PlacesViewTest, APinchZoomsTheMap) {
    auto& map = *screen->placesView();
    map.setRegion({{48.85, 2.35}, {40, 40}}, false);
    settle();
    double width = map.worldWidth();
    // Taken before the fingers move: the coordinate under the point halfway between them. 165 and
    // 225 have their middle at 195, and so do 162 and 228, so this coordinate should end up where
    // it began.
    auto between = map.convertPoint({195, 450});
    views::TestDriver driver(window);
    views::TouchSet fingers{std::make_shared<views::Touch>(), std::make_shared<views::Touch>()};
    fingers[0]->locationInWindow = {165, 450};
    fingers[1]->locationInWindow = {225, 450};
    driver.touchesDown(fingers);
    driver.touchesMove(fingers, {{162, 450}, {228, 450}});
    // The world grows by the ratio of the finger distances, 66 / 60 = 1.1. The same check after
    // the fingers lift shows that the release neither snaps the zoom back nor carries it further.
    EXPECT_NEAR(map.worldWidth(), width * 1.1, width * 1e-6);
    driver.touchesUp(fingers);
    settle();
    EXPECT_NEAR(map.worldWidth(), width * 1.1, width * 1e-6);
    gfx::Point still = map.convertCoordinate(between);
    EXPECT_NEAR(still.x, 195, 1e-6);
    EXPECT_NEAR(still.y, 450, 1e-6);
}

// The second argument of updateWithFilter decides whether the map zooms to the content. Going in
// with true moves it to the area's centre at 59.6; coming back with no filter and false has to
// restore the region that was on screen before, centre and span alike.
TEST_F(PlacesViewTest, BackFromADrillDownAtTheAreaLeft) {
    const auto before = screen->placesView()->region();
    // The drill-down zooms to its cluster's area; the way back hands over the filter left.
    screen->updateWithFilter(DentFilter::withCategories({"media"}), true);
    settle();
    ASSERT_NEAR(screen->placesView()->centerCoordinate().latitude, 59.6, 1e-6);
    screen->updateWithFilter(nullptr, false);
    settle();
    const auto after = screen->placesView()->region();
    EXPECT_NEAR(after.center.latitude, before.center.latitude, 1e-6);
    EXPECT_NEAR(after.center.longitude, before.center.longitude, 1e-6);
    EXPECT_NEAR(after.span.latitudeDelta, before.span.latitudeDelta, 1e-6);
}

// A places view first loaded for a drill-down (never shown at the root) has left no area: taking the
// drill-down's filter away keeps the area on screen rather than the unplaced map's point at 0° 0°.
TEST_F(PlacesViewTest, ANewViewTakesBackNoAreaItNeverShowed) {
    auto fresh = PlacesViewController::create();
    // Asking for the view loads it, so the filter arrives at a screen that has a map but has not
    // been laid out or put in a window. The zoom must survive until the layout that follows.
    fresh->view();
    fresh->updateWithFilter(DentFilter::withCategories({"document"}), true);
    window->setRootViewController(fresh);
    fresh->view()->layoutIfNeeded();
    settle();
    ASSERT_NEAR(fresh->placesView()->centerCoordinate().latitude, 59.6, 1e-6);
    fresh->updateWithFilter(nullptr, false);
    settle();
    const auto after = fresh->placesView()->region();
    EXPECT_NEAR(after.center.latitude, 59.6, 1e-6);
    // The area is 59.9 - 59.3 = 0.6 degrees high and 0.72 with the added fifth. A span above 0.5
    // therefore shows that the area is still on screen and has not shrunk to a point.
    EXPECT_GT(after.span.latitudeDelta, 0.5);
}

// With manual delivery both requests are still open when the second is made, so the second
// replaces the first. Once both are answered, the empty list has cleared the map and no request is
// left pending, and the filter has travelled at index 4 of the last path.
TEST_F(PlacesViewTest, AnswersToReplacedRequestsAreIgnoredAndFiltersTravel) {
    fake->setDelivery(support::FakeTransport::Delivery::Manual);
    screen->myFilter = DentFilter::withCategories({"media"});
    clusterBody = R"({"dentClusters":[]})";
    screen->fetchClusters();
    screen->fetchClusters();
    fake->deliverAll();
    settle();
    ASSERT_GE(clusterPaths.size(), 3u);
    EXPECT_EQ(clusterPaths.back().size(), 8u);
    EXPECT_EQ(clusterPaths.back()[4], *screen->myFilter->urlRepresentation());
    EXPECT_TRUE(clustersOnMap().empty());
    EXPECT_FALSE(screen->hasPendingClusterRequest());
}

TEST_F(PlacesViewTest, TapDrillsDownAndLongPressOpensTheWheelOnTheUpperDisc) {
    std::vector<WheelActionItemPtr> wheel;
    std::optional<base::StandIn<void(WheelActionItemPtr, views::ViewController&)>> presenter;
    // The hook that opens the wheel is replaced by one that only records the item, so the press
    // can be checked without a wheel on screen. The vector is declared first because the lambda
    // holds a reference to it.
    presenter.emplace(ScreenHooks::installed().openWheel,
                      [&](WheelActionItemPtr item, views::ViewController&) { wheel.push_back(item); });
    // The last cluster is the media one with 12, the larger of the two and so the upper disc. The
    // press lands at its centre, converted to window coordinates.
    auto clusters = clustersOnMap();
    ASSERT_EQ(clusters.size(), 2u);
    auto upper = std::dynamic_pointer_cast<ClusterAnnotationView>(
        screen->placesView()->viewForAnnotation(clusters.back()));
    ASSERT_TRUE(upper);
    gfx::Point centre =
        upper->convertPointTo({upper->bounds().width() / 2, upper->bounds().height() / 2}, nullptr);
    views::TestDriver driver(window);
    auto touch = driver.touchDown(centre);
    // The clock moves on while the finger is still down, and the work is run before it lifts.
    // Lifting first would make this a short touch and not a long press.
    advance(1.0);
    settle();
    driver.touchUp(touch);
    settle();
    ASSERT_EQ(wheel.size(), 1u);
    EXPECT_EQ(wheel[0], clusters.back());
    presenter.reset();

    // A long press on open sea does nothing.
    auto far = driver.touchDown({20, 700});
    advance(1.0);
    settle();
    driver.touchUp(far);
    settle();
    EXPECT_EQ(wheel.size(), 1u);
    // The range button's region covers the visible map.
    auto region = screen->visibleRegion();
    ASSERT_TRUE(region);
    EXPECT_TRUE(region->dentFilter()->regionFilter());
}

// An answer of many new discs draws a few of their pictures a frame: every disc stands in its place and takes
// touches at once, and once the frames have run each shows the picture drawn for its cluster.
TEST_F(PlacesViewTest, ManyNewDiscsDrawAFewPicturesAFrame) {
    constexpr int kDiscs = 20;
    std::string clusters;
    for (int i = 0; i < kDiscs; ++i) {
        // Counts no other test draws, so that each needs a picture of its own.
        clusters += std::string(i ? "," : "") + R"({"category":"event","count":)" + std::to_string(7001 + i) +
                    R"(,"location":{"latitude":)" + std::to_string(40 + i) + R"(,"longitude":10}})";
    }
    clusterBody = R"({"dentClusters":[)" + clusters + "]}";
    screen->fetchClusters();
    // Only queued work runs here, no frame. Using settle would step frames and draw pictures, and
    // the checks on discs that still wait for theirs would fail.
    runUntilIdle();
    auto discs = clustersOnMap();
    ASSERT_EQ(discs.size(), std::size_t(kDiscs));
    auto pictureOf = [&](const PlacesClusterPtr& cluster) {
        auto view = std::dynamic_pointer_cast<ClusterAnnotationView>(
            screen->placesView()->viewForAnnotation(cluster));
        auto image = std::dynamic_pointer_cast<views::ImageView>(
            view->viewWithTag(ClusterAnnotationView::DiscImageTag));
        return image ? image->image() : nullptr;
    };
    for (const auto& cluster : discs) {
        auto view = std::dynamic_pointer_cast<ClusterAnnotationView>(
            screen->placesView()->viewForAnnotation(cluster));
        ASSERT_TRUE(view);
        EXPECT_TRUE(view->awaitsPicture());
        // The disc has its final size before its picture exists, computed from the count alone
        // with the fraction cut off. That is what lets it take touches at once.
        EXPECT_EQ(view->discFrame().width(),
                  std::floor(ClusterAnnotationView::discDiameterForCount(cluster->count)));
    }
    EXPECT_EQ(ClusterAnnotationView::picturesOwed(), std::size_t(kDiscs));
    std::size_t drawn = 0;
    int frames = 0;
    // The loop ends as soon as all pictures are there and gives up after ten frames, so a disc
    // that is never served fails the test instead of hanging it.
    for (; frames < 10 && drawn < std::size_t(kDiscs); ++frames) {
        views::TestDriver::stepFrames(1);
        std::size_t now = 0;
        for (const auto& cluster : discs) now += pictureOf(cluster) ? 1 : 0;
        // Both numbers are unsigned. If a picture vanished between two frames the difference would
        // wrap to a huge value, so this also fails when a disc loses what it had.
        EXPECT_LE(now - drawn, std::size_t(ClusterAnnotationView::PicturesPerFrame));
        drawn = now;
    }
    EXPECT_EQ(drawn, std::size_t(kDiscs));
    EXPECT_EQ(ClusterAnnotationView::picturesOwed(), 0u);
    for (const auto& cluster : discs)
        EXPECT_EQ(pictureOf(cluster), ClusterAnnotationView::preRenderImage(*cluster)) << cluster->count;
}

// Touches go to the disc drawn in front: in a stack the larger cluster, even when the smaller one came later
// from a newer answer; a large disc's picture reaches past its view's bounds and takes touches there too; the
// bounds' corners outside the circle belong to the map.
TEST_F(PlacesViewTest, TouchesLandOnTheDiscDrawnInFront) {
    clusterBody =
        R"({"dentClusters":[{"category":"media","count":1000,"location":{"latitude":59.33,"longitude":18.07},
        "filter":{"operation":"inArea","minLatitude":59,"minLongitude":18,"latitudeSpan":1,"longitudeSpan":1}}]})";
    screen->fetchClusters();
    settle();
    ASSERT_EQ(clustersOnMap().size(), 1u);
    auto large = clustersOnMap()[0];
    clusterBody =
        R"({"dentClusters":[{"category":"event","count":3,"location":{"latitude":59.33,"longitude":18.07},
        "filter":{"operation":"inArea","minLatitude":59,"minLongitude":18,"latitudeSpan":1,"longitudeSpan":1}},
        {"category":"media","count":1000,"location":{"latitude":59.33,"longitude":18.07},
        "filter":{"operation":"inArea","minLatitude":59,"minLongitude":18,"latitudeSpan":1,"longitudeSpan":1}}]})";
    // The large cluster matches the one already shown and is kept, while the small one is new and
    // added after it. This reverses the order a single answer would give, so the order of subviews
    // alone would send the touch to the smaller disc.
    screen->fetchClusters();
    settle();
    ASSERT_EQ(clustersOnMap().size(), 2u);
    auto small = clustersOnMap()[1];
    ASSERT_EQ(small->count, 3);  // added after the large one: the later subview
    auto largeView =
        std::dynamic_pointer_cast<ClusterAnnotationView>(screen->placesView()->viewForAnnotation(large));
    auto smallView =
        std::dynamic_pointer_cast<ClusterAnnotationView>(screen->placesView()->viewForAnnotation(small));
    ASSERT_TRUE(largeView && smallView);
    // Takes a point in the large view's coordinates, asks the window what is hit there and returns
    // that button's cluster. Anything that is not a cluster button, such as the map, gives null.
    auto clusterAt = [&](gfx::Point inLarge) -> std::shared_ptr<DentCluster> {
        auto hit = window->hitTest(largeView->convertPointTo(inLarge, nullptr), nullptr);
        auto* button = dynamic_cast<ClusterButton*>(hit.get());
        return button ? button->cluster : nullptr;
    };
    gfx::Rect disc = largeView->discFrame();
    // The second case below means something only if the disc is wider than its view: a point 4 in
    // from the disc's right edge is then meant to lie outside the bounds. A count of 1000 gives a
    // disc 69 wide.
    ASSERT_GT(disc.width(), largeView->bounds().width());
    struct Case {
        const char* where;
        gfx::Point point;
        std::shared_ptr<DentCluster> expected;
    } cases[] = {
        {"the middle of the stack", smallView->convertPointTo(smallView->bounds().center(), largeView.get()),
         large},
        {"the disc past the bounds", {disc.maxX() - 4, disc.midY()}, large},
        {"the bounds' corner outside the circle", {1, 1}, nullptr},
    };
    for (const auto& c : cases) EXPECT_EQ(clusterAt(c.point), c.expected) << c.where;
}

}  // namespace
}  // namespace murvel
