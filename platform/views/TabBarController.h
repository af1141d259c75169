// A container that shows one of its child controllers at a time, chosen by the tab bar along its bottom
// edge. Each child has a tab-bar item: a title, an image, an image for the selected state and an optional
// badge text. The item's title takes its font and colour per state from the item, else from the shared
// appearance of all tab-bar items, else the defaults.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gfx/Image.h"
#include "views/Control.h"
#include "views/ImageView.h"
#include "views/Label.h"
#include "views/NavigationItem.h"
#include "views/ViewController.h"

namespace views {

class TabBarItem {
public:
    TabBarItem() = default;
    TabBarItem(std::string title, std::shared_ptr<gfx::Image> image,
               std::shared_ptr<gfx::Image> selectedImage = nullptr)
        : title(std::move(title)), image(std::move(image)), selectedImage(std::move(selectedImage)) {}
    virtual ~TabBarItem() = default;

    std::string title;
    std::shared_ptr<gfx::Image> image;
    // Without one the selected item shows `image`.
    std::shared_ptr<gfx::Image> selectedImage;
    // A short text in a red bubble at the image's top right; nothing or empty: no bubble.
    std::optional<std::string> badgeValue;
    int tag = 0;

    void setTitleTextAttributes(const TextAttributes& attributes, unsigned state) {
        attributes_.set(attributes, state);
    }
    // The item's own, else the shared appearance's (each falling back to its normal state), else the
    // defaults: system font 10, grey, and the bar's tint when selected.
    TextAttributes titleTextAttributes(unsigned state) const;

    static StateTextAttributes& appearance();

private:
    StateTextAttributes attributes_;
};

// One item's place in the bar: the image above the title, the badge over the image's corner.
class TabBarButton : public Control {
public:
    explicit TabBarButton(std::shared_ptr<TabBarItem> item);
    const std::shared_ptr<TabBarItem>& item() const { return item_; }
    const std::shared_ptr<Label>& titleLabel() const { return title_; }
    const std::shared_ptr<ImageView>& imageView() const { return image_; }
    const std::shared_ptr<Label>& badgeLabel() const { return badge_; }
    // Brings the pictures, texts and colours up to date with the item and the selection.
    void refresh(gfx::Color selectedTint);
    void layoutSubviews() override;

private:
    std::shared_ptr<TabBarItem> item_;
    std::shared_ptr<ImageView> image_;
    std::shared_ptr<Label> title_;
    std::shared_ptr<Label> badge_;
};

class TabBar : public View {
public:
    static constexpr double Height = 49;

    explicit TabBar(const gfx::Rect& frame = {});

    const std::vector<std::shared_ptr<TabBarItem>>& items() const { return items_; }
    void setItems(std::vector<std::shared_ptr<TabBarItem>> items);
    // The selected item's position, or -1.
    int selectedIndex() const { return selected_; }
    void setSelectedIndex(int index);
    // The title colour of the selected item when the item names none.
    gfx::Color tintColor = gfx::Color::fromRGB255(0, 122, 255);
    gfx::Color barTintColor = gfx::Color::fromWhite(0.97);
    // Told when a person taps an item (not when the selection is set from code).
    std::function<void(int index)> onTap;
    // Re-reads every item (after its title, pictures or badge changed).
    void refresh();

    const std::vector<std::shared_ptr<TabBarButton>>& buttons() const { return buttons_; }
    gfx::Size sizeThatFits(gfx::Size size) const override;
    void layoutSubviews() override;

private:
    std::vector<std::shared_ptr<TabBarItem>> items_;
    std::vector<std::shared_ptr<TabBarButton>> buttons_;
    int selected_ = -1;
};

class TabBarController;

class TabBarControllerDelegate {
public:
    virtual ~TabBarControllerDelegate() = default;
    virtual bool shouldSelectViewController(TabBarController&, ViewController&) { return true; }
    virtual void didSelectViewController(TabBarController&, ViewController&) {}
};

class TabBarController : public ViewController {
public:
    TabBarController();

    // The children in tab order with their items (a child without an item gets one titled as the child).
    void setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers,
                            std::vector<std::shared_ptr<TabBarItem>> items = {});
    std::vector<std::shared_ptr<ViewController>> viewControllers() const { return controllers_; }
    std::shared_ptr<TabBarItem> tabBarItemAt(int index) const;
    // Replaces the item of the tab at `index`.
    void setTabBarItem(int index, std::shared_ptr<TabBarItem> item);

    int selectedIndex() const { return selected_; }
    // Shows the child at `index` (an index out of range changes nothing). Not asked of the delegate.
    void setSelectedIndex(int index);
    std::shared_ptr<ViewController> selectedViewController() const;
    void setSelectedViewController(const std::shared_ptr<ViewController>& controller);

    const std::shared_ptr<TabBar>& tabBar() const { return tabBar_; }
    // Held weakly.
    std::weak_ptr<TabBarControllerDelegate> delegate;

    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;

private:
    // A tap on the bar: asks the delegate, selects, tells the delegate.
    void tapped(int index);
    void layoutSelected();
    // Takes the shown child out of the container (view and parent).
    void removeShown();

    std::vector<std::shared_ptr<ViewController>> controllers_;
    std::shared_ptr<TabBar> tabBar_;
    int selected_ = -1;
};

}  // namespace views
