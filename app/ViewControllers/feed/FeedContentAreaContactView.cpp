#include "ViewControllers/feed/FeedContentAreaContactView.h"

#include <algorithm>

#include "ViewControllers/feed/FeedAreaSupport.h"
#include "ui/Theme.h"
#include "views/ImageView.h"
#include "views/Label.h"

namespace murvel {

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
    content_->setNumberOfLines(6);
    addSubview(content_);
    titleLabel_ = std::make_shared<views::Label>();
    titleLabel_->setBackgroundColor(gfx::Color::clear());
    titleLabel_->setTextColor(gfx::Color::darkGray());
    titleLabel_->setFont(titleFont);
    titleLabel_->setNumberOfLines(0);
    addSubview(titleLabel_);
}

double FeedContentAreaContactView::heightForData(const FeedItemData::Ptr& card, FeedFlow, double) {
    const DentPtr dent = card ? card->dent : nullptr;
    if (!dent) return 40;
    if (dent->personImage()) return 100;
    auto data = dent->textData();
    if (!data) return 40;
    double extra = static_cast<double>(data->size() / 20 * 20);
    return 40 + std::min(60.0, extra);
}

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

void FeedContentAreaContactView::layoutSubviewsForFlowType(FeedFlow flowType) {
    flowType_ = flowType;
    double w = bounds().width(), h = bounds().height();
    switch (flowType) {
        case FeedFlow::Clean:
        case FeedFlow::Detailed:
            if (hasPicture_) {
                personImage_->setFrame({w - 110, (h - 100) / 2, 100, 100});
                personImage_->layer()->setCornerRadius(50);
            }
            content_->setFrame({10, 10, w - 130, h - 10});
            content_->setAlpha(1);
            titleLabel_->setAlpha(0);
            break;
        case FeedFlow::Grid:
            if (hasPicture_) {
                personImage_->setFrame(bounds());
                personImage_->layer()->setCornerRadius(0);
            }
            content_->setAlpha(0);
            titleLabel_->setFrame({5, 50, w - 10, h - 55});
            titleLabel_->setAlpha(1);
            break;
        case FeedFlow::Compressed:
            if (hasPicture_) {
                personImage_->setFrame(bounds());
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
