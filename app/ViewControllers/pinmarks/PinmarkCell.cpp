/*
 * Fills a reusable table row from a pinmark and from answers that come later. showPinmark stores
 * the pinmark, blanks the views and then starts three requests: the picture, the dent count and
 * the provider count. Each answer is checked against the pinmark_ held when it arrives, so
 * pinmark_ has to be set before the requests go out. requestThumbnail is static and takes its
 * check and its display step as functions, so that other screens can use the same fallback to a
 * category picture.
 */
#include "ViewControllers/pinmarks/PinmarkCell.h"

#include "base/Bundle.h"
#include "base/Format.h"
#include "base/SharedSelf.h"
#include "gfx/Image.h"
#include "ui/Theme.h"
#include "views/Button.h"
#include "views/Label.h"

namespace murvel {

namespace {

std::string localizedCount(const char* key, std::int64_t count) {
    return base::format(base::Bundle::main().localizedString(key), static_cast<int>(count));
}

}  // namespace

PinmarkCell::PinmarkCell() : views::TableViewCell(views::TableViewCellStyle::Default, ReuseIdentifier) {
    thumbnailView_ = views::Button::create();
    // The button serves only as a picture here and takes no touches.
    thumbnailView_->setUserInteractionEnabled(false);
    // Half of the 56 by 56 frame set in layoutSubviews, which makes the picture a circle.
    thumbnailView_->layer()->setCornerRadius(28);
    thumbnailView_->setClipsToBounds(true);
    nameView_ = std::make_shared<views::Label>();
    nameView_->setFont(Theme::font(Theme::Bold, 18));
    nameView_->setTextColor(Theme::color(ColorRole::listTitle));
    dentsView_ = std::make_shared<views::Label>();
    providersView_ = std::make_shared<views::Label>();
    for (const auto& l : {dentsView_, providersView_}) {
        l->setFont(Theme::font(Theme::Regular, 14));
        l->setTextColor(Theme::color(ColorRole::secondaryText));
    }
    for (const auto& v : std::initializer_list<std::shared_ptr<views::View>>{thumbnailView_, nameView_,
                                                                             dentsView_, providersView_}) {
        contentView()->addSubview(v);
    }
}

PinmarkCell::~PinmarkCell() = default;

std::string PinmarkCell::categoryImageName(const std::optional<std::string>& category, bool large) {
    // A missing category equals neither text, so it ends at the last picture just as an unknown
    // category does.
    std::string name = category == "vehicle"     ? "pinmark_vehicle_ill"
                       : category == "residence" ? "pinmark_recidence_ill"
                                                 : "pinmark_other_ill";
    return large ? name + "_2" : name;
}

std::string PinmarkCell::dentsText(std::optional<std::int64_t> count) {
    std::int64_t n = count.value_or(0);
    return localizedCount(n == 1 ? "tags-count-singular" : "tags-count-plural", n);
}

std::string PinmarkCell::providersText(std::optional<std::int64_t> count) {
    if (!count) return "";
    return localizedCount(
        *count == 1 ? "provider-type-capitalized-singular" : "provider-type-capitalized-plural", *count);
}

void PinmarkCell::requestThumbnail(const PinmarkPtr& pinmark, bool large,
                                   std::function<bool(const PinmarkPtr&)> shows,
                                   std::function<void(std::shared_ptr<gfx::Image>)> show) {
    // Held weakly, so that these callbacks don't keep the pinmark alive; an answer for a pinmark
    // that is gone is dropped.
    std::weak_ptr<Pinmark> asked = pinmark;
    // Read now, so the fallback picture follows the category at the time of asking.
    auto category = pinmark->pinmarkCategory();
    pinmark->requestThumbnailImageWithCompletion(
        [asked, shows, show](std::shared_ptr<gfx::Image> image, std::shared_ptr<Dent>) {
            auto p = asked.lock();
            if (p && shows(p)) show(std::move(image));
        },
        [asked, shows, show, category, large](std::shared_ptr<Dent>) {
            auto p = asked.lock();
            if (p && shows(p)) show(gfx::Image::imageNamed(categoryImageName(category, large)));
        });
}

void PinmarkCell::showPinmark(const PinmarkPtr& pinmark) {
    // A null pinmark goes on past this test, so it clears the row even if the row was empty
    // before.
    if (pinmark && pinmark == pinmark_)
        return;  // shown already (a row laid out again), its answers on the way
    pinmark_ = pinmark;
    nameView_->setText(pinmark ? pinmark->name().value_or("") : "");
    // Emptied before the requests start, so a reused row doesn't show the previous pinmark's
    // values while it waits.
    thumbnailView_->setImage(nullptr, views::ControlState::Normal);
    dentsView_->setText("");
    providersView_->setText("");
    if (!pinmark) return;
    auto weak = base::weakSelf(this);
    requestThumbnail(
        pinmark, false,
        [weak](const PinmarkPtr& p) {
            auto cell = weak.lock();
            return cell && cell->pinmark_ == p;
        },
        [weak](std::shared_ptr<gfx::Image> image) {
            auto cell = weak.lock();
            if (!cell) return;
            cell->thumbnailView_->setImage(std::move(image), views::ControlState::Normal);
            cell->thumbnailView_->setBackgroundColor(gfx::Color::clear());
        });
    // A reused cell writes only the counts of the pinmark it still shows.
    pinmark->requestDentCountWithCompletion([weak](std::optional<std::int64_t> count, const PinmarkPtr& p) {
        auto cell = weak.lock();
        if (cell && cell->pinmark_ == p) cell->dentsView_->setText(dentsText(count));
    });
    pinmark->requestProviderCountWithCompletion(
        [weak](std::optional<std::int64_t> count, const PinmarkPtr& p) {
            auto cell = weak.lock();
            if (cell && cell->pinmark_ == p) cell->providersView_->setText(providersText(count));
        });
}

void PinmarkCell::prepareForReuse() {
    views::TableViewCell::prepareForReuse();
}

void PinmarkCell::layoutSubviews() {
    views::TableViewCell::layoutSubviews();
    auto b = contentView()->bounds();
    thumbnailView_->setFrame({16, (b.height() - 56) / 2, 56, 56});
    // The texts start at 88: the picture's margin of 16, its width of 56 and a gap of 16.
    nameView_->setFrame({88, 14, b.width() - 104, 24});
    // The two counts share the text width as 55 to 45 parts. With a content width of 390 that is
    // 286: dents take 157.3 from x 88, providers 128.7 from x 245.3, ending at 374, which leaves a
    // margin of 16.
    dentsView_->setFrame({88, 42, (b.width() - 104) * 0.55, 20});
    providersView_->setFrame({88 + (b.width() - 104) * 0.55, 42, (b.width() - 104) * 0.45, 20});
    providersView_->setTextAlignment(gfx::TextAlignment::right);
}

}  // namespace murvel
