// One cell of the tag grid: the tag's picture, or a disc with its initials, its name under it, and a small
// icon of its token type on the disc's edge. A placeholder (a tag whose page has not arrived) shows an empty
// pale disc. A picture that arrives after the cell was given another tag is not shown.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "ViewControllers/shared/CellPictures.h"
#include "gfx/Font.h"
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
class TagCollectionCell;
class TagCellData;

class TagCollectionCell : public views::CollectionViewCell, public PictureCell {
public:
    static constexpr const char* ReuseIdentifier = "TagsCell";
    static constexpr const char* WhoIsThisValue = "murvel:who-is-this?";

    TagCollectionCell();

    void resetContent();
    // PictureCell.
    void releasePicture() override;
    void restorePicture() override;
    void setPerson(const std::shared_ptr<TagCellData>& item);
    void setPlaceholderData();
    void setPersonData(const TagCellData& item, const std::shared_ptr<gfx::Image>& picture);
    static bool isWhoIsThisTag(const TagCellData& item);
    // The name's room under the disc: one line at the full size, or two smaller ones.
    static constexpr double NameHeight = 30;
    static constexpr double MinimumNameSize = 10;
    static constexpr int NameLines = 2;
    // The largest size of `font`, down to MinimumNameSize, at which `text` fits `box` in at most NameLines
    // lines without breaking a word; the minimum when none does (the end is then cut).
    static gfx::Font fittingNameFont(const std::string& text, const gfx::Font& font, gfx::Size box);
    const std::shared_ptr<TagCellData>& getTagData() const { return tagData_; }
    void setSelecting(bool selecting);
    void setSelectedForActions(bool selected);
    void setHighlighted(bool highlighted) override;
    void layoutSubviews() override;

    // Its pieces, for the tests and the look-book.
    const std::shared_ptr<views::ImageView>& image() const { return image_; }
    const std::shared_ptr<views::Label>& name() const { return name_; }
    const std::shared_ptr<LetterDiscView>& initials() const { return initials_; }
    const std::shared_ptr<views::ImageView>& iconView() const { return iconView_; }
    const std::shared_ptr<views::Button>& selectButton() const { return selectButton_; }
    bool selecting() const { return selecting_; }
    bool selectedForActions() const { return selectedForActions_; }

private:
    void build();
    void fitName();
    gfx::Font nameFont_;
    struct FittedName {
        std::string text, fontName;
        double fontSize = 0;
        gfx::Size box;
        bool operator==(const FittedName&) const = default;
    };
    FittedName fitted_;
    std::shared_ptr<views::ImageView> image_;
    std::shared_ptr<views::Label> name_;
    std::shared_ptr<LetterDiscView> initials_;
    std::shared_ptr<views::Button> selectButton_;
    std::shared_ptr<views::ImageView> iconView_;
    std::shared_ptr<TagCellData> tagData_;
    bool selecting_ = false;
    bool selectedForActions_ = false;
    bool built_ = false;
};

}  // namespace murvel
