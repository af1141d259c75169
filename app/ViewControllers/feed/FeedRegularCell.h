// The visual unit of the feed: the collection view with one flow layout per view mode (0 simple, 1 grid,
// 2 list, 3 detailed), the one cell of every card (header with category icons, title, source and time; a
// main view holding the card's content area; a footer with the card's tags; the multi-select mark), the
// day header, and the button that knows its cell. A cell learns its view mode from the class of the layout
// attributes applied to it.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ViewControllers/feed/FeedDelegates.h"
#include "ViewControllers/feed/FeedItemData.h"
#include "ViewControllers/shared/CellPictures.h"
#include "ui/TagImageButton.h"
#include "views/Button.h"
#include "views/CollectionView.h"
#include "views/CollectionViewCell.h"
#include "views/CollectionViewFlowLayout.h"
#include "views/CollectionViewLayoutAttributes.h"

namespace views {
class ImageView;
class Label;
}  // namespace views

namespace murvel {

class CollectionDataSource;
class FeedContentAreaView;
class FeedRegularCell;
class SearchToken;
class TagsPlateView;

// The layout attributes of each view mode (they add nothing; their class names the mode).
template <FeedFlow FlowType>
class FeedViewLayoutAttributes : public views::CollectionViewLayoutAttributes {
public:
    std::shared_ptr<views::CollectionViewLayoutAttributes> copy() const override {
        return std::make_shared<FeedViewLayoutAttributes>(*this);
    }
};
using FeedViewLayoutAttributesClean = FeedViewLayoutAttributes<FeedFlow::Clean>;
using FeedViewLayoutAttributesGrid = FeedViewLayoutAttributes<FeedFlow::Grid>;
using FeedViewLayoutAttributesCompressed = FeedViewLayoutAttributes<FeedFlow::Compressed>;
using FeedViewLayoutAttributesDetailed = FeedViewLayoutAttributes<FeedFlow::Detailed>;

// A plain flow layout that names its own attributes class.
template <FeedFlow FlowType>
class FeedViewFlowLayout : public views::CollectionViewFlowLayout {
public:
    static constexpr FeedFlow flowType = FlowType;

protected:
    std::shared_ptr<views::CollectionViewLayoutAttributes> makeLayoutAttributes() const override {
        return std::make_shared<FeedViewLayoutAttributes<FlowType>>();
    }
};
using FeedViewFlowLayoutClean = FeedViewFlowLayout<FeedFlow::Clean>;
using FeedViewFlowLayoutGrid = FeedViewFlowLayout<FeedFlow::Grid>;
using FeedViewFlowLayoutCompressed = FeedViewFlowLayout<FeedFlow::Compressed>;
using FeedViewFlowLayoutDetailed = FeedViewFlowLayout<FeedFlow::Detailed>;

// The flow type a layout or attributes object stands for; nothing for another class.
std::optional<FeedFlow> feedFlowTypeOfLayout(const views::CollectionViewLayout* layout);
std::optional<FeedFlow> feedFlowTypeOfAttributes(const views::CollectionViewLayoutAttributes& attributes);

// A button that knows the cell it belongs to, until the cell is reused.
class DentButton : public views::Button {
public:
    std::weak_ptr<FeedRegularCell> cell;
};

class FeedRegularCell : public views::CollectionViewCell, public TagImageButtonDelegate, public PictureCell {
public:
    static constexpr double HeaderHeight = 70;
    static constexpr double HeaderMargin = 12;

    FeedRegularCell();
    ~FeedRegularCell() override;

    static std::shared_ptr<views::CollectionViewFlowLayout> flowLayoutForType(FeedFlow flowType);
    static double headerHeightForData(const FeedItemData::Ptr&, FeedFlow, double) { return HeaderHeight; }
    // 10 without a card; otherwise 16 + the tag plate's height (at least 10), measured once per width.
    static double footerHeightForData(const FeedItemData::Ptr& card, FeedFlow flowType, double cellWidth);
    // Sizes one flow layout for a collection view of `size`; false (and a console line) for an empty size.
    static bool updateLayout(views::CollectionViewLayout& layout, gfx::Size size);

    void configureCell(const FeedItemData::Ptr& card,
                       const std::shared_ptr<FeedRegularCellDelegate>& delegate);
    // While the feed is not shown its cells' content areas go, and the pictures they hold with them (the
    // cards keep theirs within the budget of pictures); each is made again for the same card on return.
    void releasePicture() override { letGoOfContentArea(); }
    void restorePicture() override;
    const FeedItemData::Ptr& dataForCell() const { return data_; }
    FeedFlow currentFlowType() const { return flowType_; }
    WheelActionItemPtr actionItemForCell() const;
    void multiSelectButtonPressed();
    bool isMultiSelected() const { return isMultiSelected_; }

    // The tag plate's buttons: a tap hands the token to the delegate; the special token is drawn in colour.
    void tagButtonPressed(TagImageButton& button) override;
    void tagButtonLongPressed(TagImageButton&) override {}
    bool specialTokenInColor() override { return true; }

    void prepareForReuse() override;
    void layoutSubviews() override;
    void applyLayoutAttributes(const views::CollectionViewLayoutAttributes& attributes) override;
    void willTransitionFromLayout(views::CollectionViewLayout* oldLayout,
                                  views::CollectionViewLayout* newLayout) override;
    void didTransitionFromLayout(views::CollectionViewLayout* oldLayout,
                                 views::CollectionViewLayout* newLayout) override;

    // The parts, for the screen and the tests.
    const std::shared_ptr<views::View>& headerView() const { return headerView_; }
    const std::shared_ptr<views::View>& categoryImageContainerView() const { return categoryContainer_; }
    const std::shared_ptr<views::Label>& titleLabel() const { return titleLabel_; }
    const std::shared_ptr<views::ImageView>& providerIconImage() const { return providerIcon_; }
    const std::shared_ptr<views::ImageView>& taggedIconImage() const { return taggedIcon_; }
    const std::shared_ptr<views::Label>& providerName() const { return providerName_; }
    const std::shared_ptr<views::Label>& timestampLabel() const { return timestampLabel_; }
    const std::shared_ptr<views::View>& mainView() const { return mainView_; }
    const std::shared_ptr<views::View>& footerView() const { return footerView_; }
    const std::shared_ptr<TagsPlateView>& tagsPlateView() const { return tagAreaView_; }
    const std::shared_ptr<views::View>& multiSelectView() const { return multiSelectView_; }
    const std::shared_ptr<views::View>& multiSelectCoverView() const { return multiSelectCover_; }
    const std::shared_ptr<views::ImageView>& multiSelectMarkImageView() const { return multiSelectMark_; }
    const std::shared_ptr<DentButton>& tagButton() const { return tagButton_; }
    const std::shared_ptr<DentButton>& locationButton() const { return locationButton_; }
    const std::shared_ptr<FeedContentAreaView>& contentAreaView() const { return contentArea_; }
    const std::vector<std::shared_ptr<views::ImageView>>& subCategoryImageViews() const {
        return categoryIcons_;
    }
    double flowProgress() const { return flowProgress_; }
    void setFlowType(FeedFlow flowType) { flowType_ = flowType; }
    void setFlowProgress(double progress) { flowProgress_ = progress; }

private:
    void build();
    void makeContentArea(const FeedItemData::Ptr& card,
                         const std::shared_ptr<FeedRegularCellDelegate>& delegate);
    void letGoOfContentArea();
    // Puts the card's tags on the plate. The plate shows only in the detailed mode, so its buttons are made
    // when the cell first lays out in that mode, once per card.
    void fillTagPlate();

    bool isMultiSelected_ = false;
    FeedFlow flowType_ = FeedFlow::Clean;
    std::shared_ptr<views::View> headerView_;
    std::shared_ptr<views::View> headerContent_;
    std::shared_ptr<views::View> categoryContainer_;
    std::shared_ptr<views::Label> titleLabel_;
    std::shared_ptr<views::ImageView> providerIcon_;
    std::shared_ptr<views::ImageView> taggedIcon_;
    std::shared_ptr<views::Label> providerName_;
    std::shared_ptr<views::Label> timestampLabel_;
    std::shared_ptr<views::View> mainView_;
    std::shared_ptr<views::View> footerView_;
    std::shared_ptr<TagsPlateView> tagAreaView_;
    bool tagPlateFilled_ = false;
    std::shared_ptr<DentButton> tagButton_;
    std::shared_ptr<DentButton> locationButton_;
    std::shared_ptr<views::View> multiSelectView_;
    std::shared_ptr<views::View> multiSelectCover_;
    std::shared_ptr<views::ImageView> multiSelectMark_;
    FeedItemData::Ptr data_;
    double flowProgress_ = 1;
    std::shared_ptr<FeedContentAreaView> contentArea_;
    std::weak_ptr<FeedRegularCellDelegate> delegate_;
    std::vector<std::shared_ptr<views::ImageView>> categoryIcons_;
    std::shared_ptr<views::CollectionViewTransitionLayout> transitionLayout_;
    std::string compressedTitle_, regularTitle_, detailedTitle_, gridTitle_;
};

// The day header above each section: "Sunday, 4 June 2017".
class FeedHeaderCollectionReusableView : public views::CollectionReusableView {
public:
    FeedHeaderCollectionReusableView();
    void configureWithDate(double seconds, const std::shared_ptr<CollectionDataSource>& delegate);
    // The title for a date (English names in every locale).
    static std::string titleForDate(double seconds);
    void layoutSubviews() override;
    const std::shared_ptr<views::Label>& titleLabel() const { return titleLabel_; }

private:
    std::shared_ptr<views::Label> titleLabel_;
    std::shared_ptr<views::ImageView> selectMarkView_;
    std::weak_ptr<CollectionDataSource> delegate_;
};

// The cell at the end of the feed with the activity indicator (first subview of its first subview).
class FeedLoadIndicatorCell : public views::CollectionViewCell {
public:
    FeedLoadIndicatorCell();
};

// The feed's collection view: one flow layout per view mode, sized once at its first layout, and the
// items' sizes.
class FeedCollectionView : public views::CollectionView {
public:
    explicit FeedCollectionView(const gfx::Rect& frame);
    static std::shared_ptr<FeedCollectionView> create(const gfx::Rect& frame);

    std::shared_ptr<views::CollectionViewFlowLayout> layoutForFlowType(FeedFlow flowType) const;
    void selectLayoutType(FeedFlow flowType, bool animated);
    // The item size for the layout in use; the data source gives the cards.
    gfx::Size sizeForItemAtIndexPath(views::CollectionViewLayout& layout, views::IndexPath indexPath,
                                     const CollectionDataSource* dataSource);
    void updateCollectionViewLayout();
    void layoutSubviews() override;
    bool didSetFrameSizes() const { return didSetFrameSizes_; }
    // Registers the cell, header and load-indicator classes.
    void registerFeedClasses();

private:
    bool didSetFrameSizes_ = false;
    std::shared_ptr<views::CollectionViewFlowLayout> layouts_[4];
};

}  // namespace murvel
