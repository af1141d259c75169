/*
 * Shows a record's HTML as a picture made by one renderer that the views share. Configuration
 * takes the picture from the card if there is one; otherwise it sets up the renderer and queues
 * the record's content, after requesting that content if need be. The finished picture is stored
 * in the card, from which both later views and the height calculation take it.
 */
#include "ViewControllers/feed/FeedContentAreaSyntheticView.h"

#include "ViewControllers/feed/FeedAreaSupport.h"
#include "ViewControllers/viewers/WebViewRenderer.h"
#include "base/SharedSelf.h"
#include "gfx/Image.h"
#include "views/ImageView.h"

namespace murvel {

FeedContentAreaSyntheticView::FeedContentAreaSyntheticView(const gfx::Rect& frame)
    : FeedContentAreaView(frame) {
    mainImage_ = std::make_shared<views::ImageView>(std::shared_ptr<gfx::Image>());
    mainImage_->setFrame(bounds());
    // In the grid the picture fills the area and may be larger than it, so the overflow has to be
    // cut off.
    mainImage_->setClipsToBounds(true);
    mainImage_->setAutoresizingMask(views::Autoresizing::FlexibleWidth | views::Autoresizing::FlexibleHeight);
    addSubview(mainImage_);
}

std::shared_ptr<WebViewRenderer>& FeedContentAreaSyntheticView::renderer() {
    static std::shared_ptr<WebViewRenderer> shared;
    // The pointer is returned by reference so that a caller can put a renderer in it. It is empty
    // until configureContentArea() first needs one or someone assigns it.
    return shared;
}

double FeedContentAreaSyntheticView::heightForData(const FeedItemData::Ptr& card, FeedFlow,
                                                   double cellWidth) {
    auto size = card ? card->pictureSize() : std::nullopt;
    return size ? feedPictureHeight(*size, cellWidth) : 100;
}

void FeedContentAreaSyntheticView::configureContentArea(const FeedItemData::Ptr& card,
                                                        SizeChange onSizeChange) {
    FeedContentAreaView::configureContentArea(card, std::move(onSizeChange));
    // A reused view would otherwise show the previous card's picture until the new one is
    // rendered.
    mainImage_->setImage(nullptr);
    syntheticTitle_ = card ? feedFirstLineOfText(card->dent) : std::nullopt;
    if (!card) return;
    if (card->image) {
        mainImage_->setImage(card->image);
        return;
    }
    const DentPtr dent = card->dent;
    if (!dent) return;
    auto& shared = renderer();
    // The renderer must exist and have its width and type before anything is queued, since
    // queueRendering() uses it without a check.
    if (!shared) shared = std::make_shared<WebViewRenderer>();
    shared->configureImageWidth(bounds().width());
    shared->configureMimeType("text/html");
    if (dent->contentData()) {
        queueRendering(*dent->contentData(), card);
        return;
    }
    auto weak = base::weakSelf(this);
    feedRequestContent(dent, [weak, card](const base::Data& bytes) {
        if (auto self = weak.lock()) self->queueRendering(bytes, card);
    });
}

void FeedContentAreaSyntheticView::queueRendering(const base::Data& content, const FeedItemData::Ptr& card) {
    auto weak = base::weakSelf(this);
    // The handler owns the card but holds the view weakly, so a picture that comes after the view
    // has gone is still stored in the card.
    renderer()->addRenderRequest(
        content, card,
        [weak, card, sizeChanged = onSizeChange_](const base::Data&, const std::any&,
                                                  std::shared_ptr<gfx::Image> image) {
            if (!image) return;  // a page that failed or stalled: the card keeps no picture
            card->image = image;
            card->picturesChanged();
            auto self = weak.lock();
            if (self && self->card_ == card) self->mainImage_->setImage(image);
            // This comes after the picture is stored, because heightForData() asks the card for
            // the picture's size and would still answer 100 before that.
            if (sizeChanged) sizeChanged();  // the card's height follows its picture whichever view shows it
        });
}

void FeedContentAreaSyntheticView::layoutSubviewsForFlowType(FeedFlow flowType) {
    flowType_ = flowType;
    if (flowType == FeedFlow::Grid) {
        // Filling covers the whole tile and may crop the picture; the other flows fit it in whole,
        // which may leave empty margins.
        mainImage_->setContentMode(views::ContentMode::ScaleAspectFill);
    } else if (flowType == FeedFlow::Clean || flowType == FeedFlow::Compressed ||
               flowType == FeedFlow::Detailed) {
        mainImage_->setContentMode(views::ContentMode::ScaleAspectFit);
    }
}

}  // namespace murvel
