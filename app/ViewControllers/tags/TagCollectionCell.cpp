/*
 * Shows one person or tag as a round picture, or as initials on a disc when there is no picture,
 * with a small icon, a name and a select button. setPerson() stores the item and requests its
 * picture; the completion fills the views through setPersonData() if the cell still shows that
 * item, and pops the picture once per item. The views are made on first use by build(), which the
 * filling methods call first. fitName() shrinks the name to its label after a layout or a new
 * name.
 */
#include "ViewControllers/tags/TagCollectionCell.h"

#include <algorithm>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "base/SharedSelf.h"
#include "gfx/Image.h"
#include "gfx/TextLayout.h"
#include "model/DeetSearchToken.h"
#include "model/TagCellData.h"
#include "ui/LetterDiscView.h"
#include "ui/Theme.h"
#include "views/Button.h"
#include "views/ImageView.h"
#include "views/Label.h"
#include "views/Layer.h"
#include "views/Screen.h"

namespace murvel {

namespace {

struct TagCellStyle {
    gfx::Color text = Theme::color(ColorRole::tag);
    gfx::Color placeholderDisc = Theme::color(ColorRole::placeholderDisc);
    gfx::Color highlight = Theme::color(ColorRole::tileHighlight);
    gfx::Font predefined = Theme::font(Theme::Bold, 16);
    gfx::Font regular = Theme::font(Theme::Regular, 16);
};

const TagCellStyle& tagCellStyleInit() {
    static const TagCellStyle style;
    return style;
}

// The pop of a cell's picture starts after a random delay; the draw is the same from run to run.
double popDelay() {
    static std::minstd_rand random(20240601);
    // The generator yields 1 to 2147483646, so the remainder changes nothing and the delay lies
    // just above 0 and at most at 0.3. A draw of 1073741823 gives 0.15.
    return static_cast<double>(random() % 2147483647u) * 0.3 / 2147483646.0;
}

constexpr double kIconSide = 22;

}  // namespace

TagCollectionCell::TagCollectionCell() : views::CollectionViewCell({0, 0, 80, 94}) {}

void TagCollectionCell::build() {
    if (built_) return;
    // Set before the views are made, because resetContent() at the end calls build() again and
    // would otherwise recurse. Views are added from back to front, so the picture covers the
    // initials and the button lies on top.
    built_ = true;
    const auto& style = tagCellStyleInit();
    auto content = contentView();
    initials_ = std::make_shared<LetterDiscView>();
    initials_->setDiscColor(style.placeholderDisc);
    initials_->setUserInteractionEnabled(false);
    content->addSubview(initials_);
    image_ = std::make_shared<views::ImageView>();
    image_->setContentMode(views::ContentMode::ScaleAspectFill);
    image_->setClipsToBounds(true);
    content->addSubview(image_);
    iconView_ = std::make_shared<views::ImageView>();
    iconView_->setContentMode(views::ContentMode::ScaleAspectFit);
    content->addSubview(iconView_);
    name_ = std::make_shared<views::Label>();
    nameFont_ = style.regular;
    name_->setFont(style.regular);
    name_->setTextColor(style.text);
    name_->setTextAlignment(gfx::TextAlignment::center);
    name_->setNumberOfLines(NameLines);
    name_->setLineBreakMode(gfx::LineBreakMode::truncateTail);
    content->addSubview(name_);
    selectButton_ = views::Button::create();
    selectButton_->setHidden(true);
    content->addSubview(selectButton_);
    resetContent();
}

void TagCollectionCell::layoutSubviews() {
    views::CollectionViewCell::layoutSubviews();
    build();
    gfx::Rect b = contentView()->bounds();
    const double nameHeight = NameHeight;
    // The largest square that leaves 8 of the width, and the name with its gaps below; a cell too
    // small for that gets 0, not a negative side. At 80 wide the side is at most 72, which puts
    // the disc at x 4.
    double side = std::max(0.0, std::min(b.width() - 8, b.height() - nameHeight - 6));
    gfx::Rect disc{std::round((b.width() - side) / 2), 2, side, side};
    // Transforms of the pop stay: place by centre and bounds.
    for (auto* v : {static_cast<views::View*>(initials_.get()), static_cast<views::View*>(image_.get())}) {
        v->setBounds({0, 0, disc.width(), disc.height()});
        v->setCenter(disc.center());
    }
    image_->layer()->setCornerRadius(initials_->bounds().height() / 2);
    iconView_->setFrame({disc.maxX() - kIconSide + 2, disc.maxY() - kIconSide + 2, kIconSide, kIconSide});
    // The name may use the gaps between the cells.
    name_->setFrame({-4, disc.maxY() + 2, b.width() + 8, nameHeight});
    selectButton_->setFrame({b.width() - 24, 0, 24, 24});
    fitName();
}

gfx::Font TagCollectionCell::fittingNameFont(const std::string& text, const gfx::Font& font, gfx::Size box) {
    std::vector<std::string> words;
    std::istringstream split(text);
    for (std::string word; split >> word;) words.push_back(word);
    // A size fits when no single word is wider than the box, so none has to be split, and the
    // wrapped text stays within both the box height and the line limit. The 0.5 absorbs rounding
    // in the measured height.
    auto fits = [&](double size) {
        const gfx::Font candidate = font.withSize(size);
        for (const auto& word : words)
            if (gfx::TextLayout::measure(word, candidate).width > box.width) return false;
        // Wrapped at words only (each fits a line), within the lines the box holds.
        const gfx::Size wrapped = gfx::TextLayout::measure(text, candidate, box.width);
        return wrapped.height <= box.height && wrapped.height <= NameLines * candidate.lineHeight() + 0.5;
    };
    if (fits(font.pointSize())) return font;
    // Half-point steps between the minimum and the full size; what fits at one size fits at every smaller
    // one.
    int low = 0, high = static_cast<int>((font.pointSize() - MinimumNameSize) * 2);  // steps below full size
    if (high <= 0 || !fits(font.pointSize() - high * 0.5)) return font.withSize(MinimumNameSize);
    // low is a step that does not fit and high one that does, until they are neighbours. From 16
    // points with 12 steps, if 13.5 is the largest fitting size, the loop tries steps 6, 3, 4 and
    // 5, ends with high at 5 and returns 16 - 2.5.
    while (high - low > 1) {
        const int middle = (low + high) / 2;
        if (fits(font.pointSize() - middle * 0.5))
            high = middle;
        else
            low = middle;
    }
    return font.withSize(font.pointSize() - high * 0.5);
}

void TagCollectionCell::fitName() {
    if (!name_ || name_->bounds().isEmpty()) return;
    // Measuring is dear, and a cell is laid out on every frame of a pinch: fit again only when something
    // changed.
    FittedName now{name_->text(), nameFont_.name(), nameFont_.pointSize(), name_->bounds().size};
    if (now == fitted_) return;
    fitted_ = now;
    name_->setFont(fittingNameFont(name_->text(), nameFont_, name_->bounds().size));
}

void TagCollectionCell::setHighlighted(bool highlighted) {
    views::CollectionViewCell::setHighlighted(highlighted);
    if (!tagData_) return;
    layer()->setCornerRadius(4);
    setClipsToBounds(highlighted);
    setBackgroundColor(highlighted ? tagCellStyleInit().highlight : gfx::Color::clear());
    setNeedsDisplay();
}

void TagCollectionCell::releasePicture() {
    if (image_) image_->setImage(nullptr);
}

// Undoes releasePicture(): the item was kept, so running setPerson() again requests the picture. A
// pop already done is not repeated, as the item remembers it.
void TagCollectionCell::restorePicture() {
    if (tagData_ && image_ && !image_->image()) setPerson(tagData_);
}

void TagCollectionCell::resetContent() {
    build();
    // Forgetting the item also makes a picture still on its way for it fail the check in
    // setPerson() and be dropped.
    tagData_.reset();
    name_->setText("");
    initials_->setText(std::string());
    initials_->setDiscColor(tagCellStyleInit().placeholderDisc);
    initials_->setAlpha(1);
    image_->setImage(nullptr);
    iconView_->setImage(nullptr);
}

void TagCollectionCell::setPerson(const std::shared_ptr<TagCellData>& item) {
    build();
    tagData_ = item;
    if (!item) return;
    if (item->isPlaceholder()) {
        setPlaceholderData();
        return;
    }
    auto weak = base::weakSelf(this);
    std::weak_ptr<TagCellData> weakItem = item;
    item->requestImageWithCompletion(
        [weak, weakItem](std::shared_ptr<gfx::Image> picture, WheelActionItemPtr) {
            auto cell = weak.lock();
            auto shown = weakItem.lock();
            // The picture may arrive after the cell was given another item; without this test it
            // would appear under the wrong name.
            if (!cell || !shown || cell->tagData_ != shown) return;
            cell->setPersonData(*shown, picture);
            // The flag lives in the item, not the cell, so an item shown again, even in another
            // cell, appears without the pop.
            if (shown->popupDone()) return;
            shown->setPopupDone(true);
            auto small = gfx::AffineTransform::makeScale(0.8, 0.8);
            cell->image_->setTransform(small);
            cell->initials_->setTransform(small);
            views::View::animateWithSpring(0.25, popDelay(), 0.5, 0.4, {}, [weak] {
                if (auto c = weak.lock()) {
                    c->image_->setTransform(gfx::AffineTransform::identity());
                    c->initials_->setTransform(gfx::AffineTransform::identity());
                }
            });
        },
        [](WheelActionItemPtr) {});
}

void TagCollectionCell::setPlaceholderData() {
    build();
    // The picture is hidden by alpha alone, the same switch setPersonData() uses, which leaves the
    // plain disc visible.
    image_->setAlpha(0);
    image_->setHidden(false);
    name_->setText("");
    initials_->setText(std::string());
    initials_->setDiscColor(tagCellStyleInit().placeholderDisc);
    initials_->setAlpha(1);
    iconView_->setImage(nullptr);
}

bool TagCollectionCell::isWhoIsThisTag(const TagCellData& item) {
    return item.displayName() == WhoIsThisValue;
}

void TagCollectionCell::setPersonData(const TagCellData& item, const std::shared_ptr<gfx::Image>& picture) {
    build();
    const auto& style = tagCellStyleInit();
    std::optional<std::string> deetName = item.deetName();
    std::string name, initials;
    std::optional<std::string> iconType;
    if (isWhoIsThisTag(item)) {
        name = "Who is this?";
        initials = "Who?";
        iconType = "person";
    } else {
        name = item.displayName().value_or("");
        initials = item.abbreviatedName().value_or("");
        iconType = deetName;
    }
    std::string iconName = DeetSearchToken::classIconNameForDeetType(iconType, false);
    iconView_->setImage(iconName.empty() ? nullptr
                                         : gfx::Image::imageNamed(iconName, {kIconSide, kIconSide},
                                                                  views::Screen::main().scale()));
    image_->setImage(picture);
    name_->setText(name);
    // Has to be set before fitName(), which takes it as the full size to shrink from.
    nameFont_ = DeetSearchToken::isPredefinedTag(deetName) ? style.predefined : style.regular;
    fitName();
    name_->setTextColor(style.text);
    initials_->setText(initials);
    initials_->setDiscColor(style.text);
    // The two alphas are opposites, so either the picture or the initials show; the initials are
    // filled in both cases.
    image_->setAlpha(picture ? 1 : 0);
    initials_->setAlpha(picture ? 0 : 1);
}

// Only shows or hides the button; which cells are marked is kept apart in selectedForActions_ and
// stays as it was.
void TagCollectionCell::setSelecting(bool selecting) {
    selecting_ = selecting;
    if (selectButton_) selectButton_->setHidden(!selecting);
}

void TagCollectionCell::setSelectedForActions(bool selected) {
    selectedForActions_ = selected;
    if (selectButton_) selectButton_->setSelected(selected);
}

}  // namespace murvel
