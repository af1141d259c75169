// One person of the people grid, or a placeholder for one whose page has not arrived: the round picture, or
// the initials disc when there is none, above the name, and a check button while multi-select is on. On the
// person's first appearance the picture or the disc pops into view with a spring after a random delay.
#pragma once

#include <cstdint>
#include <memory>

#include "ViewControllers/shared/CellPictures.h"
#include "ui/Theme.h"
#include "views/CollectionViewCell.h"

namespace gfx {
class Image;
}
namespace views {
class Button;
class ImageView;
class Label;
}  // namespace views

namespace murvel {

class LetterDiscView;
class PeopleCellData;

class PeopleCollectionCell : public views::CollectionViewCell, public PictureCell {
public:
    static constexpr const char* ReuseIdentifier = "PeopleCell";
    static constexpr const char* NameFontName = Theme::fontName(Theme::Regular);

    explicit PeopleCollectionCell(const gfx::Rect& frame = {});

    void resetContent();
    // PictureCell.
    void releasePicture() override;
    void restorePicture() override;
    void setPerson(const std::shared_ptr<PeopleCellData>& person);
    const std::shared_ptr<PeopleCellData>& getPerson() const { return person_; }
    void setSelecting(bool selecting);
    bool selecting() const { return selecting_; }
    void setSelectedForActions(bool selected);
    bool selectedForActions() const { return selectedForActions_; }
    void setHighlighted(bool highlighted) override;
    void layoutSubviews() override;

    // The answer to a picture request for `item`; nothing when the cell shows another item by now.
    void pictureArrived(const std::shared_ptr<gfx::Image>& image,
                        const std::shared_ptr<PeopleCellData>& item);

    // The pop's delay for a draw from 0 to 2147483646.
    static double popDelayForDraw(std::int64_t draw) {
        return static_cast<double>(draw) * 0.3 / 2147483646.0;
    }
    // Where the pop delays come from (tests fix it); the default is uniform over 0 to 2147483646.
    static void setRandomSource(std::int64_t (*source)());

    const std::shared_ptr<views::ImageView>& image() const { return image_; }
    const std::shared_ptr<views::Label>& name() const { return name_; }
    const std::shared_ptr<LetterDiscView>& initials() const { return initials_; }
    const std::shared_ptr<views::Button>& selectButton() const { return selectButton_; }

private:
    void buildPieces();
    std::shared_ptr<views::ImageView> image_;
    std::shared_ptr<views::Label> name_;
    std::shared_ptr<LetterDiscView> initials_;
    std::shared_ptr<views::Button> selectButton_;
    std::shared_ptr<PeopleCellData> person_;
    bool selecting_ = false;
    bool selectedForActions_ = false;
};

}  // namespace murvel
