/*
 * Shows clusters from the backend as discs on a map and keeps them in step with the visible region
 * and the filter. updateWithFilter either fetches the content's area, which moves the map and then
 * fetches clusters, or puts back a remembered camera and fetches clusters at once; a change of the
 * region fetches them too. An answer becomes a list of clusters, which is compared with the
 * annotations on the map so that just the differences are added and removed. The cluster request
 * and the area request have a slot each, and a slot is emptied to give up its request. The map
 * exists once loadView has run, so methods that may be called earlier test placesView_ first.
 */
#include "ViewControllers/places/PlacesViewController.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string_view>
#include <unordered_map>

#include "Vello/AnswerDelivery.h"
#include "Vello/VelloLogger.h"
#include "ViewControllers/places/ClusterAnnotationView.h"
#include "ViewControllers/shared/ScreenHooks.h"
#include "base/DispatchQueue.h"
#include "base/SharedSelf.h"
#include "gfx/Image.h"
#include "model/BackendCommands.h"
#include "model/CheckPointSupervisor.h"
#include "model/FilterManager.h"
#include "model/PlacesRegion.h"
#include "services/MurvelMixpanel.h"
#include "shell/ApplicationHints.h"
#include "shell/WheelsMenuViewController.h"
#include "ui/MurvelActivityIndicator.h"
#include "views/ImageView.h"
#include "views/LongPressGestureRecognizer.h"

namespace murvel {

namespace {

// Whether the map's region has changed before, in this process.
bool gRegionChangedBefore = false;

// Gives none for a missing key, a value of another type, NaN or infinity, so that regionForArea
// computes its centre and span from finite numbers.
std::optional<double> areaNumber(const base::Dictionary& answer, const char* key) {
    const base::Value& value = answer[key];
    if (!value.isNumber() || !std::isfinite(value.doubleValue())) return std::nullopt;
    return value.doubleValue();
}

}  // namespace

PlacesViewController::PlacesViewController() = default;

PlacesViewController::~PlacesViewController() = default;

std::shared_ptr<PlacesViewController> PlacesViewController::create() {
    return std::make_shared<PlacesViewController>();
}

void PlacesViewController::resetFirstRegionChange() {
    // The flag belongs to the process, not to a controller: without this reset, a second
    // controller would show its range button at its first region change.
    gRegionChangedBefore = false;
}

// ---- primary-view answers ----

std::shared_ptr<gfx::Image> PlacesViewController::queryRangeFilterButtonImage() {
    // The answer is null until regionDidChange has made the button visible; the image is then
    // loaded once and shared by all controllers.
    if (!rangeButtonVisible_) return nullptr;
    static const std::shared_ptr<gfx::Image> image = gfx::Image::imageNamed("all_places_button");
    return image;
}

void PlacesViewController::setContentInset(const gfx::EdgeInsets& insets) {
    currentInset_ = insets;
    // The indicator hangs below the top inset, so it has to move whenever the inset does.
    updateActivityIndicatorPosition();
    if (placesView_) placesView_->setNeedsLayout();
}

void PlacesViewController::updateWithFilter(DentFilterPtr filter, bool zoomToContent) {
    // Asking for the view loads it, which creates placesView_; the lines below use the map without
    // a test.
    if (!isViewLoaded()) view();
    if (zoomToContent) {
        // A map not placed yet has no area to come back to (its region is a point at 0° 0°): the way back
        // keeps what the drill-down shows instead of zooming into the sea.
        if (auto camera = placesView_->camera()) areasLeft_.leave(myFilter, *camera);
    }
    // The old filter is replaced after the camera has been stored, because areasLeft_ files the
    // camera under the filter being left.
    myFilter = std::move(filter);
    if (zoomToContent) {
        // No cluster fetch is needed here: fetchArea starts one itself once its answer has been
        // handled.
        fetchArea();
        return;
    }
    if (auto camera = areasLeft_.takeBack(myFilter)) {
        // Back under a filter a drill-down left: the map exactly as it stood there (centre and zoom), not
        // the drill-down's area.
        areaRetriever_.reset();
        // The area request is dropped before the camera is set, or its late answer would move the
        // map away from the place just restored.
        placesView_->setCamera(*camera);
    }
    // Without a remembered camera the map stays where it is, and the new filter's clusters are
    // fetched for the region already shown.
    fetchClusters();
}

// ---- life cycle ----

void PlacesViewController::loadView() {
    // The size is a starting value; the autoresizing mask makes the map follow the root view when
    // that is resized.
    auto root = views::View::create({0, 0, 390, 844});
    placesView_ = views::MapView::create(root->bounds());
    placesView_->setAutoresizingMask(views::Autoresizing::FlexibleWidth |
                                     views::Autoresizing::FlexibleHeight);
    root->addSubview(placesView_);
    setView(root);
}

void PlacesViewController::viewDidLoad() {
    MainViewBaseViewController::viewDidLoad();
    // The recognizer is attached to a particular map view. Clearing it here makes viewDidAppear
    // create one for the map just loaded.
    longPressRecognizer_.reset();
    placesView_->delegate = base::strongSelf(this);
    auto weak = base::weakSelf(this);
    // The action holds the controller weakly, so that it does not keep the controller alive, and a
    // sender that is not a ClusterButton is ignored.
    setAction("shortPressedCluster:", [weak](views::Responder* sender) {
        auto controller = weak.lock();
        if (auto* button = dynamic_cast<ClusterButton*>(sender); controller && button)
            controller->shortPressedCluster(*button);
    });
}

void PlacesViewController::viewWillAppear(bool animated) {
    MainViewBaseViewController::viewWillAppear(animated);
    if (placesView_) placesView_->restoreTilePictures();
}

void PlacesViewController::viewDidAppear(bool animated) {
    MainViewBaseViewController::viewDidAppear(animated);
    MurvelMixpanel::trackView("places", std::nullopt, FilterManager::manager().dentFilter());
    // The view can appear many times, but a second recognizer on the same map would handle each
    // long press twice.
    if (!longPressRecognizer_) {
        auto weak = base::weakSelf(this);
        longPressRecognizer_ =
            std::make_shared<views::LongPressGestureRecognizer>([weak](views::GestureRecognizer& g) {
                if (auto controller = weak.lock()) controller->longPressedCluster(g);
            });
        longPressRecognizer_->delegate = base::strongSelf(this);
        placesView_->addGestureRecognizer(longPressRecognizer_);
    }
    if (auto* host = primaryHost()) host->primaryViewChanged(*this);
}

void PlacesViewController::viewDidDisappear(bool animated) {
    MainViewBaseViewController::viewDidDisappear(animated);
    // viewWillAppear is the counterpart that restores the pictures; the two calls have to stay
    // paired.
    stopObserving();
    // The map's tiles are shown again (from the cache, or drawn anew) when the places show again.
    if (placesView_) placesView_->releaseTilePictures();
}

void PlacesViewController::stopObserving() {
    // Both slots are emptied, so answers still on their way do not change a map that has left the
    // screen.
    placesRetriever_.reset();
    areaRetriever_.reset();
}

void PlacesViewController::viewDidLayoutSubviews() {
    MainViewBaseViewController::viewDidLayoutSubviews();
    updateActivityIndicatorPosition();
}

// ---- waiting ----

bool PlacesViewController::isWaiting() const {
    return activityIndicator_ && activityIndicator_->isAnimating();
}

void PlacesViewController::setWaiting(bool waiting) {
    if (!placesView_) return;
    // The glow and the indicator are created at the first call and reused afterwards. Their z
    // positions lie far above the discs, with the indicator one step above its glow.
    if (!activityIndicator_) {
        whiteGlow_ = std::make_shared<views::ImageView>(gfx::Image::imageNamed("WhiteGlow"));
        whiteGlow_->setFrame({0, 0, 100, 100});
        whiteGlow_->setUserInteractionEnabled(false);
        placesView_->addSubview(whiteGlow_);
        activityIndicator_ = MurvelActivityIndicator::create({0, 0, 30, 30});
        activityIndicator_->setUserInteractionEnabled(false);
        placesView_->addSubview(activityIndicator_);
        whiteGlow_->layer()->setZPosition(1e9);
        activityIndicator_->layer()->setZPosition(1e9 + 1);
    }
    whiteGlow_->setAlpha(waiting ? 1 : 0);
    if (waiting)
        activityIndicator_->startAnimating();
    else
        activityIndicator_->stopAnimating();
    // The indicator may have been created just now, after the last layout pass, and would
    // otherwise stay in the corner until the next one.
    updateActivityIndicatorPosition();
}

void PlacesViewController::updateActivityIndicatorPosition() {
    if (!placesView_ || !activityIndicator_) return;
    // Centred across the map, 25 points below the inset: a map 390 wide with a top inset of 60
    // gives (195, 85).
    gfx::Point centre{placesView_->bounds().width() / 2, currentInset_.top + 25};
    whiteGlow_->setCenter(centre);
    activityIndicator_->setCenter(centre);
}

// ---- requests ----

std::vector<std::string> PlacesViewController::clusterArguments(const views::MapRegion& region,
                                                                const DentFilterPtr& filter,
                                                                gfx::Size mapSize) {
    // The region is sent as its south-west corner and its extent, not its centre: centre 50, 10
    // with spans 4 and 6 becomes 48, 7, 4, 6.
    std::vector<std::string> arguments{
        BackendCommands::number(region.center.latitude - region.span.latitudeDelta / 2),
        BackendCommands::number(region.center.longitude - region.span.longitudeDelta / 2),
        BackendCommands::number(region.span.latitudeDelta),
        BackendCommands::number(region.span.longitudeDelta)};
    // A null filter adds no argument at all, so the ones after it move up one place; a filter
    // without a URL form is sent as the empty filter.
    if (filter)
        arguments.push_back(filter->urlRepresentation().value_or(DentFilter::emptyFilterURLRepresentation()));
    arguments.push_back(BackendCommands::number(std::trunc(mapSize.width)));
    arguments.push_back(BackendCommands::number(std::trunc(mapSize.height)));
    arguments.push_back("22");
    return arguments;
}

void PlacesViewController::fetchClusters() {
    if (!placesView_) return;
    auto region = placesView_->region();
    // A map without extent has nothing to ask for. Written as a negated comparison, the test also
    // turns away NaN.
    if (!(region.span.latitudeDelta > 0) || !(region.span.longitudeDelta > 0)) return;
    if (auto* host = primaryHost()) host->setWaiting(true);
    setWaiting(true);
    // The previous observation is let go before a new request is made, so that an answer for an
    // older region does not overwrite the newer one.
    placesRetriever_.observation = {};
    auto request = JSONVelloRetriever::withCommand(
        "querygeoclusters", clusterArguments(region, myFilter, placesView_->bounds().size));
    placesRetriever_.observation = deliverOnMain(
        request, base::strongSelf(this), &PlacesViewController::placesRetriever_,
        [](PlacesViewController& controller, const JSONVelloRetriever::Ptr& answered) {
            // The slot is emptied before the answer is used: hasPendingClusterRequest is already
            // false by then, and a fetch started while handling the answer would keep its own
            // request.
            controller.placesRetriever_.reset();
            controller.receiveClusters(answered->response());
            // Waiting ends after a failed query too, since receiveClusters simply returns when
            // there is no answer.
            controller.setWaiting(false);
            if (auto* host = controller.primaryHost()) host->setWaiting(false);
            CheckPointSupervisor::getSingletonInstance().setCheckPointReached("primaryViewLoaded");
        });
    placesRetriever_.request = request;
    // Fetching comes last, when the observation and the slot are in place, so that even an
    // immediate answer finds them ready.
    request->fetch();
}

std::optional<views::MapRegion> PlacesViewController::regionForArea(
    const std::optional<base::Value>& answer) {
    const base::Dictionary* area = answer ? answer->getDictionary() : nullptr;
    if (!area || area->size() != 4) return std::nullopt;
    auto n = areaNumber(*area, "north"), e = areaNumber(*area, "east"), s = areaNumber(*area, "south"),
         w = areaNumber(*area, "west");
    if (!n || !e || !s || !w) return std::nullopt;
    views::MapRegion region;
    // The area gets a margin of a fifth and at least half a degree each way. North 52, south 48,
    // east 12 and west 6 give spans of 4.8 and 7.2 around 50, 9; a single point gives 0.5 by 0.5
    // instead of an empty region.
    region.span.latitudeDelta = std::max(0.5, (*n - *s) * 1.2);
    region.span.longitudeDelta = std::max(0.5, (*e - *w) * 1.2);
    region.center = {(*n + *s) / 2, (*e + *w) / 2};
    char line[256];
    std::snprintf(line, sizeof line, "Places area parameters: n:%f, s:%f, e:%f, w:%f, lat:%f, long:%f", *n,
                  *s, *e, *w, region.span.latitudeDelta, region.span.longitudeDelta);
    VelloLogger::logMessage(line);
    return region;
}

void PlacesViewController::fetchArea() {
    setWaiting(true);
    areaRetriever_.observation = {};
    // Without a filter the area is asked for with the empty filter, as this command takes the
    // filter as its one argument.
    auto filter = myFilter ? myFilter : DentFilter::emptyFilter();
    auto request = JSONVelloRetriever::withCommand(
        "queryarea", {filter->urlRepresentation().value_or(DentFilter::emptyFilterURLRepresentation())});
    auto weak = base::weakSelf(this);
    areaRetriever_.observation = deliverOnMain(
        request, weak, &PlacesViewController::areaRetriever_, parseOff(&JSONVelloRetriever::response),
        [weak](PlacesViewController& controller, const std::optional<base::Value>& answer) {
            controller.areaRetriever_.reset();
            // An answer without a usable region leaves the map where it is; the clusters are
            // fetched below in either case.
            if (auto region = regionForArea(answer)) controller.placesView_->setRegion(*region, true);
            // The fetch waits for a later turn of the main queue, after setRegion has returned,
            // and does nothing if the controller is gone by then.
            base::DispatchQueue::main()->async([weak] {
                if (auto controller = weak.lock()) controller->fetchClusters();
            });
        });
    areaRetriever_.request = request;
    request->fetch();
}

// ---- answers ----

std::vector<PlacesClusterPtr> PlacesViewController::clustersFromAnswer(
    const std::optional<base::Value>& answer, PlacesCluster::Completion completion) {
    std::vector<PlacesClusterPtr> clusters;
    const base::Dictionary* body = answer ? answer->getDictionary() : nullptr;
    auto objects = body ? body->getArray("dentClusters") : std::nullopt;
    // A missing answer, a body of another type and a missing array all give an empty list;
    // receiveClusters tells the failed query apart beforehand.
    if (!objects) return clusters;
    for (const auto& element : *objects) {
        const base::Dictionary* object = element.getDictionary();
        if (!object) continue;
        auto cluster = PlacesCluster::withDictionary(*object, completion);
        if (!cluster) continue;
        // Only the last cluster kept is compared, so clusters at one point are stacked when they
        // follow each other in the answer.
        if (!clusters.empty()) {
            auto& last = clusters.back();
            if (last->coordinate() == cluster->coordinate()) {
                last->multipleClusters = true;
                cluster->multipleClusters = true;
                // The last entry of a stack stays its largest: counts 9, 4, 6 at one point end as
                // 4, 6, 9, because each smaller one is inserted just before the 9. With 4 then 9,
                // or with equal counts, the newcomer goes last and takes over onTop.
                if (last->count > cluster->count) {
                    clusters.insert(clusters.end() - 1, cluster);
                    continue;
                }
                last->onTop = false;
                cluster->onTop = true;
            }
        }
        clusters.push_back(cluster);
    }
    return clusters;
}

void PlacesViewController::sortNewAnnotations(
    std::vector<PlacesClusterPtr> fresh, const std::vector<std::shared_ptr<views::MapAnnotation>>& existing,
    std::vector<PlacesClusterPtr>& inserted, std::vector<PlacesClusterPtr>& deleted) {
    // Annotations that are not clusters are left out here and so can't end up in `deleted`.
    std::vector<PlacesClusterPtr> old;
    old.reserve(existing.size());
    for (const auto& annotation : existing)
        if (auto cluster = std::dynamic_pointer_cast<PlacesCluster>(annotation)) old.push_back(cluster);
    inserted.reserve(20);
    deleted.reserve(20);
    // The shown clusters by point, category and count (what isSameAs compares), each key's in map order: a
    // fresh cluster takes the first of its key that is not taken yet.
    struct SameKey {
        double latitude, longitude;
        std::int64_t count;
        // A view into the cluster's own category, not a copy. It stays valid while the keys are in
        // use because `existing` still holds the clusters, even after their entry in `old` is
        // reset.
        std::string_view category;
        bool operator==(const SameKey&) const = default;
    };
    struct SameHash {
        std::size_t operator()(const SameKey& k) const noexcept {
            std::size_t h = std::hash<double>{}(k.latitude);
            h = h * 31 + std::hash<double>{}(k.longitude);
            h = h * 31 + std::hash<std::int64_t>{}(k.count);
            return h * 31 + std::hash<std::string_view>{}(k.category);
        }
    };
    auto keyOf = [](const PlacesCluster& c) {
        auto at = c.coordinate();
        return SameKey{at.latitude, at.longitude, c.count, c.category};
    };
    std::unordered_map<SameKey, std::vector<std::size_t>, SameHash> byKey;
    byKey.reserve(old.size());
    // A cluster with mode 2 is already due for removal. Were a fresh one matched to it, the
    // pending removal would take the disc away and nothing would replace it.
    for (std::size_t i = 0; i < old.size(); ++i)
        if (old[i]->mode != 2) byKey[keyOf(*old[i])].push_back(i);
    // Counts how many of each key's clusters are used up. The vectors' addresses can serve as keys
    // because byKey no longer changes from here on.
    std::unordered_map<const std::vector<std::size_t>*, std::size_t> taken;
    for (auto& cluster : fresh) {
        if (auto found = byKey.find(keyOf(*cluster)); found != byKey.end()) {
            std::size_t& next = taken[&found->second];
            if (next < found->second.size()) {
                // Emptying the entry marks the shown cluster as kept, so the last loop passes over
                // it. With two equal clusters shown and three fresh ones, the first two fresh ones
                // use these up and the third is inserted.
                old[found->second[next++]].reset();
                continue;
            }
        }
        cluster->mode = 1;
        inserted.push_back(cluster);
    }
    for (auto& o : old) {
        if (!o) continue;
        // The mark outlasts this call: until the removal has run, the next comparison will not
        // match this cluster.
        o->mode = 2;
        deleted.push_back(o);
    }
}

void PlacesViewController::receiveClusters(const std::optional<base::Value>& answer) {
    // A failed query keeps what is shown.
    if (!answer) return;
    std::weak_ptr<views::MapView> weakMap = placesView_;
    // The completion may run long after this call, so it holds the map weakly and looks the view
    // up again; a cluster without a view on the map is passed over.
    auto clusters = clustersFromAnswer(answer, [weakMap](const PlacesClusterPtr& cluster) {
        auto map = weakMap.lock();
        if (!map) return;
        if (auto view = std::dynamic_pointer_cast<ClusterAnnotationView>(map->viewForAnnotation(cluster)))
            view->updateSubviewsWithImage();
    });
    std::vector<PlacesClusterPtr> inserted, deleted;
    // An answer that holds no clusters, unlike a failed query, leaves `fresh` empty, so every
    // cluster shown is sorted out for removal.
    sortNewAnnotations(std::move(clusters), placesView_->annotations(), inserted, deleted);
    placesView_->addAnnotations({inserted.begin(), inserted.end()});
    if (deleted.empty()) return;
    // New discs are added at once and the old ones go on a later turn of the main queue. The list
    // is captured by value because the local one is gone by then.
    base::DispatchQueue::main()->async([weakMap, deleted] {
        if (auto map = weakMap.lock()) map->removeAnnotations({deleted.begin(), deleted.end()});
    });
}

// ---- the map's delegate ----

std::shared_ptr<views::MapAnnotationView> PlacesViewController::viewForAnnotation(
    views::MapView& map, const std::shared_ptr<views::MapAnnotation>& annotation) {
    if (!annotation || annotation->isUserLocation()) return nullptr;
    auto reused = map.dequeueReusableAnnotationView(ClusterAnnotationView::ReuseIdentifier);
    if (reused) {
        // A reused view still belongs to its earlier cluster until it is given the new annotation.
        reused->setAnnotation(annotation);
        return reused;
    }
    return ClusterAnnotationView::create(annotation);
}

void PlacesViewController::regionDidChange(views::MapView&, bool) {
    fetchClusters();
    // The first change in the process just sets the flag; the second makes the button visible and
    // has the root controller update it. The clusters are fetched on both.
    if (gRegionChangedBefore && !rangeButtonVisible_) {
        rangeButtonVisible_ = true;
        if (auto root = WheelsMenuViewController::getSingletonInstance()) root->updateRangeButtonAppearance();
    }
    gRegionChangedBefore = true;
}

// ---- actions ----

void PlacesViewController::drillDown(const DentFilterPtr& own, const char* method) {
    // The cluster's or region's own filter is merged with the filter manager's current one, so the
    // feed opened keeps the restrictions already in force.
    auto filter = WheelActionItem::filterMerging(FilterManager::manager().dentFilter(), own);
    MurvelMixpanel::trackFilter(method, false, "places", filter);
    if (auto* host = primaryHost()) host->pushNewPrimaryView("feed", filter);
}

void PlacesViewController::shortPressedCluster(ClusterButton& button) {
    ApplicationHints::getSingletonInstance().didShortPressInViewWithName("Places");
    auto own = button.clusterFilter();
    // A button without a cluster filter still counts as a short press for the hints but opens
    // nothing.
    if (!own) return;
    drillDown(own, "cluster");
}

void PlacesViewController::longPressedCluster(views::GestureRecognizer& recognizer) {
    // A long press reports several states; acting on the first alone opens the wheel once per
    // press.
    if (recognizer.state() != views::GestureState::Began) return;
    ApplicationHints::getSingletonInstance().didLongPressInViewWithName("Places");
    gfx::Point point = recognizer.locationInView(placesView_.get());
    // The disc drawn in front under the finger: the larger cluster, and of equal ones the later in the list.
    PlacesClusterPtr found;
    double frontZ = 0;
    for (const auto& annotation : placesView_->annotations()) {
        auto view =
            std::dynamic_pointer_cast<ClusterAnnotationView>(placesView_->viewForAnnotation(annotation));
        if (!view || !view->pointInside(view->convertPointFrom(point, placesView_.get()), nullptr)) continue;
        double z = view->layer()->zPosition();
        // The first disc hit is taken whatever its z position, and a later one replaces it unless
        // it lies further back: hits at 3, 5, 5 end with the third.
        if (found && z < frontZ) continue;
        found = std::dynamic_pointer_cast<PlacesCluster>(annotation);
        frontZ = z;
    }
    if (found) performActionOnCluster(found);
}

void PlacesViewController::performActionOnCluster(const PlacesClusterPtr& cluster) {
    // The second argument is true for long presses, here and for the range button; drillDown
    // passes false for short ones.
    MurvelMixpanel::trackFilter("cluster", true, "places", cluster->dentFilter());
    ScreenHooks::installed().openWheel(cluster, *this);
}

std::shared_ptr<PlacesRegion> PlacesViewController::visibleRegion() {
    if (!placesView_) return nullptr;
    auto region = placesView_->region();
    // With no extent there is no region to filter by. Both range button handlers take the null as
    // a sign to do nothing.
    if (!(region.span.latitudeDelta > 0) || !(region.span.longitudeDelta > 0)) return nullptr;
    return std::make_shared<PlacesRegion>(
        PlacesRegion::Region{region.center.latitude, region.center.longitude, region.span.latitudeDelta,
                             region.span.longitudeDelta},
        placesView_);
}

void PlacesViewController::rangeFilterButtonShortPressed() {
    auto region = visibleRegion();
    if (!region) return;
    // A short press takes the same path as a tap on a disc, with the visible region's filter in
    // place of a cluster's.
    drillDown(region->dentFilter(), "rangebutton");
}

void PlacesViewController::rangeFilterButtonLongPressed() {
    auto region = visibleRegion();
    if (!region) return;
    MurvelMixpanel::trackFilter("rangebutton", true, "places", region->dentFilter());
    // The region itself is handed to the wheel, as a cluster is in performActionOnCluster, without
    // opening a feed here.
    ScreenHooks::installed().openWheel(region, *this);
}

}  // namespace murvel
