/*
 * Shows a record's picture at the size of its view, drawing on copies kept in the card.
 * Configuring looks for a copy made for the current width, then for a thumbnail to resize, and
 * last asks the record for its image while a placeholder shows. A finished request puts the
 * thumbnail into the card even when the view is gone or shows another card, and draws it only if
 * that card is still the view's own. Layout configures again, because the key and the resized copy
 * both depend on the picture's frame.
 */
#include "ViewControllers/feed/FeedContentAreaImageView.h"

#include <charconv>
#include <cmath>

#include "ViewControllers/feed/FeedAreaSupport.h"
#include "ViewControllers/feed/FeedImages.h"
#include "base/Log.h"
#include "base/SharedSelf.h"
#include "gfx/Image.h"
#include "ui/UIImageEffects.h"
#include "views/ImageView.h"

namespace murvel {

FeedContentAreaImageView::FeedContentAreaImageView(const gfx::Rect& frame) : FeedContentAreaView(frame) {
    mainImage_ = std::make_shared<views::ImageView>(std::shared_ptr<gfx::Image>());
    mainImage_->setFrame(bounds());
    mainImage_->setClipsToBounds(true);
    mainImage_->setAutoresizingMask(views::Autoresizing::FlexibleWidth | views::Autoresizing::FlexibleHeight);
    addSubview(mainImage_);
}

std::string FeedContentAreaImageView::keyForWidth(double width) {
    // Below 1e15 the cast to long long cannot overflow. A whole width such as 320.0 is printed as
    // "320", without a fraction.
    if (width == std::floor(width) && std::abs(width) < 1e15)
        return std::to_string(static_cast<long long>(width));
    // The shortest text of a double takes at most 24 characters, so 32 are enough. to_chars writes
    // no terminating zero, which is why the end pointer bounds the string.
    char text[32];
    auto end = std::to_chars(text, text + sizeof text, width).ptr;
    return std::string(text, end);
}

double FeedContentAreaImageView::heightForData(const FeedItemData::Ptr& card, FeedFlow, double cellWidth) {
    double room = cellWidth - 40;
    if (card) {
        if (auto thumb = card->pictureSize("thumb")) return feedPictureHeight(*thumb, cellWidth);
        if (card->dent) {
            base::Value ratio = card->dent->aspectRatio();
            // With cellWidth 340 and a ratio of 1.5 the height is 300 / 1.5 = 200. The lower bound
            // keeps out zero and negative ratios, and tiny ones that would make a huge cell.
            if (ratio.isNumber() && ratio.doubleValue() > 0.0001) return room / ratio.doubleValue();
        }
    }
    return 100;
}

void FeedContentAreaImageView::showResized(const FeedItemData::Ptr& card,
                                           const std::shared_ptr<gfx::Image>& thumbnail,
                                           const std::string& key) {
    gfx::Size size = mainImage_->bounds().size;
    if (size.width <= 0 || size.height <= 0) return;  // not laid out yet: the layout configures again
    auto resized = UIImageEffects::proportionallyResizeImage(thumbnail, size);
    if (!resized) return;
    // Kept before it is shown, so the next configuration at this width finds the copy and returns
    // early.
    card->images[key] = resized;
    card->picturesChanged();
    if (loadingImage_) loadingImage_->setAlpha(0);
    mainImage_->setImage(resized);
}

void FeedContentAreaImageView::configureContentArea(const FeedItemData::Ptr& card, SizeChange onSizeChange) {
    // The base is given no card. This view tracks its card through the weak data_, which the
    // request's callback compares with the card it was made for.
    FeedContentAreaView::configureContentArea(nullptr, std::move(onSizeChange));
    data_ = card;
    if (!card) return;
    const std::string key = keyForWidth(mainImage_->bounds().width());
    if (auto found = card->images.find(key); found != card->images.end() && found->second) {
        if (loadingImage_) loadingImage_->setAlpha(0);
        mainImage_->setImage(found->second);
        return;
    }
    // Made once, for the first card without a ready copy, and afterwards only shown or hidden
    // through its alpha.
    if (!loadingImage_) {
        loadingImage_ = std::make_shared<views::ImageView>(feedImage("image_placeholder_loading"));
        loadingImage_->setContentMode(views::ContentMode::ScaleAspectFit);
        addSubview(loadingImage_);
    }
    loadingImage_->setAlpha(1);
    mainImage_->setImage(nullptr);
    if (auto found = card->images.find("thumb"); found != card->images.end() && found->second) {
        showResized(card, found->second, key);
        return;
    }
    // A view is reused for other cards: each card's image is asked for once, whichever view asked.
    if (!card->dent || requestedFor_.lock() == card) return;
    // Set before the request goes out, so a layout that configures again during the wait does not
    // ask a second time.
    requestedFor_ = card;
    auto weak = base::weakSelf(this);
    std::weak_ptr<FeedItemData> weakCard = card;
    card->dent->requestImageWithCompletion(
        [weak, weakCard](std::shared_ptr<gfx::Image> image, std::shared_ptr<WheelActionItem>) {
            auto shown = weakCard.lock();
            if (!image || !shown) return;
            shown->images["thumb"] = image;
            shown->picturesChanged();
            auto self = weak.lock();
            if (!self || self->data_.lock() != shown) return;
            // The key is worked out anew, since the width may have changed while the request ran.
            self->showResized(shown, image, keyForWidth(self->mainImage_->bounds().width()));
        },
        [](std::shared_ptr<WheelActionItem>) {
            base::Log::warning("[FeedContentAreaImageView]: Failed to get image");
        });
}

void FeedContentAreaImageView::layoutSubviewsForFlowType(FeedFlow flowType) {
    flowType_ = flowType;
    // Runs before the placement below, because this call may be the one that creates
    // loadingImage_.
    if (auto card = data_.lock()) configureContentArea(card, [] {});
    double side = 30;
    switch (flowType) {
        case FeedFlow::Clean:
        case FeedFlow::Detailed:
            mainImage_->setContentMode(views::ContentMode::ScaleAspectFit);
            side = 60;
            break;
        case FeedFlow::Grid:
            mainImage_->setContentMode(views::ContentMode::ScaleAspectFill);
            break;
        case FeedFlow::Compressed:
            mainImage_->setContentMode(views::ContentMode::ScaleAspectFit);
            break;
        default:
            return;
    }
    if (loadingImage_) {
        auto center = mainImage_->center();
        loadingImage_->setFrame({center.x - side / 2, center.y - side / 2, side, side});
    }
}

}  // namespace murvel
