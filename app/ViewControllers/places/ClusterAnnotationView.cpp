/*
 * Draws the discs of map clusters and keeps the drawn pictures for later discs that look the same.
 * Setting an annotation rebuilds the view's disc and button; a picture found in the shared cache
 * is used at once, otherwise the view joins a shared queue that a display link works off, a few
 * pictures per frame. Both paths end in `preRenderImage`, which chooses between the icon disc and
 * the photo disc and stores the result. When a cluster gains a photo later, the new disc is drawn
 * immediately and faded in over the old one.
 */
#include "ViewControllers/places/ClusterAnnotationView.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <string>

#include "ViewControllers/timeline/TimelineDiscItem.h"
#include "base/LruCache.h"
#include "base/SharedSelf.h"
#include "gfx/Context.h"
#include "gfx/Image.h"
#include "ui/CoreTextStyle.h"
#include "ui/ImageAspectFill.h"
#include "ui/Theme.h"
#include "views/AnimationEngine.h"
#include "views/DisplayLink.h"
#include "views/ImageView.h"
#include "views/Screen.h"

namespace murvel {

namespace {

CoreTextStyle& clusterLabelStyle() {
    static CoreTextStyle style(Theme::fontName(Theme::Regular), 12, gfx::TextAlignment::center);
    return style;
}

// The icon type is used as an index without a check, so it has to stay within 0 to 5, and each
// name listed must have category data, since the result is dereferenced.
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

// The view is made without an annotation and given it afterwards, because `setupSubviews` can
// queue a view for its picture only when a shared pointer already owns it.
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

// Half the side of the view's bounds, not the size of the drawn disc. A single item standing alone
// gets 15, and anything else 22.
double ClusterAnnotationView::radiusForCluster(const PlacesCluster& cluster) {
    if (cluster.count > 1) return 22;
    return cluster.multipleClusters ? 22 : 15;
}

// Grows with the logarithm of the count, by 3 points per doubling: 1 gives 40, 8 gives 49 and 1024
// gives 70. Counts below 1 are taken as 1, which keeps the logarithm from going below zero.
double ClusterAnnotationView::discDiameterForCount(std::int64_t count) {
    return 2 * (20 + 1.5 * std::log2(static_cast<double>(std::max<std::int64_t>(1, count))));
}

// Spreads stacked clusters on a circle of radius 6, one step of 72 degrees per category, so that
// they do not hide each other. "document" has index 1 and moves by about (1.9, 5.7). The cluster
// on top, or one that shares its point with no other, stays centred.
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

// For a 44-point disc at the origin and the value 42, k is 1, so the box ends 0.8 above the lower
// edge. With a single digit k is 0 and the box reaches 1 point below it.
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
    clusterLabelStyle().drawTextOverPicture(text, gfx::Color::white().withAlpha(0.65),
                                            labelRect(rect, labelValue), context);
}

// The 3-point line is centred 1 point inside the edge, so it reaches half a point outside `rect`.
// In a photo disc the clip still in force cuts that part off.
void ClusterAnnotationView::drawDiscOutline(gfx::Context& context, const gfx::Rect& rect, double alpha) {
    context.save();
    context.setLineWidth(3);
    context.setStrokeColor(gfx::Color::white().withAlpha(0.4 * alpha));
    context.strokeEllipse(rect.insetBy(1, 1));
    context.restore();
}

std::shared_ptr<gfx::Image> ClusterAnnotationView::finalizeIcon(std::int64_t count, gfx::Size size,
                                                                const std::string& category) {
    // Whole points only: a count of 3 asks for about 44.75 and gets 44. `setupSubviews` rounds its
    // placeholder the same way, and the two have to agree.
    size = {std::floor(size.width), std::floor(size.height)};
    double scale = views::Screen::main().scale();
    gfx::BitmapContext context(size, scale);
    if (!context.isValid()) return nullptr;
    const auto& icons = clusterIcons(category);
    // When the named icon can't be loaded the disc stays empty, but a count of 2 or more is still
    // written on it.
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
    // Copy mode puts the photo's pixels down as they are, within the round clip. Normal blending
    // has to come back before the ring, whose translucent white is meant to mix with the photo.
    context.setBlendMode(gfx::BlendMode::copy);
    drawImageAspectFillInContext(context, photo, 0, 0, size.width, size.height, -0.7);
    context.setBlendMode(gfx::BlendMode::normal);
    drawDiscOutline(context, whole, 1);
    if (category == "music") {
        // The glyph's rectangle (8, 14, d - 24, d - 24) is measured from the bottom.
        double side = size.width - 24;
        // The top edge comes out at 10 whatever the size: a 44-point disc has a side of 20, and 44
        // - 14 - 20 = 10.
        if (auto icon = gfx::Image::imageNamed("music_icon_inbubbles", {side, side}, scale))
            context.drawImage(*icon, {8, size.height - 14 - side, side, side});
    }
    // Drops the round clip before the label, which is therefore not cut at the circle's edge.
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

    std::shared_ptr<gfx::Image> find(const std::string& drawn, std::int64_t count, double scale,
                                     const std::shared_ptr<gfx::Image>& photo) {
        std::string key = keyOf(drawn, count, scale, photo);
        if (auto* found = entries_.find(key)) {
            // A photo's disc counts only while that very photo lives (an address can be taken again).
            if (!photo || found->photo.lock() == photo) return found->picture;
            entries_.erase(key);
        }
        return nullptr;
    }

    // Returns the kept picture or calls `make` and keeps what it gives. A failed drawing is not
    // stored, so the next request tries again.
    template <typename Make>
    std::shared_ptr<gfx::Image> picture(const std::string& drawn, std::int64_t count, double scale,
                                        const std::shared_ptr<gfx::Image>& photo, Make make) {
        if (auto found = find(drawn, count, scale, photo)) return found;
        auto made = make();
        if (made) entries_.put(keyOf(drawn, count, scale, photo), Entry{made, photo}, 1);
        return made;
    }

private:
    // An icon of type 0 with a count of 12 at scale 2 has the key "0/12/2.000000/0", the last part
    // being the null photo address. The count belongs in the key because it sets the diameter and
    // is written on the disc.
    static std::string keyOf(const std::string& drawn, std::int64_t count, double scale,
                             const std::shared_ptr<gfx::Image>& photo) {
        return drawn + "/" + std::to_string(count) + "/" + std::to_string(scale) + "/" +
               std::to_string(reinterpret_cast<std::uintptr_t>(photo.get()));
    }
    struct Entry {
        std::shared_ptr<gfx::Image> picture;
        // Weak, so that the cache keeps the drawn disc but does not keep the source photo alive.
        std::weak_ptr<gfx::Image> photo;
    };
    base::LruCache<std::string, Entry> entries_{kLimit};  // each entry costs one
};

DiscPictureCache& discPictures() {
    static DiscPictureCache cache;
    return cache;
}

// What a cluster's disc is drawn from: the photo disc draws the music glyph for "music" only, so other
// categories share their picture; without a photo, the icons of the category's type.
std::string drawnFrom(const PlacesCluster& cluster) {
    // Neither word can be mistaken for the number used for icon discs.
    if (cluster.image) return cluster.category == "music" ? "music" : "photo";
    return std::to_string(PlacesCluster::iconTypeForCategory(cluster.category));
}

}  // namespace

// The discs waiting for their picture, drawn a few each frame in the order they came.
class OwedDiscPictures {
public:
    static OwedDiscPictures& shared() {
        static OwedDiscPictures owed;
        return owed;
    }

    // The display link is made with the first owed disc and afterwards only paused and resumed.
    // Its callback holds a plain `this`, which works because the one instance is a static that
    // lives until the program ends.
    void add(const std::shared_ptr<ClusterAnnotationView>& view) {
        views_.push_back(view);
        if (!link_) {
            link_ = views::DisplayLink::create([this](views::DisplayLink&) { drawSome(); });
            link_->start();
        }
        link_->setPaused(false);
        // Looked after by the engine even when it started afresh meanwhile (tests do).
        views::AnimationEngine::shared().watch(link_);
    }

    std::size_t count() const {
        std::size_t owed = 0;
        // Entries whose view is gone, or no longer waits, stay in the queue until a frame reaches
        // them, so they are passed over here.
        for (const auto& weak : views_)
            if (auto view = weak.lock(); view && view->awaitsPicture_) ++owed;
        return owed;
    }

private:
    // The budget is charged for pictures that must really be drawn. Twenty different discs take
    // four frames (6, 6, 6 and 2), while twenty with the same key are done in one, since the first
    // fills the cache for the rest.
    void drawSome() {
        int left = ClusterAnnotationView::PicturesPerFrame;
        while (left > 0 && !views_.empty()) {
            auto view = views_.front().lock();
            views_.pop_front();
            // A view set up twice while waiting is queued twice. Its first entry draws the picture
            // and clears the flag, so the second is dropped here.
            if (!view || !view->awaitsPicture_) continue;
            // One drawn earlier in this frame for a disc of the same kind and count costs nothing.
            auto cluster = view->cluster();
            if (!cluster || !ClusterAnnotationView::drawnImage(*cluster)) --left;
            view->drawOwedPicture();
        }
        // Stops the frame callbacks while nothing is owed; `add` resumes them.
        if (views_.empty()) link_->setPaused(true);
    }

    std::deque<std::weak_ptr<ClusterAnnotationView>> views_;
    std::shared_ptr<views::DisplayLink> link_;
};

std::size_t ClusterAnnotationView::picturesOwed() {
    return OwedDiscPictures::shared().count();
}

// Draws on the spot when the cache has nothing, so the caller pays for it in its own frame.
std::shared_ptr<gfx::Image> ClusterAnnotationView::preRenderImage(const PlacesCluster& cluster) {
    double d = discDiameterForCount(cluster.count);
    double scale = views::Screen::main().scale();
    return discPictures().picture(drawnFrom(cluster), cluster.count, scale, cluster.image, [&] {
        return cluster.image ? finalizeDiscImage(cluster.count, *cluster.image, {d, d}, cluster.category)
                             : finalizeIcon(cluster.count, {d, d}, cluster.category);
    });
}

// Has to build its key from the same values as `preRenderImage`, or pictures already drawn would
// not be found.
std::shared_ptr<gfx::Image> ClusterAnnotationView::drawnImage(const PlacesCluster& cluster) {
    return discPictures().find(drawnFrom(cluster), cluster.count, views::Screen::main().scale(),
                               cluster.image);
}

std::shared_ptr<views::ImageView> ClusterAnnotationView::makeDiscImageView(
    const std::shared_ptr<gfx::Image>& image, gfx::Size size) {
    auto imageView = std::make_shared<views::ImageView>(image);
    imageView->setTag(DiscImageTag);
    // Leaves touches to the button that lies over the disc.
    imageView->setUserInteractionEnabled(false);
    imageView->setFrame({0, 0, size.width, size.height});
    return imageView;
}

void ClusterAnnotationView::setupSubviews() {
    auto cluster = this->cluster();
    if (!cluster) return;
    double r = radiusForCluster(*cluster);
    // A reused view may still carry the scale of its last pop-in, so that is cleared before the
    // new geometry is set.
    setTransform(gfx::AffineTransform());
    setBounds({0, 0, 2 * r, 2 * r});
    setCenterOffset(offsetForCluster(*cluster));
    // Larger clusters lie above smaller ones.
    setZPosition(static_cast<double>(cluster->count));
    // The tags find the disc and the button of the previous set-up, so that a reused view does not
    // collect them.
    if (auto old = viewWithTag(DiscImageTag)) old->removeFromSuperview();
    if (auto old = viewWithTag(ButtonTag)) old->removeFromSuperview();
    // The disc takes its place and its touches at once; a picture not drawn before comes in a coming frame,
    // at the size it is drawn at.
    auto self = base::weakSelf(this).lock();
    auto image = self ? drawnImage(*cluster) : preRenderImage(*cluster);
    double d = std::floor(discDiameterForCount(cluster->count));
    auto imageView = makeDiscImageView(image, image ? image->size() : gfx::Size{d, d});
    discFrame_ = imageView->frame();
    addSubview(imageView);
    awaitsPicture_ = self && !image;
    if (awaitsPicture_) OwedDiscPictures::shared().add(self);
    auto button = views::Button::createAs<ClusterButton>();
    button->setTag(ButtonTag);
    // Over the whole disc, which may reach past the bounds.
    button->setFrame(bounds().unionWith(discFrame_));
    button->setBackgroundColor(gfx::Color::clear());
    button->cluster = cluster;
    // The tap goes to whichever responder answers the action, and does nothing when there is none.
    // The button is the sender and carries the cluster.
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

// Reads the cluster as it is now, so a view given another annotation while it waited gets the
// right picture.
void ClusterAnnotationView::drawOwedPicture() {
    awaitsPicture_ = false;
    auto cluster = this->cluster();
    auto imageView = std::dynamic_pointer_cast<views::ImageView>(viewWithTag(DiscImageTag));
    if (cluster && imageView) imageView->setImage(preRenderImage(*cluster));
}

// Scales the point so that the disc's edge lies at distance 1. In a 40-point disc, (20, 1) gives
// 0.9 and hits, while (2, 2) gives 1.62 and falls through. The bounds stand in until a disc has
// been placed.
bool ClusterAnnotationView::pointInside(gfx::Point point, const views::Event*) const {
    gfx::Rect disc = discFrame_.isEmpty() ? bounds() : discFrame_;
    double rx = disc.width() / 2, ry = disc.height() / 2;
    if (rx <= 0 || ry <= 0) return false;
    double dx = (point.x - disc.midX()) / rx, dy = (point.y - disc.midY()) / ry;
    return dx * dx + dy * dy <= 1;
}

// The cluster must already hold its photo, because the disc is drawn from it here without going
// through the queue.
void ClusterAnnotationView::updateSubviewsWithImage() {
    auto cluster = this->cluster();
    if (!cluster) return;
    auto old = viewWithTag(DiscImageTag);
    // The photo disc replaces the picture the old view still owed.
    awaitsPicture_ = false;
    auto image = preRenderImage(*cluster);
    double r = radiusForCluster(*cluster);
    auto imageView = makeDiscImageView(image, image ? image->size() : gfx::Size{2 * r, 2 * r});
    imageView->setAlpha(0);
    // Directly above the old disc, or at the bottom when there is none, so that the button stays
    // on top and keeps its touches.
    if (old)
        insertSubviewAbove(imageView, old.get());
    else
        insertSubview(imageView, 0);
    // The old disc stays under the new one until the fade ends. If it has been destroyed by then,
    // nothing is left to remove.
    std::weak_ptr<views::View> weakOld = old;
    views::View::animate(
        1.0, 0, views::AnimationOptions{}, [imageView] { imageView->setAlpha(1); },
        [weakOld](bool) {
            if (auto view = weakOld.lock()) view->removeFromSuperview();
        });
}

}  // namespace murvel
