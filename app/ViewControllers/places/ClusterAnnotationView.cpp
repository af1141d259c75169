#include "ViewControllers/places/ClusterAnnotationView.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

#include "ViewControllers/timeline/TimelineDiscItem.h"
#include "base/LruCache.h"
#include "gfx/Context.h"
#include "gfx/Image.h"
#include "ui/CoreTextStyle.h"
#include "ui/ImageAspectFill.h"
#include "views/ImageView.h"
#include "views/Screen.h"

namespace murvel {

namespace {

CoreTextStyle& clusterLabelStyle() {
    static CoreTextStyle style("ProximaNova-Regular", 12, gfx::TextAlignment::center);
    return style;
}

const TimelineDiscItem::CategoryData& clusterIcons(const std::string& category) {
    // An unknown name draws the document icons.
    static const char* const byType[] = {"message", "document", "media", "event", "contact", "music"};
    const auto* data = TimelineDiscItem::categoryData(byType[PlacesCluster::iconTypeForCategory(category)]);
    return *data;
}

}  // namespace

ClusterAnnotationView::ClusterAnnotationView(std::shared_ptr<views::MapAnnotation> annotation,
                                             std::string reuseIdentifier)
    : views::MapAnnotationView(std::move(annotation), std::move(reuseIdentifier)) {}

std::shared_ptr<ClusterAnnotationView> ClusterAnnotationView::create(
    std::shared_ptr<views::MapAnnotation> annotation, std::string reuseIdentifier) {
    auto view = std::make_shared<ClusterAnnotationView>(nullptr, std::move(reuseIdentifier));
    view->setAnnotation(std::move(annotation));
    return view;
}

void ClusterAnnotationView::setAnnotation(std::shared_ptr<views::MapAnnotation> annotation) {
    views::MapAnnotationView::setAnnotation(annotation);
    if (annotation) setupSubviews();
}

double ClusterAnnotationView::radiusForCluster(const PlacesCluster& cluster) {
    if (cluster.count > 1) return 22;
    return cluster.multipleClusters ? 22 : 15;
}

double ClusterAnnotationView::discDiameterForCount(std::int64_t count) {
    return 2 * (20 + 1.5 * std::log2(static_cast<double>(std::max<std::int64_t>(1, count))));
}

gfx::Point ClusterAnnotationView::offsetForCluster(const PlacesCluster& cluster) {
    if (cluster.onTop || !cluster.multipleClusters) return {0, 0};
    static const char* const order[] = {"message", "document", "media", "event", "contact"};
    // Music and unknown names take the sixth direction, between "contact" and "message".
    double index = 5.5;
    for (int i = 0; i < 5; ++i)
        if (cluster.category == order[i]) index = i;
    double angle = index * 2 * M_PI / 5;
    return {6 * std::cos(angle), 6 * std::sin(angle)};
}

gfx::Rect ClusterAnnotationView::labelRect(const gfx::Rect& rect, std::int64_t labelValue) {
    // Laid out from the bottom: y = 7 + 1.8 k - 8 above the lower edge, k the digits after the first.
    double k = std::floor(std::log10(static_cast<double>(std::max<std::int64_t>(1, labelValue))));
    double height = clusterLabelStyle().boxHeight();
    double bottomUp = rect.y() + 7 + 1.8 * k - 8;
    return {rect.x(), rect.maxY() - bottomUp - height, rect.width(), height};
}

void ClusterAnnotationView::drawDiscLabel(gfx::Context& context, const gfx::Rect& rect,
                                          std::int64_t labelValue) {
    char text[32];
    std::snprintf(text, sizeof text, "%ld", static_cast<long>(labelValue));
    clusterLabelStyle().drawTextOverPicture(text, gfx::Color::fromWhite(1, 0.65), labelRect(rect, labelValue),
                                            context);
}

void ClusterAnnotationView::drawDiscOutline(gfx::Context& context, const gfx::Rect& rect, double alpha) {
    context.save();
    context.setLineWidth(3);
    context.setStrokeColor(gfx::Color::fromWhite(1, 0.4 * alpha));
    context.strokeEllipse(rect.insetBy(1, 1));
    context.restore();
}

std::shared_ptr<gfx::Image> ClusterAnnotationView::finalizeIcon(std::int64_t count, gfx::Size size,
                                                                const std::string& category) {
    size = {std::floor(size.width), std::floor(size.height)};
    double scale = views::Screen::main().scale();
    gfx::BitmapContext context(size, scale);
    if (!context.isValid()) return nullptr;
    const auto& icons = clusterIcons(category);
    if (auto icon =
            gfx::Image::imageNamed(count < 2 ? icons.singleItemIcon : icons.multiItemIcon, size, scale))
        context.drawImage(*icon, {{0, 0}, size});
    if (count >= 2) drawDiscLabel(context, {{0, 0}, size}, count);
    return context.makeImage();
}

std::shared_ptr<gfx::Image> ClusterAnnotationView::finalizeDiscImage(std::int64_t count,
                                                                     const gfx::Image& photo, gfx::Size size,
                                                                     const std::string& category) {
    size = {std::floor(size.width), std::floor(size.height)};
    double scale = views::Screen::main().scale();
    gfx::BitmapContext context(size, scale);
    if (!context.isValid()) return nullptr;
    gfx::Rect whole{{0, 0}, size};
    context.save();
    context.addRoundedRect(whole, size.width / 2);
    context.clip();
    context.setBlendMode(gfx::BlendMode::copy);
    drawImageAspectFillInContext(context, photo, 0, 0, size.width, size.height, -0.7);
    context.setBlendMode(gfx::BlendMode::normal);
    drawDiscOutline(context, whole, 1);
    if (category == "music") {
        // The glyph's rectangle (8, 14, d - 24, d - 24) is measured from the bottom.
        double side = size.width - 24;
        if (auto icon = gfx::Image::imageNamed("music_icon_inbubbles", {side, side}, scale))
            context.drawImage(*icon, {8, size.height - 14 - side, side, side});
    }
    context.restore();
    if (count > 1) drawDiscLabel(context, whole, count);
    return context.makeImage();
}

namespace {

// Disc pictures by what they are drawn from: the icon type (or, with a photo, the category and the photo),
// the count and the screen's scale. A region change brings many clusters whose discs were drawn before.
class DiscPictureCache {
public:
    static constexpr std::size_t kLimit = 1024;

    template <typename Make>
    std::shared_ptr<gfx::Image> picture(const std::string& drawn, std::int64_t count, double scale,
                                        const std::shared_ptr<gfx::Image>& photo, Make make) {
        std::string key = drawn + "/" + std::to_string(count) + "/" + std::to_string(scale) + "/" +
                          std::to_string(reinterpret_cast<std::uintptr_t>(photo.get()));
        if (auto* found = entries_.find(key)) {
            // A photo's disc counts only while that very photo lives (an address can be taken again).
            if (!photo || found->photo.lock() == photo) return found->picture;
            entries_.erase(key);
        }
        auto made = make();
        if (made) entries_.put(key, Entry{made, photo}, 1);
        return made;
    }

private:
    struct Entry {
        std::shared_ptr<gfx::Image> picture;
        std::weak_ptr<gfx::Image> photo;
    };
    base::LruCache<std::string, Entry> entries_{kLimit};  // each entry costs one
};

DiscPictureCache& discPictures() {
    static DiscPictureCache cache;
    return cache;
}

}  // namespace

std::shared_ptr<gfx::Image> ClusterAnnotationView::preRenderImage(const PlacesCluster& cluster) {
    double d = discDiameterForCount(cluster.count);
    double scale = views::Screen::main().scale();
    if (cluster.image) {
        // The photo disc draws the music glyph for "music" only: other categories share their picture.
        std::string drawn = cluster.category == "music" ? "music" : "photo";
        return discPictures().picture(drawn, cluster.count, scale, cluster.image, [&] {
            return finalizeDiscImage(cluster.count, *cluster.image, {d, d}, cluster.category);
        });
    }
    std::string icons = std::to_string(PlacesCluster::iconTypeForCategory(cluster.category));
    return discPictures().picture(icons, cluster.count, scale, nullptr, [&] {
        return finalizeIcon(cluster.count, {d, d}, cluster.category);
    });
}

void ClusterAnnotationView::setupSubviews() {
    auto cluster = this->cluster();
    if (!cluster) return;
    double r = radiusForCluster(*cluster);
    setTransform(gfx::AffineTransform());
    setBounds({0, 0, 2 * r, 2 * r});
    setCenterOffset(offsetForCluster(*cluster));
    setZPosition(static_cast<double>(cluster->count));
    if (auto old = viewWithTag(DiscImageTag)) old->removeFromSuperview();
    if (auto old = viewWithTag(ButtonTag)) old->removeFromSuperview();
    auto image = preRenderImage(*cluster);
    auto imageView = std::make_shared<views::ImageView>(image);
    imageView->setTag(DiscImageTag);
    imageView->setUserInteractionEnabled(false);
    gfx::Size size = image ? image->size() : gfx::Size{2 * r, 2 * r};
    imageView->setFrame({0, 0, size.width, size.height});
    discFrame_ = imageView->frame();
    addSubview(imageView);
    auto button = views::Button::createAs<ClusterButton>();
    button->setTag(ButtonTag);
    // Over the whole disc, which may reach past the bounds.
    button->setFrame(bounds().unionWith(discFrame_));
    button->setBackgroundColor(gfx::Color::clear());
    button->cluster = cluster;
    button->addTarget(
        [](views::Control& sender) {
            if (auto* target = sender.targetForAction("shortPressedCluster:"))
                target->performAction("shortPressedCluster:", &sender);
        },
        views::ControlEvent::TouchUpInside);
    addSubview(button);
    // Pop in.
    setTransform(gfx::AffineTransform::makeScale(0.7, 0.7));
    views::View::animateWithSpring(0.5, 0, 0.6, 0.6, views::AnimationOptions{},
                                   [this] { setTransform(gfx::AffineTransform()); });
}

bool ClusterAnnotationView::pointInside(gfx::Point point, const views::Event*) const {
    gfx::Rect disc = discFrame_.isEmpty() ? bounds() : discFrame_;
    double rx = disc.width() / 2, ry = disc.height() / 2;
    if (rx <= 0 || ry <= 0) return false;
    double dx = (point.x - disc.midX()) / rx, dy = (point.y - disc.midY()) / ry;
    return dx * dx + dy * dy <= 1;
}

void ClusterAnnotationView::updateSubviewsWithImage() {
    auto cluster = this->cluster();
    if (!cluster) return;
    auto old = viewWithTag(DiscImageTag);
    auto image = preRenderImage(*cluster);
    auto imageView = std::make_shared<views::ImageView>(image);
    imageView->setTag(DiscImageTag);
    imageView->setUserInteractionEnabled(false);
    double r = radiusForCluster(*cluster);
    gfx::Size size = image ? image->size() : gfx::Size{2 * r, 2 * r};
    imageView->setFrame({0, 0, size.width, size.height});
    imageView->setAlpha(0);
    if (old)
        insertSubviewAbove(imageView, old.get());
    else
        insertSubview(imageView, 0);
    std::weak_ptr<views::View> weakOld = old;
    views::View::animate(
        1.0, 0, views::AnimationOptions{}, [imageView] { imageView->setAlpha(1); },
        [weakOld](bool) {
            if (auto view = weakOld.lock()) view->removeFromSuperview();
        });
}

}  // namespace murvel
