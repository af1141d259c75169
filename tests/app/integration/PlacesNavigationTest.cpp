// The places view in the running application, reached by the bottom bar over the sample archive: a cluster
// left for its drill-down and found again by Back shows the map as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "RunningApplication.h"
#include "ViewControllers/places/ClusterAnnotationView.h"
#include "ViewControllers/places/PlacesCluster.h"
#include "ViewControllers/places/PlacesViewController.h"
#include "shell/WheelsMenuViewController.h"
#include "views/MapView.h"

namespace murvel {
namespace {

class PlacesNavigationTest : public test::RunningApplication {
public:
    static std::shared_ptr<WheelsMenuViewController> root() {
        return WheelsMenuViewController::getSingletonInstance();
    }
    std::shared_ptr<PlacesViewController> places() {
        auto named = findSoon<views::Button>(
            [](const views::Button& button) { return button.accessibilityIdentifier() == "places"; });
        if (!named) return nullptr;
        tap(*named, 4);
        return std::dynamic_pointer_cast<PlacesViewController>(root()->primaryViewController("places"));
    }
    // The clusters shown, as a person tells them apart: where, what and how many.
    using Shown = std::vector<std::tuple<double, double, std::string, std::int64_t>>;
    static Shown clustersOn(const views::MapView& map) {
        Shown shown;
        for (const auto& annotation : map.annotations())
            if (auto cluster = std::dynamic_pointer_cast<PlacesCluster>(annotation))
                shown.emplace_back(cluster->coordinate().latitude, cluster->coordinate().longitude,
                                   cluster->category, cluster->count);
        std::sort(shown.begin(), shown.end());
        return shown;
    }
    // The disc of the largest cluster on the screen.
    std::shared_ptr<ClusterAnnotationView> largestDisc(const views::MapView& map) {
        std::shared_ptr<ClusterAnnotationView> found;
        std::int64_t most = 0;
        for (const auto& annotation : map.annotations()) {
            auto cluster = std::dynamic_pointer_cast<PlacesCluster>(annotation);
            auto disc = std::dynamic_pointer_cast<ClusterAnnotationView>(map.viewForAnnotation(annotation));
            if (cluster && disc && cluster->count > most && reachable(*disc)) {
                found = disc;
                most = cluster->count;
            }
        }
        return found;
    }
};

// Over Scandinavia, where the latitudes around the centre are far from even on the map, Back from a cluster's
// feed brings back the same centre, zoom and clusters, round trip after round trip.
TEST_F(PlacesNavigationTest, BackFromAClusterShowsTheMapAsItWas) {
    auto screen = places();
    ASSERT_TRUE(screen);
    auto map = screen->placesView();
    map->setRegion({{61, 15}, {16, 16}}, false);
    settle(3);
    const auto camera = map->camera();
    ASSERT_TRUE(camera);
    const auto shown = clustersOn(*map);
    ASSERT_GE(shown.size(), 2u);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        auto disc = largestDisc(*map);
        ASSERT_TRUE(disc);
        tap(*disc, 3);
        ASSERT_EQ(root()->currentPrimaryViewId(), "feed");
        ASSERT_TRUE(reachable(*root()->backButton()));
        tap(*root()->backButton(), 3);
        ASSERT_EQ(root()->currentPrimaryViewId(), "places");
        auto back = map->camera();
        ASSERT_TRUE(back);
        EXPECT_DOUBLE_EQ(back->worldWidth, camera->worldWidth);
        EXPECT_DOUBLE_EQ(back->centreUnit.x, camera->centreUnit.x);
        EXPECT_DOUBLE_EQ(back->centreUnit.y, camera->centreUnit.y);
        EXPECT_EQ(clustersOn(*map), shown);
    }
}

}  // namespace
}  // namespace murvel
