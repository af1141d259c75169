// The discs' layers and pictures: a photo's layer or an icon's, the picture drawn for a disc, a photo that
// arrives later fading in, and the pictures let go while the timeline is not shown and drawn again.
#include "ViewControllers/timeline/TimelineView.h"

#include <algorithm>

#include "ViewControllers/timeline/TimelineViewSupport.h"
#include "gfx/Image.h"
#include "views/BasicAnimation.h"

namespace murvel {

void TimelineView::setupDataLayers(const TimelineDiscItemPtr& item) {
    if (!item->photoImage && item->imageURL)
        if (auto delegate = dataDelegate.lock())
            item->photoImage = delegate->requestPhotoForItem(*this, item);
    if (item->photoImage) {
        setupPhotoDataLayer(item);
        if (item->finalIconLayer) {
            item->finalIconLayer->removeFromSuperlayer();
            item->finalIconLayer.reset();
        }
    } else {
        setupIconDataLayer(item);
        if (item->finalPhotoLayer) {
            item->finalPhotoLayer->removeFromSuperlayer();
            item->finalPhotoLayer.reset();
        }
    }
}

// A disc's layer gets its picture when it first shows (positionDataInView): an answer covers half a screen
// beyond either edge, and drawing all of its discs at once held up the frame it came in by a tenth of a
// second and more.
void TimelineView::setupPhotoDataLayer(const TimelineDiscItemPtr& item) {
    item->finalPhotoLayer = TimelineDiscItem::finalizeLayer(nullptr);
    item->finalPhotoLayer->setOpacity(0);
    dataLayer_->addSublayer(item->finalPhotoLayer);
}

void TimelineView::setupIconDataLayer(const TimelineDiscItemPtr& item) {
    item->finalIconLayer = TimelineDiscItem::finalizeLayer(nullptr);
    item->finalIconLayer->setOpacity(0);
    dataLayer_->addSublayer(item->finalIconLayer);
}

std::shared_ptr<gfx::Image> TimelineView::pictureFor(const TimelineDiscItem& disc,
                                                     const views::Layer& layer) {
    const double side = 2 * disc.wantedRadius();
    // A photo disc shows its category's icon until its photo is at hand.
    if (&layer == disc.finalPhotoLayer.get() && disc.photoImage)
        return disc.finalizeDiscImageWithSize({side, side});
    return disc.finalizeIconWithSize({side, side});
}

void TimelineView::updatePhotoForItem(const TimelineDiscItemPtr& item, std::shared_ptr<gfx::Image> photo) {
    if (!item || !photo || !dataLayer_) return;
    WithoutActions quiet;
    item->photoImage = std::move(photo);
    if (item->finalPhotoLayer) item->finalPhotoLayer->removeFromSuperlayer();
    double side = 2 * item->wantedRadius();
    item->finalPhotoLayer = TimelineDiscItem::finalizeLayer(item->finalizeDiscImageWithSize({side, side}));
    if (item->finalIconLayer)
        dataLayer_->insertSublayerAbove(item->finalPhotoLayer, item->finalIconLayer.get());
    else
        dataLayer_->addSublayer(item->finalPhotoLayer);
    auto fade = views::BasicAnimation::withKeyPath("opacity");
    const double opacity = DiscOpacity[std::clamp(item->level(), 0, 3)][dataLevelForZoomFactor(scale_)];
    fade->fromValue = 0.0;
    fade->toValue = opacity;
    fade->duration = 0.5;
    item->finalPhotoLayer->setOpacity(opacity);
    item->finalPhotoLayer->addAnimation(fade, "opacity");
    isAnimating_ = true;
    wake();
}

void TimelineView::releasePictures() {
    for (const auto& disc : discs_) {
        disc->photoImage.reset();
        if (disc->finalIconLayer) disc->finalIconLayer->setContents(nullptr);
        if (disc->finalPhotoLayer) disc->finalPhotoLayer->setContents(nullptr);
    }
    picturesReleased_ = true;
}

void TimelineView::restorePictures() {
    if (!picturesReleased_) return;
    picturesReleased_ = false;
    redrawPictures();
}

void TimelineView::redrawPictures() {
    WithoutActions quiet;
    auto delegate = dataDelegate.lock();
    for (const auto& disc : discs_) {
        if (disc->finalIconLayer && !disc->finalIconLayer->contents())
            disc->finalIconLayer->setContents(pictureFor(*disc, *disc->finalIconLayer));
        if (!disc->finalPhotoLayer || disc->finalPhotoLayer->contents()) continue;
        if (!disc->photoImage && delegate) {
            disc->imageLoadRequestTime = 0;  // fetched again if the cache let it go
            disc->photoImage = delegate->requestPhotoForItem(*this, disc);
        }
        disc->finalPhotoLayer->setContents(pictureFor(*disc, *disc->finalPhotoLayer));
    }
}

}  // namespace murvel
