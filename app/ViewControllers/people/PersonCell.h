// A row of the merge screen: one selected person with the picture (or the initials disc), the name, the phone
// numbers and mail addresses, and two choice buttons: keep this picture, keep this name.
#pragma once

#include <memory>

#include "views/TableViewCell.h"

namespace views {
class Button;
class Label;
}  // namespace views

namespace murvel {

class LetterDiscView;
class PeopleCellData;
class PersonImageView;

class PersonCellDelegate {
public:
    virtual ~PersonCellDelegate() = default;
    virtual void selectForName(const std::shared_ptr<PeopleCellData>& person) = 0;
    virtual void selectForPicture(const std::shared_ptr<PeopleCellData>& person) = 0;
    virtual bool shouldDimPictureForPerson(const std::shared_ptr<PeopleCellData>& person) = 0;
    virtual bool shouldDimNameForPerson(const std::shared_ptr<PeopleCellData>& person) = 0;
};

class PersonCell : public views::TableViewCell {
public:
    static constexpr const char* ReuseIdentifier = "PersonCell";
    static constexpr double Height = 84;

    PersonCell();

    std::weak_ptr<PersonCellDelegate> delegate;

    void setPerson(const std::shared_ptr<PeopleCellData>& person, bool selectedForName,
                   bool selectedForPicture);
    const std::shared_ptr<PeopleCellData>& person() const { return person_; }
    // The info lines: phone numbers (without "tel:") then mail addresses, one per line; with one entry or
    // none, " \n" follows so that the label keeps two lines.
    static std::string infoText(const PeopleCellData& person);

    void selectPicture();
    void selectName();
    void layoutSubviews() override;

    const std::shared_ptr<PersonImageView>& personImageView() const { return personImageView_; }
    const std::shared_ptr<LetterDiscView>& initialsView() const { return initialsView_; }
    const std::shared_ptr<views::Label>& nameView() const { return nameView_; }
    const std::shared_ptr<views::Label>& infoView() const { return infoView_; }
    const std::shared_ptr<views::Button>& pictureButton() const { return pictureButton_; }
    const std::shared_ptr<views::Button>& nameButton() const { return nameButton_; }

private:
    void buildPieces();
    std::shared_ptr<PeopleCellData> person_;
    std::shared_ptr<PersonImageView> personImageView_;
    std::shared_ptr<LetterDiscView> initialsView_;
    std::shared_ptr<views::Label> nameView_, infoView_;
    std::shared_ptr<views::Button> pictureButton_, nameButton_;
};

}  // namespace murvel
