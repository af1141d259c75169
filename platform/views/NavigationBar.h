// A bar along the top of a screen that shows the top navigation item of its stack: the title centred, the
// item's left bar-button items from the left edge and its right ones from the right edge. Its look (bar
// tint, translucency, title font and colour) is its own where set, else the shared appearance's, else the
// default. A bar whose delegate places it attached to the top draws its background up under the status bar.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "views/Label.h"
#include "views/NavigationItem.h"
#include "views/View.h"

namespace views {

enum class BarPosition { Any = 0, Bottom = 1, Top = 2, TopAttached = 3 };

class NavigationBar;

class BarPositioningDelegate {
public:
    virtual ~BarPositioningDelegate() = default;
    virtual BarPosition positionForBar(NavigationBar& bar) = 0;
};

struct NavigationBarAppearance {
    std::optional<gfx::Color> barTintColor;
    std::optional<bool> translucent;
    TextAttributes titleTextAttributes;
};

class NavigationBar : public View {
public:
    static constexpr double DefaultHeight = 44;
    static constexpr double ItemMargin = 8;

    explicit NavigationBar(const gfx::Rect& frame = {});
    static std::shared_ptr<NavigationBar> create(const gfx::Rect& frame = {});

    // Every navigation bar of the application, unless the bar sets its own.
    static NavigationBarAppearance& appearance();

    const std::vector<std::shared_ptr<NavigationItem>>& items() const { return items_; }
    void setItems(std::vector<std::shared_ptr<NavigationItem>> items, bool animated = false);
    void pushNavigationItem(std::shared_ptr<NavigationItem> item, bool animated = false);
    std::shared_ptr<NavigationItem> popNavigationItem(bool animated = false);
    std::shared_ptr<NavigationItem> topItem() const { return items_.empty() ? nullptr : items_.back(); }

    gfx::Color barTintColor() const;
    void setBarTintColor(std::optional<gfx::Color> color);
    bool isTranslucent() const;
    void setTranslucent(std::optional<bool> translucent);
    // The title's font and colour in force.
    TextAttributes titleTextAttributes() const;
    void setTitleTextAttributes(const TextAttributes& attributes);

    // Held weakly. Without one the bar's position is Any.
    std::weak_ptr<BarPositioningDelegate> delegate;
    BarPosition barPosition() const;

    const std::shared_ptr<Label>& titleLabel() const { return title_; }
    const std::shared_ptr<View>& backgroundView() const { return background_; }

    gfx::Size sizeThatFits(gfx::Size size) const override;
    void layoutSubviews() override;

private:
    void itemsChanged();

    std::vector<std::shared_ptr<NavigationItem>> items_;
    std::optional<gfx::Color> barTint_;
    std::optional<bool> translucent_;
    TextAttributes titleAttributes_;
    std::shared_ptr<View> background_;
    std::shared_ptr<Label> title_;
    std::vector<std::shared_ptr<View>> itemViews_;
};

}  // namespace views
