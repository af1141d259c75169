// The topic's data: decoding and the type table, the simulation state and the action-wheel item.
#include "ViewControllers/topics/TopicsDiscItem.h"

#include <map>

#include "ViewControllers/topics/TopicCovers.h"
#include "ViewControllers/topics/TopicDiscPictures.h"
#include "base/Log.h"
#include "base/SharedSelf.h"
#include "gfx/Image.h"
#include "gfx/ImageCache.h"
#include "model/HTMLColor.h"
#include "ui/Theme.h"
#include "views/Button.h"
#include "views/LongPressGestureRecognizer.h"

namespace murvel {

// Turns one backend record into a topic and answers the action wheel's questions about it.
// decodeData checks the two filters, fills the fields and ends by requesting the source icons, for
// which the item must already be held by a shared_ptr. When a newer item takes the place of an
// older one, copyInternalDataFrom carries over the views, the drawn pictures and the layout state
// and points the button at the new item, while names, filters and covers stay as decoded. Icon and
// colour come from the type table; a cover comes from the item, then the shared cache, then a
// fetch.
TopicsDiscItem::TopicsDiscItem(double zoom) : shownScale_(zoom) {
    setAppearance(zoom);
}

TopicsDiscItem::~TopicsDiscItem() = default;

// The scale is handed to TopicDiscPictures and not kept in an item, so one call applies across
// topics.
void TopicsDiscItem::setImageScale(std::optional<double> scale) {
    TopicDiscPictures::setScale(scale);
}

void TopicsDiscItem::setContentLoader(ContentLoader loader) {
    TopicCovers::setContentLoader(std::move(loader));
}

// Empties the shared cache only: a decoded picture that an item holds in `images` stays there, and
// requestImageWithCompletion still hands it out without a fetch.
void TopicsDiscItem::clearImageCache() {
    TopicCovers::cache().clear();
}

std::string TopicsDiscItem::valueClassName(const base::Value& value) {
    if (value.isNull()) return "NSNull";
    if (value.isNumber()) return "NSNumber";
    if (value.isString()) return "NSString";
    if (value.isArray()) return "NSArray";
    if (value.isDictionary()) return "NSDictionary";
    // Reached by a value that none of the tests above claims.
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
    // The table is built on the first call, so its colour strings are the ones the theme gave at
    // that moment. Types such as "user" and "artist" have a colour but an empty icon name, which
    // titleIcon turns into no image.
    auto it = table.find(type);
    if (it != table.end()) return it->second;
    base::Log::warning("UNKNOWN TOPIC TYPE '%s'!", type.c_str());
    return table.at("unknown");
}

// ---- decoding ----

bool TopicsDiscItem::decodeData(const base::Dictionary& d) {
    // Both filters are checked before a field is touched, so a rejected record returns false and
    // leaves the item as it was.
    const base::Value& filter = d["queryFilter"];
    if (!filter.isDictionary()) {
        base::Log::warning("Topics received bad data item, class = %s, expected dictionary.",
                           valueClassName(filter).c_str());
        return false;
    }
    // find tells a missing key from an explicit null. Null is accepted and means the topic has no
    // map area; a missing key rejects the record.
    const base::Value* area = d.find("areaFilter");
    if (!area || !(area->isDictionary() || area->isNull())) {
        base::Log::warning("Topics received bad data item, class = %s, expected dictionary or NULL.",
                           area ? valueClassName(*area).c_str() : "nil");
        return false;
    }
    images = decodeTopicsItemPhotos(d["images"]);
    // The count may come as a number or as text. A number loses its fraction (12.9 gives 12), text
    // is read as far as its leading digits go ("12 a" gives 12), and a value of another kind gives
    // 0.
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
    // Without an area filter loadLocation returns at once, so the topic goes on showing
    // displayName.
    areaFilter = area->isDictionary() ? DentFilter::withDictionary(*area->getDictionary()) : nullptr;
    renderViewRequested = true;
    topicCategoryNames.clear();
    if (auto names = d.getArray("categoryNames"))
        for (const auto& name : *names)
            if (name.isString()) topicCategoryNames.emplace_back(std::string_view(name.string()));
    // Explored is set first, so a missing state and an unknown word both end there, and only the
    // unknown word is logged. An explored topic is passed over by findAndUpdateNewTopics and
    // markTopicsAsExplored.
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
    // Cleared before the request, so that receiveData compares the answer with an empty list and
    // loads the icons even if they are the ones the item had before.
    providerImages.clear();
    fetchProviderImagesForFilter(queryFilter);
    return true;
}

// Keeps the order of the answer, which matters because the first entry is the cover. A value that
// is not an array gives an empty list and elements that are not dictionaries are dropped, but a
// dictionary with neither url nor digest still yields an entry.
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
    // The new cover is known by its digest alone, so its picture has to be found or fetched anew.
    // The list ends with exactly one entry even when `image` is empty.
    images = {TopicsDiscItemImage{nullptr, std::nullopt, image, nullptr}};
    renderViewRequested = true;
}

// ---- simulation state ----

void TopicsDiscItem::clearPhysicsProperties() {
    // Position and anchor both start at the view's centre, so the disc begins at rest where it is.
    // Call this once the view is placed: without a view the centre is (0, 0) and the radius falls
    // back to half of bubbleRadius, 67.5 for the default 135.
    gfx::Point centre = topicBubbleView ? topicBubbleView->center() : gfx::Point{};
    x = anchorX = centre.x;
    y = anchorY = centre.y;
    velocityX = velocityY = 0;
    currentMagnification = goalMagnification = 1;
    radius = topicBubbleView ? topicBubbleView->bounds().width() / 2 : bubbleRadius / 2;
    // Depends on the state, so the state has to be set before this runs.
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
    // The release flag and the two scales describe the pictures in the discs copied above, so they
    // have to travel with them; otherwise the item would misjudge whether and how sharply its
    // discs are drawn.
    discsReleased_ = older->discsReleased_;
    shownScale_ = older->shownScale_;
    pictureScale_ = older->pictureScale_;
    button = older->button;
    // The button now reports to this item.
    buttonOwner_ = older->buttonOwner_;
    // The older and the newer item share this one box. Assigning through the pointer, not
    // replacing the pointer, redirects whatever already holds the box to the new item.
    if (!buttonOwner_) buttonOwner_ = std::make_shared<std::weak_ptr<TopicsDiscItem>>();
    *buttonOwner_ = base::strongSelf(this);
    if (button) {
        // The loop walks a copy of the list, so removing a recognizer cannot disturb the
        // iteration. The old ones go first, or a long press would reach them as well as the new
        // one.
        for (const auto& recognizer : std::vector(button->gestureRecognizers()))
            button->removeGestureRecognizer(recognizer.get());
        // Held weakly because the item owns the button, which holds the recognizer: a strong
        // reference would close a cycle and keep the item alive.
        auto weak = base::weakSelf(this);
        button->addGestureRecognizer(
            std::make_shared<views::LongPressGestureRecognizer>([weak](views::GestureRecognizer& g) {
                if (auto item = weak.lock()) item->buttonLongPressed(static_cast<int>(g.state()));
            }));
    }
    // Replaces the state decoded from the answer with the one the older item had reached.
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

// The short name is the record count as digits, such as "12", not a shortened title.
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
    // A colour string that cannot be parsed gives black.
    return HTMLColor::colorWithHTMLColor(topicDataFromTypeString(topicType).color)
        .value_or(gfx::Color::black());
}

void TopicsDiscItem::requestImageWithCompletion(ImageCompletion completion, ImageFailure failure) {
    // The callbacks receive the item itself, and the pending fetch holds this reference, so the
    // topic lives at least until its cover has been delivered or given up.
    auto me = shared_from_this();
    if (!images.empty()) {
        const auto& front = images.front();
        auto cover = front.image;
        if (!cover && front.imageDigest) cover = TopicCovers::cache().find(*front.imageDigest);
        // A cover let go of once drawn into the disc, and since gone from the shared cache, is loaded again.
        if (!cover && (front.imageDigest || front.imageURL)) {
            fetchCover(front, [me, completion](const std::shared_ptr<gfx::Image>& picture) {
                if (completion) completion(picture, me);
            });
            return;
        }
        // Runs before the method returns when the cover is at hand, so callers must cope with an
        // immediate callback as well as a later one. An entry with neither digest nor URL comes
        // here too, with a null picture.
        if (completion) completion(cover, me);
    } else if (failure) {
        // Called only for a topic without cover entries. A fetch that fails is reported through
        // `completion` with a null picture.
        failure(me);
    }
}

std::optional<std::vector<std::string>> TopicsDiscItem::categories() const {
    return queryFilter ? queryFilter->includedCategories() : std::nullopt;
}

}  // namespace murvel
