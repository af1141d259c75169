/*
 * Shows a document as an icon, with its content as text for two content types. If the record's
 * content isn't loaded yet, configuring requests it and fills the area when it arrives, then
 * reports a size change because the height depends on the content being there. Configuring decides
 * through alpha whether the text shows, and layout decides through frames where it goes, so either
 * can run again without undoing the other.
 */
#include "ViewControllers/feed/FeedContentAreaDocumentView.h"

#include "ViewControllers/feed/FeedAreaSupport.h"
#include "ViewControllers/feed/FeedImages.h"
#include "base/SharedSelf.h"
#include "base/Text.h"
#include "ui/Theme.h"
#include "views/ImageView.h"
#include "views/Label.h"

namespace murvel {

namespace {

// The area's height with its content loaded and without; the text's inset from the sides and from the top and
// bottom; the document icon's side, centred (the grid's a little lower, its top this far above the middle),
// at the right in the compressed flow with a margin.
constexpr double kLoadedHeight = 70;
constexpr double kEmptyHeight = 20;
constexpr double kTextSideInset = 15;
constexpr double kTextTopInset = 10;
constexpr double kIconSide = 50;
constexpr double kGridIconAboveMiddle = 15;
constexpr double kCompressedIconMargin = 5;

}  // namespace

FeedContentAreaDocumentView::FeedContentAreaDocumentView(const gfx::Rect& frame)
    : FeedContentAreaView(frame) {
    static const gfx::Font textFont = Theme::font(Theme::Light, 15);
    icon_ = std::make_shared<views::ImageView>(feedImage("file_icon"));
    icon_->setContentMode(views::ContentMode::ScaleAspectFit);
    addSubview(icon_);
    simpleText_ = std::make_shared<views::Label>();
    simpleText_->setFont(textFont);
    addSubview(simpleText_);
}

// The height depends only on whether content is loaded, so the same card grows from 20 to 70 once
// its content arrives.
double FeedContentAreaDocumentView::heightForData(const FeedItemData::Ptr& card, FeedFlow, double) {
    return card && card->dent && card->dent->contentData() ? kLoadedHeight : kEmptyHeight;
}

void FeedContentAreaDocumentView::configureContentArea(const FeedItemData::Ptr& card,
                                                       SizeChange onSizeChange) {
    FeedContentAreaView::configureContentArea(card, std::move(onSizeChange));
    const DentPtr dent = card ? card->dent : nullptr;
    if (!dent) return;
    if (dent->contentData()) {
        configureContentArea(card);
        return;
    }
    auto weak = base::weakSelf(this);
    // Captures the view weakly, so a pending request doesn't keep it alive, and the card strongly,
    // for the comparison. By the time the bytes come the view may show another card, and then it
    // must not be filled with this one. The callback is copied from the member because the
    // parameter has been moved from.
    feedRequestContent(dent, [weak, card, sizeChanged = onSizeChange_](const base::Data&) {
        auto self = weak.lock();
        if (self && self->card_ == card) self->configureContentArea(card);
        if (sizeChanged) sizeChanged();  // as for notes: the card's height changed whichever view shows it
    });
}

void FeedContentAreaDocumentView::configureContentArea(const FeedItemData::Ptr& card) {
    const DentPtr dent = card ? card->dent : nullptr;
    auto type = dent ? dent->dentContentType() : std::nullopt;
    // Without a record the type is empty and matches neither name, so isText also guarantees that
    // `dent` can be used below.
    bool isText = type == "text/x.twitter" || type == "application/octet-stream";
    if (isText && dent->contentData()) {
        std::string text = dent->contentData()->toString();
        // The octet-stream type can hold any bytes, so those that aren't valid UTF-8 leave the
        // label empty instead of showing garbage.
        simpleText_->setText(base::isValidUTF8(text) ? text : std::string());
        simpleText_->setAlpha(1);
    } else {
        simpleText_->setAlpha(0);
    }
    icon_->setAlpha(1);
}

void FeedContentAreaDocumentView::layoutSubviewsForFlowType(FeedFlow flowType) {
    flowType_ = flowType;
    double w = bounds().width(), h = bounds().height();
    switch (flowType) {
        case FeedFlow::Clean:
        case FeedFlow::Detailed:
            // An area of 320 by 70 gives the text 290 by 50 at (15, 10).
            simpleText_->setFrame(
                {kTextSideInset, kTextTopInset, w - 2 * kTextSideInset, h - 2 * kTextTopInset});
            simpleText_->setNumberOfLines(0);
            icon_->setFrame({w / 2 - kIconSide / 2, h / 2 - kIconSide / 2, kIconSide, kIconSide});
            break;
        case FeedFlow::Grid:
            // The empty frame keeps the text out of this flow without touching the alpha that
            // configuring set.
            simpleText_->setFrame({});
            // In a tile 100 high the icon's top is at 50 - 15 = 35, which is 10 lower than
            // centred.
            icon_->setFrame({w / 2 - kIconSide / 2, h / 2 - kGridIconAboveMiddle, kIconSide, kIconSide});
            break;
        case FeedFlow::Compressed:
            simpleText_->setFrame({});
            // With w = 320 the icon starts at 320 - 55 = 265 and ends 5 short of the right edge.
            icon_->setFrame(
                {w - (kIconSide + kCompressedIconMargin), h / 2 - kIconSide / 2, kIconSide, kIconSide});
            break;
        default:
            break;
    }
}

}  // namespace murvel
