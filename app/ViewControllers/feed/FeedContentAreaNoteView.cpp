/*
 * Turns a note's HTML into styled text, shows it in a text view, and works out the height a cell
 * needs for it. Measuring and showing go through the same parser and fonts, which keeps the height
 * in line with what is drawn. A record that already has its content is shown during configuration;
 * otherwise the content is requested, and its arrival fills the view and reports a size change.
 */
#include "ViewControllers/feed/FeedContentAreaNoteView.h"

#include "ViewControllers/feed/FeedAreaSupport.h"
#include "base/SharedSelf.h"
#include "ui/Theme.h"
#include "ui/XmlToAttributedString.h"

namespace murvel {

FeedContentAreaNoteView::FeedContentAreaNoteView(const gfx::Rect& frame) : FeedContentAreaView(frame) {
    content_ = std::make_shared<FeedCellTextView>();
    content_->setFont(Theme::font(Theme::Light, 15));
    addSubview(content_);
}

std::optional<gfx::AttributedString> FeedContentAreaNoteView::attributedStringFromHTMLData(
    const base::Data& data) {
    XmlToAttributedString parser;
    parser.setNormalFont(Theme::font(Theme::Regular, 15));
    parser.setBoldFont(Theme::font(Theme::Bold, 15));
    parser.setItalicFont(Theme::font(Theme::Italic, 15));
    return parser.parseData(data.toString());
}

double FeedContentAreaNoteView::heightForData(const FeedItemData::Ptr& card, FeedFlow, double cellWidth) {
    const DentPtr dent = card ? card->dent : nullptr;
    if (!dent || !dent->contentData()) return 50;
    // One measuring view serves every call and its text is replaced each time, so calls must not
    // overlap. Text measuring 120 yields 140, while text measuring 400 yields 230.
    static FeedCellTextView* measurer = &FeedCellTextView::makeMeasuringView(Theme::font(Theme::Light, 15));
    measurer->setAttributedText(attributedStringFromHTMLData(*dent->contentData()));
    return measurer->measuredHeight(cellWidth, 200, 230);
}

void FeedContentAreaNoteView::showContent(const base::Data& data) {
    content_->setAttributedText(attributedStringFromHTMLData(data));
}

void FeedContentAreaNoteView::configureContentArea(const FeedItemData::Ptr& card, SizeChange onSizeChange) {
    FeedContentAreaView::configureContentArea(card, std::move(onSizeChange));
    const DentPtr dent = card ? card->dent : nullptr;
    if (!dent) return;
    if (dent->contentData()) {
        showContent(*dent->contentData());
        return;
    }
    // The request must not keep the view alive, so it holds it weakly. The size callback is copied
    // from onSizeChange_, because the parameter was moved from in the base call above.
    auto weak = base::weakSelf(this);
    // The card grows with its text whichever view shows it by then: a view made for the card after the text
    // came shows it at once, but the card's height was measured before, so the change is told either way.
    feedRequestContent(dent, [weak, card, sizeChanged = onSizeChange_](const base::Data& bytes) {
        auto self = weak.lock();
        if (self && self->card_ == card) self->showContent(bytes);
        if (sizeChanged) sizeChanged();
    });
}

void FeedContentAreaNoteView::layoutSubviewsForFlowType(FeedFlow flowType) {
    flowType_ = flowType;
    double w = bounds().width(), h = bounds().height();
    if (flowType == FeedFlow::Clean || flowType == FeedFlow::Detailed) {
        // The inset is 10 at the left, top and right but none at the bottom: an area of 320 by 170
        // gives a text of 300 by 160 that ends at the lower edge.
        content_->setFrame({10, 10, w - 20, h - 10});
        content_->setAlpha(1);
    } else if (flowType == FeedFlow::Grid || flowType == FeedFlow::Compressed) {
        // Hiding by alpha leaves the text and frame in place, so returning to a list flow needs no
        // new parsing.
        content_->setAlpha(0);
    }
}

}  // namespace murvel
