/*
 * Shows one person in a reusable grid cell and runs the pop of a first appearance. setPerson
 * stores the person and asks it for a picture; the answer goes to pictureArrived, which fills in
 * picture, name and initials, or drops it if the cell has moved on. Whether the pop has run is
 * recorded on the person, not in the cell, so it outlasts reuse. The subviews are built once, by
 * the first layout or setter that needs them.
 */
#include "ViewControllers/people/PeopleCollectionCell.h"

#include <random>

#include "base/SharedSelf.h"
#include "gfx/Image.h"
#include "model/PeopleCellData.h"
#include "ui/LetterDiscView.h"
#include "ui/Theme.h"
#include "views/Button.h"
#include "views/ImageView.h"
#include "views/Label.h"

namespace murvel {
namespace {

// Theme is asked once and the colour is kept for all cells; lightGreen and highlight work the same
// way.
const gfx::Color& green() {
    static const gfx::Color c = Theme::color(ColorRole::people);
    return c;
}
const gfx::Color& lightGreen() {
    static const gfx::Color c = Theme::color(ColorRole::peopleLight);
    return c;
}
const gfx::Color& highlight() {
    static const gfx::Color c = Theme::color(ColorRole::tileHighlight);
    return c;
}

std::int64_t defaultDraw() {
    static std::mt19937 engine{std::random_device{}()};
    return std::uniform_int_distribution<std::int64_t>(0, 2147483646)(engine);
}
std::int64_t (*randomSource)() = defaultDraw;

std::shared_ptr<gfx::Image> checkImage(bool checked) {
    static const auto on = gfx::Image::imageNamed("check_icon");
    static const auto off = gfx::Image::imageNamed("select_checkbox");
    return checked ? on : off;
}

}  // namespace

void PeopleCollectionCell::setRandomSource(std::int64_t (*source)()) {
    // The source is shared by all cells; null brings the default back.
    randomSource = source ? source : defaultDraw;
}

PeopleCollectionCell::PeopleCollectionCell(const gfx::Rect& frame) : views::CollectionViewCell(frame) {}

void PeopleCollectionCell::buildPieces() {
    // image_ doubles as the sign that the pieces exist, which makes repeated calls cheap.
    if (image_) return;
    auto content = contentView();
    image_ = std::make_shared<views::ImageView>(std::shared_ptr<gfx::Image>());
    image_->setContentMode(views::ContentMode::ScaleAspectFill);
    image_->setClipsToBounds(true);
    image_->setAlpha(0);
    initials_ = std::make_shared<LetterDiscView>();
    initials_->setBackgroundColor(gfx::Color::clear());
    initials_->setDiscColor(lightGreen());
    name_ = std::make_shared<views::Label>();
    name_->setFont(gfx::Font(NameFontName, 11));
    name_->setTextColor(green());
    name_->setTextAlignment(gfx::TextAlignment::center);
    name_->setNumberOfLines(2);
    selectButton_ = views::Button::create();
    selectButton_->setImage(checkImage(false), views::ControlState::Normal);
    selectButton_->setImage(checkImage(true), views::ControlState::Selected);
    // The button only displays the state: touches are left to the cell.
    selectButton_->setUserInteractionEnabled(false);
    selectButton_->setHidden(true);
    // The order sets the stacking: the picture covers the disc, and the check button lies above
    // both.
    content->addSubview(initials_);
    content->addSubview(image_);
    content->addSubview(name_);
    content->addSubview(selectButton_);
}

void PeopleCollectionCell::layoutSubviews() {
    views::CollectionViewCell::layoutSubviews();
    buildPieces();
    const auto b = bounds();
    // The disc is the largest square that leaves 14 across and 34 down for margins and name. A
    // cell of 90 by 110 gives min(76, 76) = 76, so the disc starts at x 7 and ends at y 80, and
    // the name gets 28 from y 82. A tiny cell gives 0, not a negative side.
    const double side = std::max(0.0, std::min(b.width() - 14, b.height() - 34));
    const gfx::Rect disc{(b.width() - side) / 2, 4, side, side};
    // Laid out untransformed, so that a pop in progress keeps its scale about the centre.
    auto place = [](views::View& v, const gfx::Rect& r) {
        v.setBounds({0, 0, r.width(), r.height()});
        v.setCenter(r.center());
    };
    place(*initials_, disc);
    place(*image_, disc);
    image_->layer()->setCornerRadius(side / 2);
    name_->setFrame({-4, disc.maxY() + 2, b.width() + 8, b.height() - disc.maxY() - 2});
    selectButton_->setFrame({disc.maxX() - 22, disc.minY(), 24, 24});
}

// Only the picture goes; person_ stays, so restorePicture can ask for it again.
void PeopleCollectionCell::releasePicture() {
    if (image_) image_->setImage(nullptr);
}

void PeopleCollectionCell::restorePicture() {
    // Going through setPerson repeats the request. Once the person's pop is recorded, the answer
    // is shown without animation.
    if (person_ && image_ && !image_->image()) setPerson(person_);
}

void PeopleCollectionCell::resetContent() {
    buildPieces();
    // With no person set, a picture still on its way no longer matches and is dropped by
    // pictureArrived.
    person_.reset();
    name_->setText("");
    initials_->setText(std::string());
    initials_->setDiscColor(lightGreen());
    image_->setImage(nullptr);
}

void PeopleCollectionCell::setPerson(const std::shared_ptr<PeopleCellData>& person) {
    buildPieces();
    person_ = person;
    // A null person only clears person_; what the cell displays stays until resetContent.
    if (!person) return;
    if (person->isPlaceholder()) {
        image_->setHidden(false);
        image_->setAlpha(0);
        name_->setText("");
        initials_->setText(std::string());
        initials_->setDiscColor(lightGreen());
        initials_->setAlpha(1);
        // A reused cell may still carry the scale of a pop, so the placeholder's disc is put back
        // to full size.
        initials_->setTransform(gfx::AffineTransform::identity());
        return;
    }
    auto weak = base::weakSelf(this);
    person->requestImageWithCompletion(
        [weak, person](std::shared_ptr<gfx::Image> image, WheelActionItemPtr) {
            if (auto self = weak.lock()) self->pictureArrived(image, person);
        },
        [](WheelActionItemPtr) {});
}

void PeopleCollectionCell::pictureArrived(const std::shared_ptr<gfx::Image>& picture,
                                          const std::shared_ptr<PeopleCellData>& item) {
    if (!item || item != person_) return;
    auto image = image_;
    auto disc = initials_;
    auto name = name_;
    const std::string displayName = item->displayName().value_or("");
    const std::string abbreviated = item->abbreviatedName().value_or("");
    // The pop has already run for this person, so the final state is set at once, with any scale
    // left by an earlier person removed.
    if (item->popupDone()) {
        image->setImage(picture);
        name->setText(displayName);
        name->setTextColor(green());
        disc->setText(abbreviated);
        disc->setDiscColor(green());
        image->setAlpha(picture ? 1 : 0);
        disc->setAlpha(picture ? 0 : 1);
        image->setTransform(gfx::AffineTransform::identity());
        disc->setTransform(gfx::AffineTransform::identity());
        return;
    }
    // Recorded before the animation starts, so a further answer for this person takes the direct
    // path above instead of popping again.
    item->setPopupDone(true);
    if (picture) {
        image->setImage(picture);
        image->setAlpha(1);
        image->setTransform(gfx::AffineTransform::makeScale(0.8, 0.8));
        disc->setAlpha(0);
    } else {
        disc->setAlpha(1);
        disc->setDiscColor(green());
        disc->setTransform(gfx::AffineTransform::makeScale(0.8, 0.8));
        image->setAlpha(0);
    }
    // The random delay staggers cells filled at the same moment: a draw of 1073741823 waits 0.15
    // s. Both views return to full size although only one was shrunk, which also clears a scale
    // left on the other.
    views::View::animateWithSpring(0.25, popDelayForDraw(randomSource()), 0.5, 0.4,
                                   views::AnimationOption::None,
                                   [image, disc, name, displayName, abbreviated] {
                                       name->setText(displayName);
                                       name->setTextColor(green());
                                       disc->setText(abbreviated);
                                       image->setTransform(gfx::AffineTransform::identity());
                                       disc->setTransform(gfx::AffineTransform::identity());
                                   });
}

void PeopleCollectionCell::setSelecting(bool selecting) {
    buildPieces();
    selecting_ = selecting;
    // Hiding the button leaves its tick as it was; setSelectedForActions(false) has to clear that
    // separately.
    selectButton_->setHidden(!selecting);
}

void PeopleCollectionCell::setSelectedForActions(bool selected) {
    buildPieces();
    selectedForActions_ = selected;
    selectButton_->setSelected(selected);
}

void PeopleCollectionCell::setHighlighted(bool highlighted) {
    views::CollectionViewCell::setHighlighted(highlighted);
    if (!person_) return;
    layer()->setCornerRadius(highlighted ? 4 : 0);
    // Clipping is on only while highlighted, because the name label reaches 4 points past each
    // side and would otherwise be cut.
    setClipsToBounds(highlighted);
    setBackgroundColor(highlighted ? highlight() : gfx::Color::clear());
    setNeedsDisplay();
}

}  // namespace murvel
