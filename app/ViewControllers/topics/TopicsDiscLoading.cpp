// What the topic loads and reports: its sources' icons ("queryproviders"), its cover, the place name of its
// area and the seen and explored states ("reportevent").
#include "ViewControllers/topics/TopicsDiscItem.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "Vello/AnswerDelivery.h"
#include "Vello/JSONVelloRetriever.h"
#include "Vello/RequestHelpers.h"
#include "Vello/StringVelloRetriever.h"
#include "ViewControllers/topics/TopicCovers.h"
#include "ViewControllers/topics/TopicDiscPictures.h"
#include "base/Clock.h"
#include "base/DispatchQueue.h"
#include "base/Json.h"
#include "base/Log.h"
#include "base/SharedSelf.h"
#include "base/UserDefaults.h"
#include "gfx/Image.h"
#include "gfx/ImageCache.h"
#include "model/ReverseGeolocationLookup.h"
#include "ui/UIImageEffects.h"
#include "views/ImageView.h"

namespace murvel {

namespace {

// Seconds between 1970 and the reference date 2001-01-01.
constexpr double kReferenceDateOffset = 978307200;

// The place lookups start at least 0.25 s apart, one after another (main thread only).
double& nextLookupSlot() {
    // Holds the earliest time, on the monotonic clock, at which the next lookup may start. It is
    // returned by reference so that loadLocation can move it on.
    static double slot = 0;
    return slot;
}

// The one interaction report in flight.
std::shared_ptr<StringVelloRetriever>& interactionReport() {
    // This reference keeps the request owned after updateTopics has returned. Storing a new report
    // drops the hold on the previous one.
    static std::shared_ptr<StringVelloRetriever> report;
    return report;
}

}  // namespace

// ---- source icons ----

void TopicsDiscItem::fetchProviderImagesForFilter(const DentFilterPtr& filter) {
    // Comes before the null test, so a call without a filter still drops the request made for the
    // earlier one.
    providerImagesRetriever_.reset();
    if (!filter) return;
    // A filter that has no URL form is sent as the empty filter, so the command still gets its
    // argument.
    auto request = JSONVelloRetriever::withCommand(
        "queryproviders", {filter->urlRepresentation().value_or(DentFilter::emptyFilterURLRepresentation())});
    providerImagesRetriever_.observation =
        deliverOnMain(request, base::strongSelf(this), &TopicsDiscItem::providerImagesRetriever_,
                      parseOff([](const JSONVelloRetriever& answered) -> std::optional<base::Array> {
                          auto response = answered.response();
                          if (!response || !response->isArray()) return std::nullopt;
                          return *response->getArray();
                      }),
                      [](TopicsDiscItem& item, const std::optional<base::Array>& list) {
                          // Anything but a list leaves the request waiting, as if unanswered.
                          if (!list) return;
                          // The list is taken over before the slot is emptied, since emptying it
                          // marks the request as finished.
                          item.receiveData(*list);
                          item.providerImagesRetriever_.reset();
                      });
    // Observer and request are both in the slot before fetch starts, so an early answer finds its
    // listener in place.
    providerImagesRetriever_.request = request;
    request->fetch();
}

void TopicsDiscItem::receiveData(const base::Array& answer) {
    std::vector<TopicsDiscItemImage> fresh;
    for (const auto& element : answer) {
        const auto* entry = element.getDictionary();
        const base::String* url = entry ? entry->getString("imageURL") : nullptr;
        const base::String* digest = entry ? entry->getString("imageDigest") : nullptr;
        // Both fields are required: the URL says where the icon is, and the digest identifies it
        // in the comparison below and in loadProviderImages. A bad entry is dropped alone and the
        // rest of the answer is kept.
        if (!url || !digest) {
            base::Log::warning("[TopicsDiscItem]:Bad image URL or digest for provider image");
            continue;
        }
        // The entry names its type by uuid and shown name; its picture is the type's linked icon.
        base::Dictionary source{{"providerTypeImageURL", *url}, {"providerTypeImageDigest", *digest}};
        if (const auto* type = entry->getString("providerTypeUuid")) source.set("providerTypeUuid", *type);
        if (const auto* name = entry->getString("displayName")) source.set("providerTypeName", *name);
        fresh.push_back({nullptr, std::string(std::string_view(*url)), std::string(std::string_view(*digest)),
                         Dent::withDictionary(source)});
    }
    // Leaves the present icons alone when the answer brings nothing new, which spares a reload and
    // an animation. The order does not count: digests a, b against an answer of b, a return here,
    // while a, b against a, c replace the list because b is not found. Two empty lists also count
    // as the same.
    if (fresh.size() == providerImages.size()) {
        std::set<std::string> digests;
        for (const auto& f : fresh) digests.insert(f.imageDigest.value_or(""));
        bool same = std::all_of(
            providerImages.begin(), providerImages.end(),
            [&](const TopicsDiscItemImage& p) { return digests.count(p.imageDigest.value_or("")) > 0; });
        if (same) return;
    }
    // The new list must be in place before loading starts, because loadProviderImages walks
    // providerImages and its callbacks check their index and digest against it.
    providerImages = std::move(fresh);
    loadProviderImages();
}

void TopicsDiscItem::loadProviderImages() {
    // Starting from 0 fits the list receiveData has just stored, whose entries hold no picture
    // yet.
    decodedProviderImageCount = 0;
    auto weak = base::weakSelf(this);
    for (std::size_t i = 0; i < providerImages.size(); ++i) {
        const auto& entry = providerImages[i];
        if (!entry.source) continue;
        std::string digest = entry.imageDigest.value_or("");
        // The same icons as the feed's cards: the shipped mark of a listed type (drawn sharp at the screen's
        // scale), else the linked picture, one download shared by every record of the type.
        entry.source->requestProviderTypeIconWithCompletion([weak, i, digest](
                                                                std::shared_ptr<gfx::Image> icon, DentPtr) {
            // Fitted into 14 by 14 with its proportions kept. The null test comes after the resize
            // so that it catches a missing icon and a resize without result alike.
            if (icon) icon = UIImageEffects::proportionallyResizeImage(icon, {14, 14}, false);
            if (!icon) return;
            // Counted on the main queue, so the count needs no lock.
            base::DispatchQueue::main()->async([weak, i, digest, icon] {
                auto item = weak.lock();
                // The list may have been replaced while the icon was on its way. An index past the
                // end or another digest at that index means the icon belongs to the earlier list,
                // and it is dropped.
                if (!item || i >= item->providerImages.size() ||
                    item->providerImages[i].imageDigest.value_or("") != digest)
                    return;
                // Counts an entry only when its first picture lands, so a second delivery for the
                // same entry cannot push the count up. With three icons the count goes 1, 2, 3 and
                // the disc is updated on the third, showing them together.
                if (!item->providerImages[i].image) ++item->decodedProviderImageCount;
                item->providerImages[i].image = icon;
                if (item->decodedProviderImageCount == static_cast<std::int64_t>(item->providerImages.size()))
                    item->updateProvidersAnimated();
            });
        });
    }
}

// ---- covers ----

void TopicsDiscItem::loadCover() {
    coverReleased_ = false;
    // The disc shows the first cover only: the others are neither fetched nor decoded.
    if (images.empty()) return;
    auto& cover = images.front();
    std::string digest = cover.imageDigest.value_or("");
    // A cover without a digest cannot be looked up in the cache and goes straight to the fetch.
    if (auto cached = digest.empty() ? nullptr : TopicCovers::cache().find(digest)) {
        cover.image = cached;
        if (!photoDisc)
            updatePhotoDiscAnimated();
        else if (photoDiscDigest == cover.imageDigest)
            coverBackForPhotoDisc();
        return;
    }
    coverLoading_ = true;
    auto weak = base::weakSelf(this);
    // The callback holds the item weakly, so a pending download does not keep a discarded topic
    // alive, and carries the digest to recognise the cover it was started for.
    fetchCover(cover, [weak, digest](const std::shared_ptr<gfx::Image>& picture) {
        auto item = weak.lock();
        if (!item) return;
        // A failed fetch ends the loading state and leaves the disc as it is.
        if (!picture) {
            item->coverLoading_ = false;
            return;
        }
        // The topic may have been given another cover meanwhile.
        if (item->images.empty() || item->images.front().imageDigest.value_or("") != digest) return;
        item->coverLoading_ = false;
        item->images.front().image = picture;
        // A cover loaded again for a disc that shows it already changes nothing.
        bool shown = item->photoDisc && item->photoDiscDigest == digest;
        if (!shown)
            item->updatePhotoDiscAnimated();
        else
            item->coverBackForPhotoDisc();
    });
}

void TopicsDiscItem::fetchCover(const TopicsDiscItemImage& cover,
                                std::function<void(const std::shared_ptr<gfx::Image>&)> done) const {
    // The cover is drawn into the disc's bitmap: decoded no larger than it fills that.
    int side = int(std::ceil(bubbleRadius * TopicDiscPictures::screenScale()));
    // The side is in device pixels, rounded up so the cover is never smaller than the disc: 135
    // points at scale 2 give 270, and at scale 1.5 the 202.5 becomes 203.
    TopicCovers::fetch(cover.imageURL, cover.imageDigest.value_or(""), side, std::move(done));
}

// ---- place name ----

void TopicsDiscItem::loadLocation() {
    if (!areaFilter) return;
    auto region = areaFilter->regionFilter();
    if (!region) return;
    double now = base::Clock::current().monotonic();
    // Each call takes the next free start time and moves the slot on by 0.25 s. Three topics
    // asking at 100.0 get 100.0, 100.25 and 100.5, hence delays of 0, 0.25 and 0.5. After a pause
    // the slot lies in the past and max picks the present, so the next lookup starts at once.
    double start = std::max(now, nextLookupSlot());
    nextLookupSlot() = start + 0.25;
    auto weak = base::weakSelf(this);
    // The corners are read now and captured, so the delayed block needs neither the filter nor the
    // item.
    auto bottomLeft = region->regionBottomLeftPoint(), topRight = region->regionTopRightPoint();
    base::DispatchQueue::main()->asyncAfter(start - now, [weak, bottomLeft, topRight] {
        auto lookup = ReverseGeolocationLookup::withRegion(bottomLeft, topRight);
        // The handler captures the lookup itself, which keeps it alive until the answer is in and
        // its chosen name has been read.
        lookup->detailedLookupWithCompletionHandler([weak, lookup](std::optional<base::Dictionary>) {
            base::DispatchQueue::main()->async([weak, lookup] {
                auto item = weak.lock();
                if (!item) return;
                // title() prefers locationName to displayName, so it has to be set before the
                // title is redrawn.
                item->locationName = lookup->selectedLocationName();
                item->updateTitleAnimated();
            });
        });
    });
}

// ---- states and the interaction report ----

std::string TopicsDiscItem::stateName(State state) {
    // These words go to the backend in the report and are the same ones decodeData reads back, so
    // the two places must change together.
    switch (state) {
        case New:
            return "new";
        case Displayed:
            return "displayed";
        default:
            return "explored";
    }
}

void TopicsDiscItem::updateTopics(const std::vector<TopicsDiscItemPtr>& items, State state) {
    base::Array uuids;
    for (const auto& item : items) {
        // The state changes here at once, without waiting for the report to be answered.
        item->state = state;
        uuids.push_back(base::Value(item->uuid));
    }
    base::Value report(
        base::Dictionary{{"uuids", base::Value(uuids)}, {"state", base::Value(stateName(state))}});
    // The report travels as one JSON text in a command argument, which is why its non-ASCII
    // characters are escaped below.
    auto text = base::Json::write(report).value_or("{}");
    auto request = StringVelloRetriever::withCommand(
        "reportevent", {"topicinteraction", stringByAddingPercentEscapesForNonASCIICharacters(text)});
    interactionReport() = request;
    request->fetch();
}

// Moves a new topic to displayed in two steps. The first call with recordNewTopics stores the time
// it was seen; a call at least 600 s later reports it as displayed. Seen at 1000, a topic is still
// new at 1500 and due at 1600. The result is true when some new topic had no stored time at the
// start of the call, whether or not one is recorded now.
bool TopicsDiscItem::findAndUpdateNewTopics(const std::vector<TopicsDiscItemPtr>& items,
                                            bool recordNewTopics) {
    double now = base::Clock::current().now() - kReferenceDateOffset;
    auto& defaults = base::UserDefaults::standard();
    bool unseen = false;
    std::vector<TopicsDiscItemPtr> due;
    for (const auto& item : items) {
        if (item->state != New) continue;
        std::string key = SeenKeyPrefix + item->uuid;
        double seen = defaults.doubleForKey(key);
        // Zero stands for no stored time.
        if (seen == 0) {
            if (recordNewTopics) defaults.setDouble(key, now);
            unseen = true;
        } else if (now - seen >= 600) {
            due.push_back(item);
            // The stored time has served its purpose once the topic is due; should the topic turn
            // up as new again, its wait starts afresh.
            defaults.removeObjectForKey(key);
        }
    }
    // The test avoids sending a report that names no topics.
    if (!due.empty()) updateTopics(due, Displayed);
    return unseen;
}

// Passes over topics already explored, so they are not reported again. The stored first-seen time
// is removed as well, since a topic that is no longer new has no wait to measure.
void TopicsDiscItem::markTopicsAsExplored(const std::vector<TopicsDiscItemPtr>& items) {
    std::vector<TopicsDiscItemPtr> changed;
    for (const auto& item : items) {
        if (item->state == Explored) continue;
        base::UserDefaults::standard().removeObjectForKey(SeenKeyPrefix + item->uuid);
        changed.push_back(item);
    }
    updateTopics(changed, Explored);
}

}  // namespace murvel
