// The segmented sub-menu under the top bar: equally wide words or icons, each with a short bar under it. The
// items are cut out of two coloured areas by a mask, so that four colours of the view colour the whole row:
// light for the unselected items, dark for the selected one (upper part the words and icons, lower part the
// bars). A highlight shows under the finger while an item is pressed; a tap selects the item (sliding over
// 0.3 s) and then reports it.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "gfx/Color.h"
#include "shell/MainViewBaseViewController.h"
#include "ui/Theme.h"
#include "views/View.h"

namespace views {
class Layer;
}

namespace murvel {

class SubMenuView : public views::View {
public:
    static std::shared_ptr<SubMenuView> create(const gfx::Rect& frame = {});
    explicit SubMenuView(const gfx::Rect& frame);
    void awakeFromNib();

    void configureMenu(const std::vector<SubMenuItem>& items) { configureMenu(items, 2); }
    void configureMenu(const std::vector<SubMenuItem>& items, double margin);
    void selectMenuItem(long index);
    void onButtonTap(std::function<void(long)> block) { onTap_ = std::move(block); }
    void setBaseFontSize(double size) {
        fontSize_ = size;
        setNeedsLayout();
    }
    void setTouchColor(const gfx::Color& touch, const gfx::Color& selectedTop,
                       const gfx::Color& selectedBottom, const gfx::Color& unselectedTop,
                       const gfx::Color& unselectedBottom);

    long selectedItem() const { return selectedItem_; }
    double unitWidth() const { return unitWidth_; }
    double unitHeight() const { return unitHeight_; }
    double leftRightUnitMargin() const { return margin_; }
    size_t itemCount() const { return itemIsIcon_.size(); }
    const std::shared_ptr<views::Layer>& mainLayer() const { return mainLayer_; }
    const std::shared_ptr<views::Layer>& mainSubLayer() const { return mainSubLayer_; }
    const std::shared_ptr<views::Layer>& maskLayer() const { return maskLayer_; }
    const std::shared_ptr<views::Layer>& selectionLayer() const { return selectionLayer_; }
    const std::shared_ptr<views::Layer>& selectionSubLayer() const { return selectionSubLayer_; }
    const std::shared_ptr<views::Layer>& touchLayer() const { return touchLayer_; }

    void layoutSubviews() override;

    void onButtonDown(long index);
    void onButtonCancel(long index);
    void onButtonUp(long index);

private:
    void setupLayerColors();
    gfx::Rect cellFrame(long index) const;
    void placeSelection(long index);
    void placeTouch(long index);

    std::shared_ptr<views::Layer> mainLayer_, mainSubLayer_, maskLayer_, selectionLayer_, selectionSubLayer_,
        touchLayer_;
    double fontSize_ = 17;
    gfx::Color touchColor_ = Theme::color(ColorRole::subMenuTouch, 0.5);
    gfx::Color lightTopColor_ = Theme::color(ColorRole::subMenuTop);
    gfx::Color lightBottomColor_ = Theme::color(ColorRole::subMenuBottom);
    gfx::Color darkTopColor_ = Theme::color(ColorRole::subMenuSelectedTop);
    gfx::Color darkBottomColor_ = Theme::color(ColorRole::subMenuSelectedBottom);
    double unitWidth_ = 0;
    double unitHeight_ = 0;
    double margin_ = 2;
    std::function<void(long)> onTap_;
    long selectedItem_ = 0;
    std::vector<bool> itemIsIcon_;
};

}  // namespace murvel
