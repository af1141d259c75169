// The coloured menu bar at the bottom of the screen, drawn with layers: each item has its own colour block,
// an icon, a selected icon, a label and a badge dot. Masks in the base colour cover everything but the
// selected item (the lower pair in the base colour lightened, the upper pair black at the darken amount, so
// that together they show exactly the base colour and dim the icons between them). A change of selection
// slides the masks, the trailing one 0.12 s behind.
//
// The bar reports taps through blocks and never selects by itself: its owner selects by index or id.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "gfx/Color.h"
#include "views/View.h"

namespace gfx {
class Image;
}
namespace views {
class Layer;
class TextLayer;
}  // namespace views

namespace murvel {

struct TabBarItem {
    std::string id;  // empty: "MenuItem-<index>"
    std::shared_ptr<gfx::Image> image;
    std::shared_ptr<gfx::Image> selectedImage;  // null: the image
    std::string label;
    std::optional<gfx::Color> color;
    std::function<void()> action;
};

class ColoredTabBarView : public views::View {
public:
    // What selectedMenuId answers without a valid selection; equals no item id.
    static constexpr const char* NoSelection = "<no selection>";

    static std::shared_ptr<ColoredTabBarView> create(const gfx::Rect& frame = {});
    explicit ColoredTabBarView(const gfx::Rect& frame);
    void awakeFromNib();

    void configureMenu(const std::vector<TabBarItem>& items, double margins);
    void selectMenuItem(long index, bool animated);
    void selectMenuItemWithId(const std::string& id, bool animated);
    std::string selectedMenuId() const;
    long selectedItem() const { return selectedItem_; }
    long indexForId(const std::string& id) const;
    void showBadgeForItem(long index, bool visible);
    void setPrimaryColor(const gfx::Color& color);
    void setDarkenAmount(double amount);
    double darkenAmount() const { return darkenAmount_; }
    const gfx::Color& baseColor() const { return baseColor_; }
    const gfx::Color& darkBlueColor() const { return darkBlueColor_; }
    const gfx::Color& darkenColor() const { return darkenColor_; }
    void onButtonTap(std::function<void(long)> block) { onTap_ = std::move(block); }
    void onSameButtonTap(std::function<void(long)> block) { onSameTap_ = std::move(block); }
    double margins() const { return margins_; }
    double unitWidth() const { return unitWidth_; }
    size_t itemCount() const { return menuIdArray_.size(); }
    const std::vector<std::string>& menuIdArray() const { return menuIdArray_; }

    const std::shared_ptr<views::Layer>& colorLayer() const { return colorLayer_; }
    const std::shared_ptr<views::Layer>& iconLayer() const { return iconLayer_; }
    const std::shared_ptr<views::Layer>& badgeLayer() const { return badgeLayer_; }
    const std::shared_ptr<views::Layer>& selectionLayerLeft() const { return selectionLayerLeft_; }
    const std::shared_ptr<views::Layer>& selectionLayerRight() const { return selectionLayerRight_; }
    const std::shared_ptr<views::Layer>& selectionLayerTopLeft() const { return selectionLayerTopLeft_; }
    const std::shared_ptr<views::Layer>& selectionLayerTopRight() const { return selectionLayerTopRight_; }

    // The bottom safe-area inset under the bar (the items sit higher with one).
    void setBottomSafeInset(double inset) {
        bottomSafeInset_ = inset;
        setNeedsLayout();
    }
    void layoutSubviews() override;

    // Button events (also for tests).
    void onButtonDown(long index);
    void onButtonCancel(long index);
    void onButtonUp(long index);

private:
    void setupDefaults();
    void setupLayers();
    void setupLayerColors();
    void clearContent();
    void layoutButton(long index);
    double fittingLabelSize() const;
    void refreshSelection(bool animated);
    void slideAnimateTo(long target, views::Layer& left, views::Layer& right);
    double maskLeftX(long target) const;

    std::shared_ptr<views::Layer> colorLayer_, bottomSelectionLayer_, iconLayer_, topSelectionLayer_,
        badgeLayer_;
    std::shared_ptr<views::Layer> selectionLayerLeft_, selectionLayerRight_, selectionLayerTopLeft_,
        selectionLayerTopRight_;
    double margins_ = 0;
    double unitWidth_ = 0;
    double labelFontSize_ = 12;  // the labels' one size, set with the unit width
    std::function<void(long)> onTap_, onSameTap_;
    long selectedItem_ = 0;
    std::vector<std::function<void()>> actions_;
    std::map<std::string, long> menuIds_;
    std::vector<std::string> menuIdArray_;
    gfx::Color baseColor_;
    double darkenAmount_ = 0.3;
    double bottomSafeInset_ = 0;
    gfx::Color darkBlueColor_, darkenColor_;
};

}  // namespace murvel
