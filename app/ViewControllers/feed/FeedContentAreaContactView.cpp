/*
 * Shows a contact as a picture, its details and, in the grid, its title. The three views are made
 * once; configuring fills them from the record, and laying out then places them and picks by alpha
 * which labels the flow shows. Configure before laying out, because the picture is placed only if
 * configuring found one. The card's height is worked out separately, from the record alone, before
 * any view is needed.
 */
#include "ViewControllers/feed/FeedContentAreaContactView.h"

#include <algorithm>

#include "ViewControllers/feed/FeedAreaSupport.h"
#include "ui/Theme.h"
#include "views/ImageView.h"
#include "views/Label.h"

namespace murvel {

namespace {

// The area's height: without a picture at least this, growing a step for every step of text bytes up to a
// limit; with a picture, the picture's.
constexpr double kPlainHeight = 40;
constexpr std::size_t kTextStep = 20;
constexpr double kMostTextGrowth = 60;
// The round picture at the right of the list flows, the margin around it and the text beside it.
constexpr double kPictureSide = 100;
constexpr double kMargin = 10;

}  // namespace

FeedContentAreaContactView::FeedContentAreaContactView(const gfx::Rect& frame) : FeedContentAreaView(frame) {
    static const gfx::Font detailsFont = Theme::font(Theme::Light, 15);
    static const gfx::Font titleFont = Theme::font(Theme::Light, 10);
    personImage_ = std::make_shared<views::ImageView>(std::shared_ptr<gfx::Image>());
    personImage_->setClipsToBounds(true);
    personImage_->setContentMode(views::ContentMode::ScaleAspectFill);
    personImage_->setAutoresizingMask(views::Autoresizing::FlexibleWidth |
                                      views::Autoresizing::FlexibleHeight);
    addSubview(personImage_);
    content_ = std::make_shared<views::Label>();
    content_->setBackgroundColor(gfx::Color::clear());
    content_->setFont(detailsFont);
    // Details beyond six lines are cut, which fits a card whose height is limited as well.
    content_->setNumberOfLines(6);
    addSubview(content_);
    titleLabel_ = std::make_shared<views::Label>();
    titleLabel_->setBackgroundColor(gfx::Color::clear());
    titleLabel_->setTextColor(gfx::Color::darkGray());
    titleLabel_->setFont(titleFont);
    titleLabel_->setNumberOfLines(0);
    addSubview(titleLabel_);
}

// The flow and the cell width play no part here. A picture settles the height before the text is
// looked at, so long details don't make such a card taller.
double FeedContentAreaContactView::heightForData(const FeedItemData::Ptr& card, FeedFlow, double) {
    const DentPtr dent = card ? card->dent : nullptr;
    if (!dent) return kPlainHeight;
    if (dent->personImage()) return kPictureSide;
    auto data = dent->textData();
    if (!data) return kPlainHeight;
    // The integer division rounds down to whole steps: 47 bytes give 47 / 20 * 20 = 40, so the
    // area is 80 high. From 60 bytes on it stays at 100. These are bytes, not characters, so
    // accented letters count for more than one.
    double extra = static_cast<double>(data->size() / kTextStep * kTextStep);
    return kPlainHeight + std::min(kMostTextGrowth, extra);
}

// Text without a line feed is only a first line, so it has no details and the result is empty. A
// line feed at the very end gives an empty text as well.
std::string FeedContentAreaContactView::detailsOfText(const std::string& text) {
    auto firstBreak = text.find('\n');
    return firstBreak == std::string::npos ? std::string() : text.substr(firstBreak + 1);
}

void FeedContentAreaContactView::configureContentArea(const FeedItemData::Ptr& card,
                                                      SizeChange onSizeChange) {
    FeedContentAreaView::configureContentArea(card, std::move(onSizeChange));
    const DentPtr dent = card ? card->dent : nullptr;
    if (!dent) return;
    if (auto picture = dent->personImage()) {
        personImage_->setImage(picture);
        hasPicture_ = true;
    }
    if (auto text = feedRecordText(dent)) content_->setText(detailsOfText(*text));
    titleLabel_->setText(dent->title().value_or(""));
}

// Each known flow sets the alpha of both labels and the corner radius of a picture, so nothing
// carries over from the flow before. Other flows leave the views as they are.
void FeedContentAreaContactView::layoutSubviewsForFlowType(FeedFlow flowType) {
    flowType_ = flowType;
    double w = bounds().width(), h = bounds().height();
    switch (flowType) {
        case FeedFlow::Clean:
        case FeedFlow::Detailed:
            if (hasPicture_) {
                // With w = 320 and h = 100 the picture starts at x = 210, y = 0, leaving 10 at the
                // right edge.
                personImage_->setFrame(
                    {w - (kPictureSide + kMargin), (h - kPictureSide) / 2, kPictureSide, kPictureSide});
                personImage_->layer()->setCornerRadius(kPictureSide / 2);
            }
            // With w = 320 the text is 190 wide and ends at 200, 10 short of the picture. The
            // width is the same without a picture.
            content_->setFrame({kMargin, kMargin, w - (kPictureSide + 3 * kMargin), h - kMargin});
            content_->setAlpha(1);
            titleLabel_->setAlpha(0);
            break;
        case FeedFlow::Grid:
            if (hasPicture_) {
                personImage_->setFrame(bounds());
                // Squares the corners again after a flow that rounded them.
                personImage_->layer()->setCornerRadius(0);
            }
            content_->setAlpha(0);
            titleLabel_->setFrame(feedGridTitleFrame({w, h}));
            titleLabel_->setAlpha(1);
            break;
        case FeedFlow::Compressed:
            if (hasPicture_) {
                personImage_->setFrame(bounds());
                // Half the height rounds the ends fully, and makes a circle when the bounds are
                // square.
                personImage_->layer()->setCornerRadius(h / 2);
            }
            content_->setAlpha(0);
            titleLabel_->setAlpha(0);
            break;
        default:
            break;
    }
}

}  // namespace murvel
