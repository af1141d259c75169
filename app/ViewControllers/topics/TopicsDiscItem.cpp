#include "ViewControllers/topics/TopicsDiscItem.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <set>
#include <tuple>

#include "Vello/AnswerDelivery.h"
#include "Vello/ContentManager.h"
#include "Vello/JSONVelloRetriever.h"
#include "Vello/RequestHelpers.h"
#include "Vello/StringVelloRetriever.h"
#include "base/Clock.h"
#include "base/DispatchQueue.h"
#include "base/Json.h"
#include "base/Log.h"
#include "base/Text.h"
#include "base/UserDefaults.h"
#include "gfx/Context.h"
#include "gfx/CountedPictures.h"
#include "gfx/Image.h"
#include "gfx/ImageCache.h"
#include "gfx/TextLayout.h"
#include "model/HTMLColor.h"
#include "model/ReverseGeolocationLookup.h"
#include "net/URL.h"
#include "ui/CoreTextStyle.h"
#include "ui/ImageAspectFill.h"
#include "ui/Theme.h"
#include "ui/UIImageEffects.h"
#include "views/Button.h"
#include "views/ImageView.h"
#include "views/Layer.h"
#include "views/LongPressGestureRecognizer.h"
#include "views/Screen.h"

namespace murvel {

namespace {

// Seconds between 1970 and the reference date 2001-01-01.
constexpr double kReferenceDateOffset = 978307200;
// The notch for the badge: a 20-point circle centred on the rim at the upper left.
constexpr double kNotchSize = 20;
constexpr double kDiagonal = 0.70710678;
// The steps of a disc picture's scale, in parts of the screen's.
constexpr double kPictureSteps = 8;

std::optional<double> gTopicImageScale;

double topicDiscScale() {
    return gTopicImageScale.value_or(views::Screen::main().scale());
}

gfx::Size topicWholePoints(gfx::Size size) {
    return {std::floor(std::max(0.0, size.width)), std::floor(std::max(0.0, size.height))};
}

TopicsDiscItem::ContentLoader& topicContentLoader() {
    static TopicsDiscItem::ContentLoader loader;
    return loader;
}

void loadTopicContent(const std::optional<std::string>& url, const std::string& digest,
                      std::function<void(std::optional<base::Data>)> done) {
    if (auto& loader = topicContentLoader()) return loader(url, digest, std::move(done));
    std::optional<net::URL> parsed;
    if (url) parsed = net::URL::parse(*url);
    ContentManager::manager().requestContentWithEitherURL(
        parsed, digest, [done = std::move(done)](const std::optional<base::Data>& data) { done(data); });
}

// Covers by digest, shared by every item (main thread only); the least recently shown go first.
gfx::ImageCache& topicCoverCache() {
    static auto* cache = new gfx::ImageCache(32u << 20, "topic covers");
    return *cache;
}

// The discs' colour, photo and title pictures, held by the discs while the topics show: the caches of
// pictures make room for them.
gfx::CountedPictures& discPictures() {
    static auto* pictures = new gfx::CountedPictures("topic discs");
    return *pictures;
}

// The place lookups start at least 0.25 s apart, one after another (main thread only).
double& nextLookupSlot() {
    static double slot = 0;
    return slot;
}

// The one interaction report in flight.
std::shared_ptr<StringVelloRetriever>& interactionReport() {
    static std::shared_ptr<StringVelloRetriever> report;
    return report;
}

CoreTextStyle& largeTopicStyle() {
    static CoreTextStyle style(Theme::fontName(Theme::Semibold), 19, gfx::TextAlignment::center);
    return style;
}

CoreTextStyle& smallTopicStyle() {
    static CoreTextStyle style(Theme::fontName(Theme::Semibold), 15, gfx::TextAlignment::center);
    return style;
}

std::string trimmedTitle(const std::string& text) {
    auto first = text.find_first_not_of(" \t\n");
    if (first == std::string::npos) return "";
    auto last = text.find_last_not_of(" \t\n");
    return text.substr(first, last - first + 1);
}

// Whether the title takes at most `lines` lines of `width` in the style's current size, no word wider than a
// line.
bool titleFitsLines(const CoreTextStyle& style, const std::string& title, double width, std::size_t lines) {
    gfx::TextLayout layout(title, style.font());
    layout.setWidth(width);
    if (layout.lines().size() > lines) return false;
    std::size_t start = 0;
    while (start < title.size()) {
        std::size_t end = title.find(' ', start);
        if (end == std::string::npos) end = title.size();
        if (end > start && style.oneLineWidth(std::string_view(title).substr(start, end - start)) > width)
            return false;
        start = end + 1;
    }
    return true;
}

// The title cut short with an ellipsis where it does not fit at the size it is drawn in.
std::string titleCutToFit(const CoreTextStyle& style, const std::string& title, double width,
                          std::size_t lines) {
    if (titleFitsLines(style, title, width, lines)) return title;
    std::u16string units = base::utf8ToUtf16(title);
    while (!units.empty()) {
        units.pop_back();
        if (!units.empty() && units.back() >= 0xD800 && units.back() <= 0xDBFF)
            units.pop_back();  // half a pair
        std::string candidate = trimmedTitle(base::utf16ToUtf8(units)) + "\u2026";
        if (titleFitsLines(style, candidate, width, lines)) return candidate;
    }
    return "\u2026";
}

void punchNotch(gfx::Context& context, double w, double h) {
    context.save();
    context.setBlendMode(gfx::BlendMode::clear);
    gfx::Point centre{w / 2 - kDiagonal * w / 2, h / 2 - kDiagonal * w / 2};
    context.fillEllipse({centre.x - kNotchSize / 2, centre.y - kNotchSize / 2, kNotchSize, kNotchSize});
    context.restore();
}

std::shared_ptr<views::ImageView> discImageView(std::shared_ptr<gfx::Image> image, double side) {
    auto view = std::make_shared<views::ImageView>(std::move(image));
    view->setFrame({0, 0, side, side});
    view->setUserInteractionEnabled(false);
    return view;
}

}  // namespace

TopicsDiscItem::TopicsDiscItem(double zoom) : shownScale_(zoom) {
    setAppearance(zoom);
}

TopicsDiscItem::~TopicsDiscItem() = default;

void TopicsDiscItem::setImageScale(std::optional<double> scale) {
    gTopicImageScale = scale;
}

void TopicsDiscItem::setContentLoader(ContentLoader loader) {
    topicContentLoader() = std::move(loader);
}

void TopicsDiscItem::clearImageCache() {
    topicCoverCache().clear();
}

std::string TopicsDiscItem::valueClassName(const base::Value& value) {
    if (value.isNull()) return "NSNull";
    if (value.isNumber()) return "NSNumber";
    if (value.isString()) return "NSString";
    if (value.isArray()) return "NSArray";
    if (value.isDictionary()) return "NSDictionary";
    return "NSData";
}

// ---- type table ----

TopicsDiscItem::TypeData TopicsDiscItem::topicDataFromTypeString(const std::string& type) {
    // "providertype" is written twice in the table; the later row holds, as a dictionary literal keeps it.
    static const std::map<std::string, TypeData> table = {
        {"autotag", {"topic_autotag_icon", Theme::hex(ColorRole::tag)}},
        {"commonContact", {"topic_contact_icon", Theme::hex(ColorRole::categoryContact)}},
        {"contact", {"topic_contact_icon", Theme::hex(ColorRole::categoryContact)}},
        {"document", {"topic_docs_icon2", Theme::hex(ColorRole::categoryDocument)}},
        {"event", {"topic_event_icon", Theme::hex(ColorRole::categoryEvent)}},
        {"holiday", {"topic_event_icon", Theme::hex(ColorRole::categoryEvent)}},
        {"location", {"topic_places_icon", Theme::hex(ColorRole::categoryPlace)}},
        {"media", {"topic_photos_icon", Theme::hex(ColorRole::categoryMedia)}},
        {"message", {"topic_commu_icon", Theme::hex(ColorRole::categoryMessage)}},
        {"music", {"topics_music_icon", Theme::hex(ColorRole::categoryMusic)}},
        {"tag", {"topic_tags_icon", Theme::hex(ColorRole::tag)}},
        {"tbt", {"topic_tbt_icon", Theme::hex(ColorRole::categoryEvent)}},
        {"unknown", {"", Theme::hex(ColorRole::topicUnknown)}},
        {"user", {"", Theme::hex(ColorRole::categoryMessage)}},
        {"pinmark", {"topic_pinmark_icon", Theme::hex(ColorRole::brand)}},
        {"artist", {"", Theme::hex(ColorRole::categoryMedia)}},
        {"genre", {"", Theme::hex(ColorRole::categoryMedia)}},
        {"intenseday", {"", Theme::hex(ColorRole::categoryMedia)}},
        {"intenseweek", {"", Theme::hex(ColorRole::categoryMedia)}},
        {"intenseweekend", {"", Theme::hex(ColorRole::categoryMedia)}},
        {"intenseperiods", {"", Theme::hex(ColorRole::categoryMedia)}},
        {"oldphotos", {"", Theme::hex(ColorRole::categoryMedia)}},
        {"playlist", {"", Theme::hex(ColorRole::categoryMedia)}},
        {"providertype", {"", Theme::hex(ColorRole::categoryMedia)}},
        {"taggroup", {"", Theme::hex(ColorRole::categoryMedia)}},
    };
    auto it = table.find(type);
    if (it != table.end()) return it->second;
    base::Log::warning("UNKNOWN TOPIC TYPE '%s'!", type.c_str());
    return table.at("unknown");
}

// ---- decoding ----

bool TopicsDiscItem::decodeData(const base::Dictionary& d) {
    const base::Value& filter = d["queryFilter"];
    if (!filter.isDictionary()) {
        base::Log::warning("Topics received bad data item, class = %s, expected dictionary.",
                           valueClassName(filter).c_str());
        return false;
    }
    const base::Value* area = d.find("areaFilter");
    if (!area || !(area->isDictionary() || area->isNull())) {
        base::Log::warning("Topics received bad data item, class = %s, expected dictionary or NULL.",
                           area ? valueClassName(*area).c_str() : "nil");
        return false;
    }
    images = decodeTopicsItemPhotos(d["images"]);
    const base::Value& count = d["dentCount"];
    dentCount =
        count.isNumber()
            ? static_cast<std::int64_t>(count.doubleValue())
            : (count.isString() ? std::atoll(std::string(std::string_view(count.string())).c_str()) : 0);
    auto text = [&d](const char* key) {
        const auto* s = d.getString(key);
        return s ? std::string(std::string_view(*s)) : std::string();
    };
    displayName = text("displayName");
    queryFilter = DentFilter::withDictionary(*filter.getDictionary());
    topicType = text("topicType");
    uuid = text("uuid");
    areaFilter = area->isDictionary() ? DentFilter::withDictionary(*area->getDictionary()) : nullptr;
    renderViewRequested = true;
    topicCategoryNames.clear();
    if (auto names = d.getArray("categoryNames"))
        for (const auto& name : *names)
            if (name.isString()) topicCategoryNames.emplace_back(std::string_view(name.string()));
    const base::Value& stateValue = d["state"];
    state = Explored;
    if (stateValue.isString()) {
        std::string name(std::string_view(stateValue.string()));
        if (name == "new")
            state = New;
        else if (name == "displayed")
            state = Displayed;
        else if (name != "explored")
            base::Log::error("ERROR:Topics state is unknown '%s'", name.c_str());
    }
    relevanceScore = 0;
    providerImages.clear();
    fetchProviderImagesForFilter(queryFilter);
    return true;
}

std::vector<TopicsDiscItemImage> TopicsDiscItem::decodeTopicsItemPhotos(const base::Value& value) {
    std::vector<TopicsDiscItemImage> result;
    const auto* list = value.getArray();
    if (!list) return result;
    for (const auto& element : *list) {
        const auto* entry = element.getDictionary();
        if (!entry) continue;
        TopicsDiscItemImage image;
        if (const auto* url = entry->getString("url")) image.imageURL = std::string(std::string_view(*url));
        if (const auto* digest = entry->getString("digest"))
            image.imageDigest = std::string(std::string_view(*digest));
        result.push_back(std::move(image));
    }
    return result;
}

void TopicsDiscItem::updateWithTitle(const std::string& title, const std::optional<std::string>& image) {
    displayName = title;
    images = {TopicsDiscItemImage{nullptr, std::nullopt, image, nullptr}};
    renderViewRequested = true;
}

// ---- source icons ----

void TopicsDiscItem::fetchProviderImagesForFilter(const DentFilterPtr& filter) {
    providerObservation_ = {};
    providerImagesRetriever_.reset();
    if (!filter) return;
    auto request = JSONVelloRetriever::withCommand(
        "queryproviders", {filter->urlRepresentation().value_or(DentFilter::emptyFilterURLRepresentation())});
    providerObservation_ =
        deliverOnMain(request, self(), &TopicsDiscItem::providerImagesRetriever_,
                      parseOff([](const JSONVelloRetriever& answered) -> std::optional<base::Array> {
                          auto response = answered.response();
                          if (!response || !response->isArray()) return std::nullopt;
                          return *response->getArray();
                      }),
                      [](TopicsDiscItem& item, const std::optional<base::Array>& list) {
                          // Anything but a list leaves the request waiting, as if unanswered.
                          if (!list) return;
                          item.receiveData(*list);
                          item.providerObservation_ = {};
                          item.providerImagesRetriever_.reset();
                      });
    providerImagesRetriever_ = request;
    request->fetch();
}

void TopicsDiscItem::receiveData(const base::Array& answer) {
    std::vector<TopicsDiscItemImage> fresh;
    for (const auto& element : answer) {
        const auto* entry = element.getDictionary();
        const base::String* url = entry ? entry->getString("imageURL") : nullptr;
        const base::String* digest = entry ? entry->getString("imageDigest") : nullptr;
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
    if (fresh.size() == providerImages.size()) {
        std::set<std::string> digests;
        for (const auto& f : fresh) digests.insert(f.imageDigest.value_or(""));
        bool same = std::all_of(
            providerImages.begin(), providerImages.end(),
            [&](const TopicsDiscItemImage& p) { return digests.count(p.imageDigest.value_or("")) > 0; });
        if (same) return;
    }
    providerImages = std::move(fresh);
    loadProviderImages();
}

void TopicsDiscItem::loadProviderImages() {
    decodedProviderImageCount = 0;
    std::weak_ptr<TopicsDiscItem> weak = self();
    for (std::size_t i = 0; i < providerImages.size(); ++i) {
        const auto& entry = providerImages[i];
        if (!entry.source) continue;
        std::string digest = entry.imageDigest.value_or("");
        // The same icons as the feed's cards: the shipped mark of a listed type (drawn sharp at the screen's
        // scale), else the linked picture, one download shared by every record of the type.
        entry.source->requestProviderTypeIconWithCompletion([weak, i, digest](
                                                                std::shared_ptr<gfx::Image> icon, DentPtr) {
            if (icon) icon = UIImageEffects::proportionallyResizeImage(icon, {14, 14}, false);
            if (!icon) return;
            // Counted on the main queue, so the count needs no lock.
            base::DispatchQueue::main()->async([weak, i, digest, icon] {
                auto item = weak.lock();
                if (!item || i >= item->providerImages.size() ||
                    item->providerImages[i].imageDigest.value_or("") != digest)
                    return;
                if (!item->providerImages[i].image) ++item->decodedProviderImageCount;
                item->providerImages[i].image = icon;
                if (item->decodedProviderImageCount == static_cast<std::int64_t>(item->providerImages.size()))
                    item->updateProvidersAnimated();
            });
        });
    }
}

// ---- covers ----

void TopicsDiscItem::releaseCover() {
    for (auto& image : images) image.image.reset();
    coverReleased_ = true;
}

void TopicsDiscItem::releaseDrawnDiscs() {
    if (coloredDisc) coloredDisc->setImage(nullptr);
    if (photoDisc) photoDisc->setImage(nullptr);
    if (infoDisc) infoDisc->setImage(nullptr);
    discsReleased_ = true;
}

void TopicsDiscItem::redrawDiscs() {
    if (!discsReleased_) return;
    discsReleased_ = false;
    drawPicturesAtShownScale();
}

void TopicsDiscItem::drawPicturesAtShownScale() {
    pictureScale_ = pictureScaleFor(shownScale_);
    gfx::Size size{bubbleRadius, bubbleRadius};
    // The notch was punched where the disc has its badge.
    bool notch = badgeImageView != nullptr;
    if (photoDisc) {
        std::shared_ptr<gfx::Image> cover;
        if (!images.empty()) {
            cover = images.front().image;
            if (!cover && photoDiscDigest)
                cover = images.front().image = topicCoverCache().find(*photoDiscDigest);
        }
        if (cover) {
            photoDisc->setImage(createPhotoDisc(defaultColor(), cover, size, notch));
            releaseCover();
        } else if (!photoDisc->image()) {
            photoDisc->removeFromSuperview();
            photoDisc.reset();
            photoDiscDigest.reset();
            if (!coverLoading_) loadCover();
        } else if (!coverLoading_) {
            loadCover();  // the picture it has shows until then
        }
    }
    // The colour disc's picture, where it has one, is drawn again at the new scale.
    if (coloredDisc) coloredDisc->setImage(nullptr);
    showColourWhereUncovered(photoDisc && photoDisc->image() && photoDisc->alpha() >= 1);
    if (infoDisc) infoDisc->setImage(createInfoDiscWithTitle(title(), dentCount, size));
}

double TopicsDiscItem::pictureScaleFor(double shown) const {
    double steps = std::max(1.0, std::ceil(std::min(shown, 1.0) * kPictureSteps - 1e-9));
    double side = std::max(1.0, std::floor(bubbleRadius));
    double pixels = std::ceil(side * topicDiscScale() * steps / kPictureSteps - 1e-9);
    // The largest scale at which the side takes exactly that many pixels.
    double scale = pixels / side;
    while (std::ceil(side * scale) > pixels) scale = std::nextafter(scale, 0.0);
    return scale;
}

bool TopicsDiscItem::fitPicturesToShownScale(double shown) {
    shownScale_ = shown;
    if (!topicBubbleView || discsReleased_) return false;
    double needed = topicDiscScale() * std::min(shown, 1.0);
    // A hair's margin: a picture drawn for this very scale has rounded it up to whole pixels.
    if (needed <= pictureScale_ * (1 + 1e-9) && needed >= pictureScale_ / 2) return false;
    drawPicturesAtShownScale();
    return true;
}

void TopicsDiscItem::coverBackForPhotoDisc() {
    auto& cover = images.front().image;
    auto shown = photoDisc->image();
    if (!shown) return;  // let go of while hidden: drawn from the cover before the topics show
    if (cover && std::abs(shown->scale() - pictureScale_) > 1e-9 * pictureScale_)
        photoDisc->setImage(
            createPhotoDisc(defaultColor(), cover, {bubbleRadius, bubbleRadius}, badgeImageView != nullptr));
    releaseCover();
}

void TopicsDiscItem::showColourWhereUncovered(bool photoCoversIt) {
    if (!coloredDisc) return;
    if (photoCoversIt) {
        coloredDisc->setImage(nullptr);
    } else if (!coloredDisc->image() && !discsReleased_) {
        coloredDisc->setImage(createColoredDisc(defaultColor(), {bubbleRadius, bubbleRadius},
                                                badgeImageView != nullptr, pictureScale_));
    }
}

void TopicsDiscItem::loadCover() {
    coverReleased_ = false;
    // The disc shows the first cover only: the others are neither fetched nor decoded.
    if (images.empty()) return;
    auto& cover = images.front();
    std::string digest = cover.imageDigest.value_or("");
    if (auto cached = digest.empty() ? nullptr : topicCoverCache().find(digest)) {
        cover.image = cached;
        if (!photoDisc)
            updatePhotoDiscAnimated();
        else if (photoDiscDigest == cover.imageDigest)
            coverBackForPhotoDisc();
        return;
    }
    coverLoading_ = true;
    std::weak_ptr<TopicsDiscItem> weak = self();
    fetchCover(cover, [weak, digest](const std::shared_ptr<gfx::Image>& picture) {
        auto item = weak.lock();
        if (!item) return;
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
    std::string digest = cover.imageDigest.value_or("");
    // The cover is drawn into the disc's bitmap: decoded no larger than it fills that.
    int side = int(std::ceil(bubbleRadius * topicDiscScale()));
    loadTopicContent(cover.imageURL, digest,
                     [digest, side, done = std::move(done)](std::optional<base::Data> data) mutable {
                         std::shared_ptr<gfx::Image> picture;
                         if (data)
                             picture = gfx::Image::fillingFromData(
                                 std::span<const std::uint8_t>(data->bytes(), data->size()), side);
                         if (!picture) base::Log::warning("Failed to retrieve topic image");
                         base::DispatchQueue::main()->async([digest, picture, done = std::move(done)] {
                             if (picture) topicCoverCache().put(digest, picture);
                             done(picture);
                         });
                     });
}

// ---- place name ----

void TopicsDiscItem::loadLocation() {
    if (!areaFilter) return;
    auto region = areaFilter->regionFilter();
    if (!region) return;
    double now = base::Clock::current().monotonic();
    double start = std::max(now, nextLookupSlot());
    nextLookupSlot() = start + 0.25;
    std::weak_ptr<TopicsDiscItem> weak = self();
    auto bottomLeft = region->regionBottomLeftPoint(), topRight = region->regionTopRightPoint();
    base::DispatchQueue::main()->asyncAfter(start - now, [weak, bottomLeft, topRight] {
        auto lookup = ReverseGeolocationLookup::withRegion(bottomLeft, topRight);
        lookup->detailedLookupWithCompletionHandler([weak, lookup](std::optional<base::Dictionary>) {
            base::DispatchQueue::main()->async([weak, lookup] {
                auto item = weak.lock();
                if (!item) return;
                item->locationName = lookup->selectedLocationName();
                item->updateTitleAnimated();
            });
        });
    });
}

// ---- states ----

std::string TopicsDiscItem::stateName(State state) {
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
        item->state = state;
        uuids.push_back(base::Value(item->uuid));
    }
    base::Value report(
        base::Dictionary{{"uuids", base::Value(uuids)}, {"state", base::Value(stateName(state))}});
    auto text = base::Json::write(report).value_or("{}");
    auto request = StringVelloRetriever::withCommand(
        "reportevent", {"topicinteraction", stringByAddingPercentEscapesForNonASCIICharacters(text)});
    interactionReport() = request;
    request->fetch();
}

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
        if (seen == 0) {
            if (recordNewTopics) defaults.setDouble(key, now);
            unseen = true;
        } else if (now - seen >= 600) {
            due.push_back(item);
            defaults.removeObjectForKey(key);
        }
    }
    if (!due.empty()) updateTopics(due, Displayed);
    return unseen;
}

void TopicsDiscItem::markTopicsAsExplored(const std::vector<TopicsDiscItemPtr>& items) {
    std::vector<TopicsDiscItemPtr> changed;
    for (const auto& item : items) {
        if (item->state == Explored) continue;
        base::UserDefaults::standard().removeObjectForKey(SeenKeyPrefix + item->uuid);
        changed.push_back(item);
    }
    updateTopics(changed, Explored);
}

// ---- simulation state ----

void TopicsDiscItem::clearPhysicsProperties() {
    gfx::Point centre = topicBubbleView ? topicBubbleView->center() : gfx::Point{};
    x = anchorX = centre.x;
    y = anchorY = centre.y;
    velocityX = velocityY = 0;
    currentMagnification = goalMagnification = 1;
    radius = topicBubbleView ? topicBubbleView->bounds().width() / 2 : bubbleRadius / 2;
    delayCounter = state == New ? 80 : 5;
}

void TopicsDiscItem::copyInternalDataFrom(const TopicsDiscItemPtr& older) {
    if (!older || older.get() == this) return;
    x = older->x, y = older->y, anchorX = older->anchorX, anchorY = older->anchorY;
    velocityX = older->velocityX, velocityY = older->velocityY;
    currentMagnification = older->currentMagnification, goalMagnification = older->goalMagnification;
    radius = older->radius;
    delayCounter = older->delayCounter;
    topicBubbleView = older->topicBubbleView;
    providerImages = older->providerImages;
    badgeImageView = older->badgeImageView;
    infoDisc = older->infoDisc;
    coloredDisc = older->coloredDisc;
    photoDisc = older->photoDisc;
    photoDiscDigest = older->photoDiscDigest;
    discsReleased_ = older->discsReleased_;
    shownScale_ = older->shownScale_;
    pictureScale_ = older->pictureScale_;
    button = older->button;
    // The button now reports to this item.
    buttonOwner_ = older->buttonOwner_;
    if (!buttonOwner_) buttonOwner_ = std::make_shared<std::weak_ptr<TopicsDiscItem>>();
    *buttonOwner_ = self();
    if (button) {
        for (const auto& recognizer : std::vector(button->gestureRecognizers()))
            button->removeGestureRecognizer(recognizer.get());
        std::weak_ptr<TopicsDiscItem> weak = self();
        button->addGestureRecognizer(
            std::make_shared<views::LongPressGestureRecognizer>([weak](views::GestureRecognizer& g) {
                if (auto item = weak.lock()) item->buttonLongPressed(static_cast<int>(g.state()));
            }));
    }
    state = older->state;
    isHidden = older->isHidden;
    selectMode = older->selectMode;
    selected = older->selected;
    selectIcon = older->selectIcon;
    unselectIcon = older->unselectIcon;
}

// ---- accessors and the wheel ----

std::optional<std::string> TopicsDiscItem::selectedImageDigest() const {
    if (images.empty()) return std::nullopt;
    return images.front().imageDigest;
}

std::optional<std::string> TopicsDiscItem::queryFilterLink() const {
    return queryFilter ? queryFilter->urlRepresentation() : std::nullopt;
}

std::optional<std::string> TopicsDiscItem::abbreviatedName() const {
    return std::to_string(dentCount);
}

std::string TopicsDiscItem::actionTitle() const {
    return title();
}

std::shared_ptr<gfx::Image> TopicsDiscItem::titleIcon() const {
    auto icon = topicDataFromTypeString(topicType).icon;
    return icon.empty() ? nullptr : gfx::Image::imageNamed(icon);
}

gfx::Color TopicsDiscItem::defaultColor() const {
    return HTMLColor::colorWithHTMLColor(topicDataFromTypeString(topicType).color)
        .value_or(gfx::Color::black());
}

void TopicsDiscItem::requestImageWithCompletion(ImageCompletion completion, ImageFailure failure) {
    auto me = shared_from_this();
    if (!images.empty()) {
        const auto& front = images.front();
        auto cover = front.image;
        if (!cover && front.imageDigest) cover = topicCoverCache().find(*front.imageDigest);
        // A cover let go of once drawn into the disc, and since gone from the shared cache, is loaded again.
        if (!cover && (front.imageDigest || front.imageURL)) {
            fetchCover(front, [me, completion](const std::shared_ptr<gfx::Image>& picture) {
                if (completion) completion(picture, me);
            });
            return;
        }
        if (completion) completion(cover, me);
    } else if (failure) {
        failure(me);
    }
}

std::optional<std::vector<std::string>> TopicsDiscItem::categories() const {
    return queryFilter ? queryFilter->includedCategories() : std::nullopt;
}

// ---- drawing ----

std::shared_ptr<gfx::Image> TopicsDiscItem::createColoredDisc(const gfx::Color& color, gfx::Size size) {
    return createColoredDisc(color, size, false);
}

std::shared_ptr<gfx::Image> TopicsDiscItem::createColoredDisc(const gfx::Color& color, gfx::Size size,
                                                              bool punchOut) {
    return createColoredDisc(color, size, punchOut, topicDiscScale());
}

std::shared_ptr<gfx::Image> TopicsDiscItem::createColoredDisc(const gfx::Color& color, gfx::Size size,
                                                              bool punchOut, double scale) {
    size = topicWholePoints(size);
    // A colour disc depends on nothing else, and topics of a type share its colour: the discs alive share one
    // picture of each, instead of one each.
    using Key = std::tuple<std::uint32_t, double, double, bool, double>;
    static std::mutex mutex;
    static std::map<Key, std::weak_ptr<gfx::Image>> drawn;
    Key key{color.toPremultipliedARGB32(), size.width, size.height, punchOut, scale};
    std::lock_guard lock(mutex);
    if (auto found = drawn.find(key); found != drawn.end())
        if (auto picture = found->second.lock()) return picture;
    gfx::BitmapContext context(size, scale);
    if (!context.isValid()) return nullptr;
    context.setFillColor(color);
    context.fillEllipse({{0, 0}, size});
    if (punchOut) punchNotch(context, size.width, size.height);
    auto picture = discPictures().count(context.makeImage());
    std::erase_if(drawn, [](const auto& entry) { return entry.second.expired(); });
    drawn[key] = picture;
    return picture;
}

std::shared_ptr<gfx::Image> TopicsDiscItem::createPhotoDisc(const gfx::Color& color,
                                                            const std::shared_ptr<gfx::Image>& photo,
                                                            gfx::Size size, bool punchOut) const {
    size = topicWholePoints(size);
    gfx::BitmapContext context(size, pictureScale_);
    if (!context.isValid() || !photo) return nullptr;
    gfx::Rect whole{{0, 0}, size};
    // The colour under the photo, as the colour disc shows it where the photo lets it through: the photo disc
    // then stands for both, and the colour disc needs no picture of its own while the photo covers it.
    context.setFillColor(color);
    context.fillEllipse(whole);
    context.save();
    context.addRoundedRect(whole, size.width / 2);
    context.clip();
    drawImageAspectFillInContext(context, *photo, 0, 0, size.width, size.height, -0.7);
    context.setFillColor(gfx::Color(52 / 255.0, 47 / 255.0, 73 / 255.0, 0.3));
    context.fillRect(whole);
    context.restore();
    if (punchOut) punchNotch(context, size.width, size.height);
    return discPictures().count(context.makeImage());
}

gfx::Rect TopicsDiscItem::titleRect(gfx::Size size, bool oneLine) {
    double w = std::floor(size.width), h = std::floor(size.height);
    // One line: 34 points high, its bottom 10 points below the middle. Wrapped: 44 high, ending at the same
    // place, so that the lines stay inside the disc above the separator.
    return oneLine ? gfx::Rect{12, h / 2 - 24, w - 24, 34} : gfx::Rect{12, h / 2 - 34, w - 24, 44};
}

TopicsDiscItem::DrawnTitle TopicsDiscItem::titleAsDrawn(const std::string& text, gfx::Size size) {
    size = topicWholePoints(size);
    DrawnTitle drawn{trimmedTitle(text), largeTopicStyle().initialFontSize(), false};
    auto& large = largeTopicStyle();
    drawn.oneLine = large.fitOnOneLine(drawn.text, size.width - 24);
    gfx::Rect rect = titleRect(size, drawn.oneLine);
    if (drawn.oneLine)
        large.changeFontSizeToFitTextOnOneLine(drawn.text, rect);
    else
        large.changeFontSizeToFitText(drawn.text, rect);
    // A long title shrinks no further than the smallest readable size; what does not fit then ends in an
    // ellipsis.
    if (large.fontSize() < MinimumTitleSize) {
        large.changeFontSize(MinimumTitleSize);
        drawn.text = titleCutToFit(large, drawn.text, rect.width(), drawn.oneLine ? 1 : 2);
    }
    drawn.fontSize = large.fontSize();
    large.resetFontSize();
    return drawn;
}

std::shared_ptr<gfx::Image> TopicsDiscItem::createInfoDiscWithTitle(const std::string& text, std::int64_t,
                                                                    gfx::Size size) const {
    size = topicWholePoints(size);
    double w = size.width, h = size.height;
    gfx::BitmapContext context(size, pictureScale_);
    if (!context.isValid()) return nullptr;
    context.setShadow({0, 0}, 5, gfx::Color::fromWhite(0, 1.0 / 3));
    auto drawn = titleAsDrawn(text, size);
    bool oneLine = drawn.oneLine;
    gfx::Rect rect = titleRect(size, oneLine);
    auto& large = largeTopicStyle();
    large.changeFontSize(drawn.fontSize);
    if (oneLine)
        large.drawText(drawn.text, gfx::Color::white(), rect, context);
    else
        large.drawMultiLineText(drawn.text, gfx::Color::white(), rect, 18, context);
    large.resetFontSize();
    // Separator, in screen coordinates (origin top left).
    double e = std::round(w / 10);
    context.setFillColor(gfx::Color::white());
    context.fillRect({e, h / 2 + (oneLine ? 12 : 14), w - 2 * e, 1});
    // Source icons.
    double iconTop = h / 2 + (oneLine ? 20 : 22);
    std::size_t c = std::min<std::size_t>(providerImages.size(), 4);
    context.save();
    context.setBlendMode(gfx::BlendMode::copy);
    context.setFillColor(gfx::Color::fromWhite(1, 0.5));
    for (std::size_t k = 0; k < c; ++k) {
        gfx::Rect at{w / 2 - 21.0 * static_cast<double>(c) / 2 + 3.5 + 21.0 * static_cast<double>(k), iconTop,
                     14, 14};
        if (providerImages[k].image)
            context.drawImage(*providerImages[k].image, at);
        else
            context.fillEllipse(at);
    }
    context.restore();
    if (providerImages.size() > 4) {
        std::string more = "+" + std::to_string(providerImages.size() - 4);
        smallTopicStyle().drawText(more, gfx::Color::white(), {12, iconTop + 14, w - 24, 24}, context);
    }
    return discPictures().count(context.makeImage());
}

std::shared_ptr<gfx::Image> TopicsDiscItem::renderPhotoCollage(gfx::Size) const {
    if (images.empty()) return nullptr;
    return images.front().image;
}

std::shared_ptr<views::ImageView> TopicsDiscItem::makeInfoDisc() {
    auto view = discImageView(createInfoDiscWithTitle(title(), dentCount, {bubbleRadius, bubbleRadius}),
                              bubbleRadius);
    view->setTag(InfoDiscTag);
    return view;
}

void TopicsDiscItem::attachButtonActions() {
    buttonOwner_ = std::make_shared<std::weak_ptr<TopicsDiscItem>>(self());
    std::weak_ptr<std::weak_ptr<TopicsDiscItem>> owner = buttonOwner_;
    button->addTarget(
        [owner](views::Control&) {
            if (auto holder = owner.lock())
                if (auto item = holder->lock()) item->buttonPressed();
        },
        views::ControlEvent::TouchUpInside);
    std::weak_ptr<TopicsDiscItem> weak = self();
    button->addGestureRecognizer(
        std::make_shared<views::LongPressGestureRecognizer>([weak](views::GestureRecognizer& g) {
            if (auto item = weak.lock()) item->buttonLongPressed(static_cast<int>(g.state()));
        }));
}

void TopicsDiscItem::renderTopicBubbleView() {
    double s = bubbleRadius;
    gfx::Color color = defaultColor();
    bool notch = state < Explored;
    pictureScale_ = pictureScaleFor(shownScale_);
    auto disc = views::View::create({0, 0, s, s});
    // Its picture is drawn below, where no photo covers it.
    coloredDisc = discImageView(nullptr, s);
    coloredDisc->setTag(ColoredDiscTag);
    disc->addSubview(coloredDisc);
    auto picture = renderPhotoCollage({s, s});
    // A cover let go of while the topics were not shown: from the shared cache, else loaded again (it fades
    // in when it comes).
    bool reload = false;
    if (!picture && coverReleased_ && !images.empty() && images.front().imageDigest) {
        picture = topicCoverCache().find(*images.front().imageDigest);
        if (picture)
            images.front().image = picture;
        else
            reload = !coverLoading_;
    }
    if (picture) {
        photoDisc = discImageView(createPhotoDisc(color, picture, {s, s}, notch), s);
        photoDisc->setTag(PhotoDiscTag);
        photoDisc->setAlpha(photoDiscAlpha);
        photoDiscDigest = images.front().imageDigest;
        disc->addSubview(photoDisc);
        releaseCover();
    } else {
        photoDisc.reset();
        photoDiscDigest.reset();
    }
    infoDisc = makeInfoDisc();
    infoDisc->setAlpha(infoDiscAlpha);
    disc->addSubview(infoDisc);
    badgeImageView.reset();
    if (notch) {
        badgeImageView = discImageView(createColoredDisc(Theme::color(ColorRole::badge), {16, 16}), 14);
        badgeImageView->setFrame({13, 13, 14, 14});
        disc->addSubview(badgeImageView);
    }
    gfx::Rect checkFrame{(s - 26) / 2, 10, 26, 26};
    selectIcon = std::make_shared<views::ImageView>(gfx::Image::imageNamed("checkmark_topics_select"));
    selectIcon->setFrame(checkFrame);
    selectIcon->setTag(CheckmarkTag);
    selectIcon->setAlpha(0);
    unselectIcon = std::make_shared<views::ImageView>(gfx::Image::imageNamed("checkbox_topics_select"));
    unselectIcon->setFrame(checkFrame);
    unselectIcon->setTag(CheckboxTag);
    unselectIcon->setAlpha(0);
    disc->addSubview(selectIcon);
    disc->addSubview(unselectIcon);
    button = views::Button::create();
    button->setFrame({0, 0, s, s});
    button->setTag(ButtonTag);
    attachButtonActions();
    disc->addSubview(button);
    topicBubbleView = disc;
    renderViewRequested = false;
    showColourWhereUncovered(photoDisc && photoDisc->image() && photoDiscAlpha >= 1);
    if (reload) loadCover();
}

// ---- animated updates ----

void TopicsDiscItem::updateProvidersAnimated() {
    if (!topicBubbleView) return;
    auto fresh = makeInfoDisc();
    fresh->setAlpha(0);
    topicBubbleView->insertSubviewAbove(fresh, infoDisc ? infoDisc.get() : coloredDisc.get());
    auto old = infoDisc;
    infoDisc = fresh;
    bool complete = std::all_of(providerImages.begin(), providerImages.end(),
                                [](const auto& p) { return p.image != nullptr; });
    if (!complete) return;
    double alpha = infoDiscAlpha;
    std::weak_ptr<views::ImageView> weakOld = old;
    views::View::animate(
        0.5, [fresh, alpha] { fresh->setAlpha(alpha); },
        [weakOld](bool) {
            if (auto old = weakOld.lock()) old->removeFromSuperview();
        });
}

void TopicsDiscItem::updateTitleAnimated() {
    if (!topicBubbleView || !infoDisc) return;
    auto old = infoDisc;
    auto edgeOn = gfx::Transform3D::makeRotation(M_PI / 2, 0, 1, 0);
    old->layer()->setZPosition(200);
    std::weak_ptr<TopicsDiscItem> weak = self();
    std::weak_ptr<views::ImageView> weakOld = old;
    views::View::animate(
        1.0, [old, edgeOn] { old->layer()->setTransform(edgeOn); },
        [weak, weakOld, edgeOn](bool) {
            auto item = weak.lock();
            if (auto old = weakOld.lock()) old->removeFromSuperview();
            if (!item || !item->topicBubbleView) return;
            auto fresh = item->makeInfoDisc();
            fresh->setAlpha(item->infoDiscAlpha);
            fresh->layer()->setZPosition(200);
            fresh->layer()->setTransform(edgeOn);
            while (auto stale = item->topicBubbleView->viewWithTag(InfoDiscTag)) stale->removeFromSuperview();
            if (auto below = item->badgeImageView ? item->badgeImageView : item->selectIcon)
                item->topicBubbleView->insertSubviewBelow(fresh, below.get());
            else
                item->topicBubbleView->addSubview(fresh);
            item->infoDisc = fresh;
            std::weak_ptr<views::ImageView> weakFresh = fresh;
            views::View::animate(
                1.0, [fresh] { fresh->layer()->setTransform(gfx::Transform3D::identity()); },
                [weakFresh](bool) {
                    if (auto fresh = weakFresh.lock()) fresh->layer()->setZPosition(0);
                });
        });
}

void TopicsDiscItem::updatePhotoDiscAnimated() {
    if (photoDisc)
        fadeOutOldPhotoDisc();
    else
        fadeInNewPhotoDisc();
}

void TopicsDiscItem::fadeOutOldPhotoDisc() {
    showColourWhereUncovered(false);
    auto old = photoDisc;
    std::weak_ptr<TopicsDiscItem> weak = self();
    std::weak_ptr<views::ImageView> weakOld = old;
    views::View::animate(
        1.0, [old] { old->setAlpha(0); },
        [weak, weakOld](bool) {
            auto old = weakOld.lock();
            if (old) old->removeFromSuperview();
            if (auto item = weak.lock()) {
                if (item->photoDisc == old) item->photoDisc.reset();
                item->fadeInNewPhotoDisc();
            }
        });
}

void TopicsDiscItem::fadeInNewPhotoDisc() {
    double s = bubbleRadius;
    auto picture = renderPhotoCollage({s, s});
    if (!picture || !topicBubbleView) {
        photoDisc.reset();
        return;
    }
    auto fresh = discImageView(
        createPhotoDisc(defaultColor(), picture, {s, s}, state < Explored && badgeImageView), s);
    fresh->setTag(PhotoDiscTag);
    fresh->setAlpha(0);
    photoDiscDigest = images.front().imageDigest;
    if (coloredDisc && coloredDisc->superview() == topicBubbleView)
        topicBubbleView->insertSubviewAbove(fresh, coloredDisc.get());
    else
        topicBubbleView->insertSubview(fresh, 0);
    photoDisc = fresh;
    releaseCover();
    showColourWhereUncovered(false);
    double alpha = photoDiscAlpha;
    std::weak_ptr<TopicsDiscItem> weak = self();
    std::weak_ptr<views::ImageView> weakFresh = fresh;
    views::View::animate(
        1.0, [fresh, alpha] { fresh->setAlpha(alpha); },
        [weak, weakFresh, alpha](bool) {
            auto item = weak.lock();
            auto shown = weakFresh.lock();
            if (item && shown && item->photoDisc == shown)
                item->showColourWhereUncovered(alpha >= 1 && shown->image());
        });
}

void TopicsDiscItem::setAppearance(double) {
    if (topicBubbleView) topicBubbleView->setHidden(isHidden);
    photoDiscAlpha = infoDiscAlpha = 1;
    if (photoDisc) photoDisc->setAlpha(1);
    if (infoDisc) infoDisc->setAlpha(1);
}

void TopicsDiscItem::hideItem(bool hidden) {
    isHidden = hidden;
    if (topicBubbleView) topicBubbleView->setHidden(hidden);
}

// ---- selection ----

void TopicsDiscItem::setSelectMode(bool on) {
    auto check = selectIcon, box = unselectIcon;
    views::View::animate(0.25, [check, box, on] {
        if (box) box->setAlpha(on ? 1 : 0);
        if (check) check->setAlpha(0);
    });
    selectMode = on;
    if (on) selected = false;
}

void TopicsDiscItem::buttonPressed() {
    auto me = self();
    auto target = delegate.lock();
    if (!selectMode) {
        if (target) target->shortPressedTopicsDiscItem(me);
        return;
    }
    selected = !selected;
    auto check = selectIcon, box = unselectIcon;
    bool on = selected;
    views::View::animate(0.25, [check, box, on] {
        if (check) check->setAlpha(on ? 1 : 0);
        if (box) box->setAlpha(on ? 0 : 1);
    });
    if (target) target->selectStateChanged(me);
}

void TopicsDiscItem::buttonLongPressed(int gestureState) {
    if (gestureState != static_cast<int>(views::GestureState::Began) || selectMode) return;
    if (auto target = delegate.lock()) target->longPressedTopicsDiscItem(self());
}

}  // namespace murvel
