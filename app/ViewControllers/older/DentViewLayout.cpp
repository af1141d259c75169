// The card's layout: one pass that places its parts from top to bottom at a width, or only measures the
// height they take (the list's row height), with the heights of the summary, the thumbnail and the tags.
#include "ViewControllers/older/DentView.h"

#include <algorithm>
#include <cmath>

#include "ViewControllers/older/CardTokensView.h"
#include "gfx/Image.h"
#include "views/Button.h"
#include "views/ImageView.h"
#include "views/Label.h"

namespace murvel {

namespace {

constexpr double kControlsHeight = 32;
constexpr double kLocationHeight = 26;
constexpr double kTagToggleHeight = 24;
constexpr double kTokensMargin = 10;
constexpr double kGap = 8;

}  // namespace

std::vector<gfx::Rect> DentView::subtypeFrames(std::size_t count, double height) {
    std::vector<gfx::Rect> frames;
    for (std::size_t i = 0; i < count; ++i)
        frames.push_back(gfx::Rect{static_cast<double>(i) * 24, 0, 36, height});
    return frames;
}

double DentView::subtypesWidth(std::size_t count) {
    return count == 0 ? 0 : static_cast<double>(count - 1) * 24 + 36;
}

double DentView::summaryHeight(double width) const {
    if (textView_->text().empty()) return 0;
    return textView_->sizeThatFits({width, 0}).height;
}

double DentView::thumbnailHeight(double width) const {
    if (rawImageHeight_ > 0) return 0;
    auto image = imageView_->image();
    if (imagePriority_ == 999 && ratio_ && *ratio_ > 0 && (image || !imageBeingPreparedView_->isHidden()))
        return std::round(width / *ratio_);
    if (!image || image->size().width <= 0) return 0;
    return std::round(std::min(width * 1.25, width * image->size().height / image->size().width));
}

double DentView::tagsFullHeight(double width) const {
    return tokensView_->tokens().empty() ? 0 : tokensView_->heightForWidth(width + kTokensMargin);
}

double DentView::layoutAt(double width, bool apply) const {
    double inner = std::max(1.0, width - 2 * kPadding);
    auto place = [apply](const std::shared_ptr<views::View>& view, const gfx::Rect& frame, bool shown) {
        if (!apply) return;
        view->setHidden(!shown);
        if (shown) view->setFrame(frame);
    };
    double y = kPadding;
    bool person = personView_->image() != nullptr;
    double right = width - kPadding - (person ? kIconSide + kGap : 0);
    place(typeView_, {kPadding, y, kIconSide, kIconSide}, true);
    place(personView_, {width - kPadding - kIconSide, y, kIconSide, kIconSide}, person);
    place(subtypesView_, {right - subtypesWidth_, y + 6, subtypesWidth_, kMetaHeight}, subtypesWidth_ > 0);
    double textX = kPadding + kIconSide + 10;
    double textW = std::max(1.0, right - subtypesWidth_ - (subtypesWidth_ > 0 ? kGap : 0) - textX);
    place(titleView_, {textX, y - 1, textW, 19}, true);
    place(kindView_, {textX, y + 18, textW, 14}, true);
    y += kIconSide + 6;
    if (apply) {
        auto fit = [](const std::shared_ptr<views::Button>& button, double limit) {
            return std::min(limit, button->sizeThatFits({limit, kMetaHeight}).width);
        };
        dateView_->setFrame({kPadding, y, fit(dateView_, inner * 0.6), kMetaHeight});
        ageView_->setFrame({kPadding, y, fit(ageView_, inner * 0.6), kMetaHeight});
        bool icon = providerTypeIconView_->image() != nullptr;
        providerTypeIconView_->setHidden(!icon);
        providerTypeIconView_->setFrame({width - kPadding - 14, y + 2, 14, 14});
        providerTypeNameView_->setFrame(
            {kPadding + inner * 0.4, y, inner * 0.6 - (icon ? 20 : 0), kMetaHeight});
    }
    y += kMetaHeight + kGap;
    if (!summaryHidden_) {
        double h = summaryHeight(inner);
        place(textView_, {kPadding, y, inner, h}, h > 0);
        if (h > 0) y += h + kGap;
    } else if (apply) {
        textView_->setFrame({kPadding, y, inner, 0});
    }
    double thumb = thumbnailHeight(inner);
    place(imageView_, {kPadding, y, inner, thumb}, thumb > 0);
    place(imageBeingPreparedView_, {kPadding, y + thumb / 2 - 12, inner, 24},
          thumb > 0 && !imageBeingPreparedView_->isHidden());
    // The zoom button stands in the top right corner of the picture shown, the thumbnail or the full-size
    // image, and goes with it: a photo without a picture shown has none.
    bool photo = dent_ && dent_->category() == "image";
    if (apply) {
        double picture = thumb > 0 ? thumb : rawImageHeight_;
        zoomButton_->setHidden(!photo || picture <= 0);
        zoomButton_->setFrame({width - kPadding - 40, y + 8, 32, 32});
    }
    if (thumb > 0) y += thumb + kGap;
    place(rawImageView_, {kPadding, y, inner, rawImageHeight_}, rawImageHeight_ > 0);
    if (rawImageHeight_ > 0) y += rawImageHeight_ + kGap;
    double header = htmlHeight_ > 0 ? htmlHeaderView_->pageHeight() : 0;
    if (apply) {
        // Hidden or not, the pages keep the card's width so that a load lays them out.
        htmlHeaderView_->setFrame({kPadding, y, inner, std::max(header, 1.0)});
        htmlHeaderView_->setHidden(header <= 0);
    }
    if (header > 0) y += header + kGap;
    if (apply) {
        htmlView_->setFrame({kPadding, y, inner, std::max(htmlHeight_, 1.0)});
        htmlView_->setHidden(htmlHeight_ <= 0);
    }
    if (htmlHeight_ > 0) y += htmlHeight_ + kGap;
    place(plainTextView_, {kPadding, y, inner, plainTextHeight_}, plainTextHeight_ > 0);
    if (plainTextHeight_ > 0) y += plainTextHeight_ + kGap;
    bool more = showMore_ == On, less = showLess_ == On;
    auto fitted = [](const std::shared_ptr<views::Button>& button, double height) {
        return button->sizeThatFits({1000, height}).width;
    };
    place(showMoreButton_, {kPadding, y, fitted(showMoreButton_, kControlsHeight), kControlsHeight}, more);
    double lessWidth = fitted(showLessButton_, kControlsHeight);
    place(showLessButton_, {width - kPadding - lessWidth, y, lessWidth, kControlsHeight}, less);
    if (more || less) y += kControlsHeight;
    place(locationButton_, {kPadding, y, fitted(locationButton_, kLocationHeight), kLocationHeight},
          location_ == On);
    if (location_ == On) y += kLocationHeight;
    double full = tagsFullHeight(inner);
    double row = kCardTokensRowHeight;
    bool overflow = full > row + 1;
    double plate = tags_ == On ? full : std::min(full, row);
    double toggle = overflow ? kTagToggleHeight : 0;
    double areaHeight = full > 0 ? plate + toggle + 4 : kTagToggleHeight + 4;
    if (apply) {
        tagsArea_->setFrame({kPadding, y, inner, areaHeight});
        tagsArea_->setClipsToBounds(true);
        // The tokens view keeps a margin around its buttons: at the left it lies outside the area, so that
        // the tags line up with the card's text. It lays out every tag whatever its height; folded to one
        // row it shows that row only, and the rows below stay out of sight instead of running under "More
        // tags" and the area's edge.
        tokensView_->setFrame({-kTokensMargin, 4, inner + kTokensMargin, tags_ == On ? full : row});
        tokensView_->setClipsToBounds(true);
        tokensView_->setHidden(full == 0);
        moreTagsButton_->setHidden(!overflow || tags_ == On);
        lessTagsButton_->setHidden(!overflow || tags_ != On);
        moreTagsButton_->setFrame(
            {0, plate + 4, fitted(moreTagsButton_, kTagToggleHeight), kTagToggleHeight});
        lessTagsButton_->setFrame(
            {0, plate + 4, fitted(lessTagsButton_, kTagToggleHeight), kTagToggleHeight});
        editTagsButton_->setHidden(full > 0);
        editTagsButton_->setFrame({0, 4, fitted(editTagsButton_, kTagToggleHeight), kTagToggleHeight});
    }
    y += areaHeight;
    return std::ceil(y + kPadding);
}

gfx::Size DentView::sizeThatFits(gfx::Size size) const {
    return {size.width, layoutAt(size.width, false)};
}

void DentView::layoutSubviews() {
    views::View::layoutSubviews();
    layoutAt(bounds().width(), true);
}

}  // namespace murvel
