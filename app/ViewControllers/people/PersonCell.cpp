/*
 * Fills and lays out a row for one person, with a picture or initials disc, a name, info lines and
 * two choice buttons. The subviews are built once, by whichever of setPerson and layoutSubviews
 * runs first, and then reused for each person the row is given. setPerson asks the delegate what
 * to dim and takes the two choices from its caller. A tap goes the other way: it only reports the
 * person to the delegate, so a button's check changes when setPerson is called again.
 */
#include "ViewControllers/people/PersonCell.h"

#include "ViewControllers/people/PersonImageView.h"
#include "base/SharedSelf.h"
#include "gfx/Context.h"
#include "gfx/Image.h"
#include "model/PeopleCellData.h"
#include "ui/LetterDiscView.h"
#include "ui/Theme.h"
#include "views/Button.h"
#include "views/Label.h"

namespace murvel {
namespace {

constexpr double kPictureSide = 52;

// The choice not made: a grey ring on the row's light background.
std::shared_ptr<gfx::Image> openChoice() {
    // Drawn on the first call, in the colour the theme gives then; later calls share that one
    // image. The 2-point inset leaves room for the outer half of the 1.5-point stroke.
    static const auto image = [] {
        gfx::BitmapContext c({26, 26}, 3, false);
        c.setStrokeColor(Theme::color(ColorRole::openChoiceRing));
        c.setLineWidth(1.5);
        c.strokeEllipse({2, 2, 22, 22});
        return c.makeImage();
    }();
    return image;
}

}  // namespace

PersonCell::PersonCell() : views::TableViewCell(views::TableViewCellStyle::Default, ReuseIdentifier) {
    selectionStyle = views::TableViewCellSelectionStyle::None;
}

void PersonCell::buildPieces() {
    // personImageView_ marks the pieces as built, so repeated calls add no second set of subviews.
    if (personImageView_) return;
    auto content = contentView();
    initialsView_ = std::make_shared<LetterDiscView>();
    initialsView_->setBackgroundColor(gfx::Color::clear());
    personImageView_ = std::make_shared<PersonImageView>();
    nameView_ = std::make_shared<views::Label>();
    nameView_->setFont(Theme::font(Theme::Semibold, 16));
    nameView_->setTextColor(Theme::brand());
    infoView_ = std::make_shared<views::Label>();
    infoView_->setFont(Theme::caption());
    infoView_->setTextColor(Theme::color(ColorRole::secondaryText));
    infoView_->setNumberOfLines(0);
    // The cell owns the buttons, so a strong pointer to the cell in their handlers would form a
    // cycle and keep it alive.
    auto weak = base::weakSelf(this);
    auto choice = [&](void (PersonCell::*action)()) {
        auto button = views::Button::create();
        button->setImage(openChoice(), views::ControlState::Normal);
        button->setImage(gfx::Image::imageNamed("checkmark_topics_select"), views::ControlState::Selected);
        button->addTarget(
            [weak, action](views::Control&) {
                if (auto s = weak.lock()) (s.get()->*action)();
            },
            views::ControlEvent::TouchUpInside);
        return button;
    };
    pictureButton_ = choice(&PersonCell::selectPicture);
    nameButton_ = choice(&PersonCell::selectName);
    // The picture button comes after both picture views because it overlaps their corner and must
    // be drawn above them.
    for (const auto& v : std::initializer_list<std::shared_ptr<views::View>>{
             initialsView_, personImageView_, nameView_, infoView_, pictureButton_, nameButton_})
        content->addSubview(v);
}

std::string PersonCell::infoText(const PeopleCellData& person) {
    auto lines = person.personInfoArray();
    std::string text;
    for (const auto& line : lines) {
        if (!text.empty()) text += "\n";
        text += line;
    }
    if (lines.size() <= 1) text += " \n";
    return text;
}

void PersonCell::setPerson(const std::shared_ptr<PeopleCellData>& person, bool selectedForName,
                           bool selectedForPicture) {
    buildPieces();
    person_ = person;
    // With a null person the pieces keep their former content, but person_ is already cleared, so
    // taps report nothing.
    if (!person) return;
    auto owner = delegate.lock();
    // Without a delegate nothing is dimmed.
    const bool dimPicture = owner && owner->shouldDimPictureForPerson(person);
    const bool dimName = owner && owner->shouldDimNameForPerson(person);
    // Picture and disc share one frame, so each branch fills one and hides the other, clearing
    // what a previous person left in a reused row.
    if (auto picture = person->cachedImage()) {
        personImageView_->setImage(picture);
        personImageView_->setAlpha(dimPicture ? 0.5 : 1);
        initialsView_->setText(std::string());
        initialsView_->setAlpha(0);
    } else {
        initialsView_->setText(person->abbreviatedName().value_or(""));
        initialsView_->setDiscColor(Theme::color(ColorRole::people));
        initialsView_->setAlpha(dimPicture ? 0.5 : 1);
        personImageView_->setImage(nullptr);
        personImageView_->setAlpha(0);
    }
    infoView_->setText(infoText(*person));
    nameView_->setText(person->fullName().value_or(""));
    nameView_->setAlpha(dimName ? 0.5 : 1);
    pictureButton_->setSelected(selectedForPicture);
    nameButton_->setSelected(selectedForName);
    setNeedsLayout();
}

void PersonCell::selectPicture() {
    if (auto owner = delegate.lock(); owner && person_) owner->selectForPicture(person_);
}

void PersonCell::selectName() {
    if (auto owner = delegate.lock(); owner && person_) owner->selectForName(person_);
}

void PersonCell::layoutSubviews() {
    views::TableViewCell::layoutSubviews();
    buildPieces();
    const auto b = contentView()->bounds();
    // Centred vertically: a content height of 84 gives y = (84 - 52) / 2 = 16, so the picture
    // spans 16 to 68.
    const gfx::Rect picture{14, (b.height() - kPictureSide) / 2, kPictureSide, kPictureSide};
    personImageView_->setFrame(picture);
    initialsView_->setFrame(picture);
    personImageView_->layer()->setCornerRadius(picture.width() / 2);
    personImageView_->setClipsToBounds(true);
    initialsView_->layer()->setCornerRadius(picture.width() / 2);
    // The picture's check sits on its lower right; the name's at the row's right edge.
    pictureButton_->setFrame({picture.maxX() - 18, picture.maxY() - 20, 26, 26});
    // Text starts at 14 + 52 + 16 = 82 and stops 48 short of the right edge, leaving 6 points
    // before the name button; a width of 320 gives labels 190 wide.
    const double textX = picture.maxX() + 16, right = b.width() - 48;
    nameView_->setFrame({textX, picture.minY() - 2, right - textX, 22});
    infoView_->setFrame({textX, picture.minY() + 21, right - textX, 32});
    nameButton_->setFrame({b.width() - 42, nameView_->frame().minY() - 2, 26, 26});
}

}  // namespace murvel
