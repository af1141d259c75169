/*
 * Builds the discs and draws their pictures. A category name is looked up in one fixed table that
 * supplies icons, colour and item type; the count decides the radius, the choice between single
 * and multiple icon, and whether a label is drawn. Pictures are rendered into a bitmap and can
 * then be wrapped in a layer. The action-wheel answers come mostly from the disc's filter and cope
 * with its absence.
 */
#include "ViewControllers/timeline/TimelineDiscItem.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>

#include "base/Log.h"
#include "gfx/Context.h"
#include "gfx/Image.h"
#include "model/WheelActionItemBase.h"
#include "ui/CoreTextStyle.h"
#include "ui/ImageAspectFill.h"
#include "ui/Theme.h"
#include "views/Layer.h"
#include "views/Screen.h"

namespace murvel {

namespace {

// Shared by all discs; while empty, the main screen's scale applies.
std::optional<double> gDiscImageScale;

// Built on first use and not changed afterwards, so pointers to its rows stay valid. Colours are
// looked up from the theme once, at that moment, and kept. The "unknown" row must stay, because
// the factory falls back to it.
const std::map<std::string, TimelineDiscItem::CategoryData>& discTable() {
    static const std::map<std::string, TimelineDiscItem::CategoryData> table = [] {
        auto row = [](const char* small, const char* large, const char* title, ColorRole color, int type) {
            return TimelineDiscItem::CategoryData{small, large, title, Theme::color(color), type};
        };
        return std::map<std::string, TimelineDiscItem::CategoryData>{
            {"document", row("timeline_document_small", "timeline_document_large", "topic_docs_icon",
                             ColorRole::discDocument, 0)},
            {"media", row("timeline_media_small", "timeline_media_large", "topic_photos_icon",
                          ColorRole::discMedia, 1)},
            {"contact", row("timeline_people_small", "timeline_people_large", "topic_contact_icon",
                            ColorRole::discContact, 2)},
            {"message", row("timeline_message_small", "timeline_message_large", "topic_commu_icon",
                            ColorRole::discMessage, 3)},
            {"event", row("timeline_event_small", "timeline_event_large", "topic_event_icon",
                          ColorRole::discEvent, 4)},
            {"music", row("timeline_music_small", "timeline_music_large", "topics_music_icon",
                          ColorRole::categoryMusic, 5)},
            {"unknown", row("timeline_document_small", "timeline_document_large", "topic_docs_icon",
                            ColorRole::discUnknown, 0)},
        };
    }();
    return table;
}

double discScale() {
    return gDiscImageScale.value_or(views::Screen::main().scale());
}

// Negative sides become 0 before rounding down, so 40.8 by -3 gives 40 by 0.
gfx::Size wholePoints(gfx::Size size) {
    return {std::floor(std::max(0.0, size.width)), std::floor(std::max(0.0, size.height))};
}

CoreTextStyle& labelStyle() {
    static CoreTextStyle style(Theme::fontName(Theme::Regular), 12, gfx::TextAlignment::center);
    return style;
}

}  // namespace

const TimelineDiscItem::CategoryData* TimelineDiscItem::categoryData(const std::string& category) {
    const auto& table = discTable();
    auto it = table.find(category);
    return it == table.end() ? nullptr : &it->second;
}

// The category must be in the table, since the row is dereferenced without a check;
// newDiscItemWithCategory ensures this. The lookup reads category_ because the parameter has
// already been moved from.
TimelineDiscItem::TimelineDiscItem(std::string category, std::int32_t count, double position, int level,
                                   std::int64_t periodStart)
    : category_(std::move(category)), itemCount_(count), level_(level), periodStart_(periodStart) {
    position_ = position;
    itemType_ = categoryData(category_)->itemType;
}

std::shared_ptr<TimelineDiscItem> TimelineDiscItem::newDiscItemWithCategory(const std::string& category,
                                                                            std::int64_t count,
                                                                            double position, int level,
                                                                            std::int64_t periodStart) {
    std::string known = category;
    if (!categoryData(category)) {
        base::Log::warning("WARNING: Unknown category '%s'.", category.c_str());
        known = "unknown";
    }
    // Clamped while still 64 bits wide, so a count of 3,000,000,000 becomes 2,147,483,647 instead
    // of wrapping in the narrowing cast.
    auto clamped = static_cast<std::int32_t>(
        std::clamp<std::int64_t>(count, 1, std::numeric_limits<std::int32_t>::max()));
    return std::make_shared<TimelineDiscItem>(known, clamped, position, level, periodStart);
}

std::shared_ptr<gfx::Image> TimelineDiscItem::titleIconForCategory(const std::string& category) {
    const auto* data = categoryData(category);
    return data ? gfx::Image::imageNamed(data->titleIcon) : nullptr;
}

// Grows with the logarithm of the count, so huge clusters stay drawable: 1 gives 20, 10 gives 25
// and 1000 gives 35. Raising the count to at least 1 keeps the logarithm defined and the radius at
// 20 or more.
double TimelineDiscItem::wantedRadiusForCount(std::int64_t count) {
    return 20 + 5 * std::log10(static_cast<double>(std::max<std::int64_t>(count, 1)));
}

double TimelineDiscItem::wantedRadius() const {
    return wantedRadiusForCount(itemCount_);
}

void TimelineDiscItem::setImageScale(std::optional<double> scale) {
    gDiscImageScale = scale;
}

// For a count of 1234, k is 3, so the label's lower edge sits 7.5 points above the disc's bottom.
// The box height comes from the label style, not from the disc.
gfx::Rect TimelineDiscItem::labelRect(gfx::Size size, std::int64_t count) {
    double k = std::floor(std::log10(static_cast<double>(std::max<std::int64_t>(count, 1))));
    double height = labelStyle().boxHeight();
    double bottom = size.height - 2.5 * k;
    return {0, bottom - height, size.width, height};
}

gfx::Rect TimelineDiscItem::musicIconRect(gfx::Size size, std::int64_t count) {
    // Insets left, top, right, bottom.
    if (count < 2) return {3, 5, size.width - 3 - 11, size.height - 5 - 9};
    // Multiple items get a smaller glyph, leaving more room at the bottom where the count is
    // drawn: in a 40 by 40 disc it is 20 by 20, against 26 by 26 for a single item.
    return {6, 7, size.width - 6 - 14, size.height - 7 - 13};
}

void TimelineDiscItem::drawDiscLabel(gfx::Context& context, const gfx::Rect& rect, std::int64_t labelValue) {
    // 32 bytes hold any 64-bit value with its sign and terminator.
    char text[32];
    std::snprintf(text, sizeof text, "%ld", static_cast<long>(labelValue));
    labelStyle().drawTextOverPicture(text, gfx::Color::white().withAlpha(0.65),
                                     labelRect(rect.size, labelValue), context);
}

// Returns null when no bitmap can be made for the size. If the named icon isn't found, the picture
// is still returned, with only the label or nothing on it.
std::shared_ptr<gfx::Image> TimelineDiscItem::finalizeIconWithSize(gfx::Size size) const {
    size = wholePoints(size);
    gfx::BitmapContext context(size, discScale());
    if (!context.isValid()) return nullptr;
    const auto* data = categoryData(category_);
    const std::string& name = itemCount_ < 2 ? data->singleItemIcon : data->multiItemIcon;
    if (auto icon = gfx::Image::imageNamed(name, size, discScale())) context.drawImage(*icon, {{0, 0}, size});
    if (itemCount_ > 1) drawDiscLabel(context, {{0, 0}, size}, itemCount_);
    return context.makeImage();
}

std::shared_ptr<gfx::Image> TimelineDiscItem::finalizeDiscImageWithSize(gfx::Size size) const {
    size = wholePoints(size);
    gfx::BitmapContext context(size, discScale());
    if (!context.isValid()) return nullptr;
    gfx::Rect whole{{0, 0}, size};
    // The saved state brackets the circular clip and the blend mode, so that the photo is cut to
    // the disc but the label, drawn after the restore, is not.
    context.save();
    context.addEllipse(whole);
    context.clip();
    context.setBlendMode(gfx::BlendMode::copy);
    if (photoImage) drawImageAspectFillInContext(context, *photoImage, 0, 0, size.width, size.height, -0.7);
    // Back to normal blending before the music veil; in copy mode its 10 percent black would
    // replace the photo instead of darkening it.
    context.setBlendMode(gfx::BlendMode::normal);
    if (category_ == "music") {
        context.setFillColor(gfx::Color::black().withAlpha(0.1));
        context.fillEllipse(whole);
        gfx::Rect iconRect = musicIconRect(size, itemCount_);
        if (auto icon = gfx::Image::imageNamed("music_icon_inbubbles", iconRect.size, discScale()))
            context.drawImage(*icon, iconRect);
    }
    context.restore();
    if (itemCount_ > 1) drawDiscLabel(context, whole, itemCount_);
    return context.makeImage();
}

std::shared_ptr<views::Layer> TimelineDiscItem::finalizeLayer(const std::shared_ptr<gfx::Image>& image) {
    auto layer = views::Layer::create();
    layer->setContents(image);
    // Without an image the layer is still returned, with its bounds left as created.
    if (image) layer->setBounds({{0, 0}, image->size()});
    return layer;
}

std::optional<std::string> TimelineDiscItem::abbreviatedName() const {
    // A single item gives an empty string rather than no value.
    if (itemCount_ < 2) return std::string();
    return std::to_string(itemCount_);
}

std::string TimelineDiscItem::actionTitle() const {
    if (!dentFilter_) return "";
    auto period = dentFilter_->periodFilter();
    return period ? period->periodDescription() : "";
}

gfx::Color TimelineDiscItem::defaultColor() const {
    return categoryData(category_)->color;
}

// Answers before returning, and starts no load: the completion gets the photo if there is one,
// otherwise the failure is called. Either callback may be empty. The disc must already be owned by
// a shared_ptr, or shared_from_this throws.
void TimelineDiscItem::requestImageWithCompletion(ImageCompletion completion, ImageFailure failure) {
    auto self = shared_from_this();
    if (photoImage) {
        if (completion) completion(photoImage, self);
    } else if (failure) {
        failure(self);
    }
}

DentFilterPtr TimelineDiscItem::dentFilterMergedWith(const DentFilterPtr& filter) const {
    return filterMerging(filter, dentFilter_);
}

std::optional<std::vector<std::string>> TimelineDiscItem::categories() const {
    return dentFilter_ ? dentFilter_->includedCategories() : std::nullopt;
}

// Lists the optional operations this class implements; keep it in step with the overrides.
bool TimelineDiscItem::respondsTo(Optional operation) const {
    return operation == Optional::TitleIcon || operation == Optional::ActivityItemProviderWithCompletion;
}

void TimelineDiscItem::activityItemProviderWithCompletion(ShareItemsCompletion completion) {
    WheelActionItemBase::activityItemProviderWithCompletion(std::move(completion), dentFilter_);
}

}  // namespace murvel
