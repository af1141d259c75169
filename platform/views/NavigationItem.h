// What a screen puts into the navigation bar above it: a title and the bar-button items at its left, each
// showing a custom view. The bar that draws them reads the items; the screen adds and removes them.
#pragma once

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "views/View.h"

namespace views {

class BarButtonItem {
public:
    explicit BarButtonItem(std::shared_ptr<View> customView) : customView_(std::move(customView)) {}
    const std::shared_ptr<View>& customView() const { return customView_; }

private:
    std::shared_ptr<View> customView_;
};

class NavigationItem {
public:
    std::string title;

    const std::vector<std::shared_ptr<BarButtonItem>>& leftBarButtonItems() const { return left_; }
    void setLeftBarButtonItems(std::vector<std::shared_ptr<BarButtonItem>> items, bool /*animated*/ = false) {
        left_ = std::move(items);
    }

private:
    std::vector<std::shared_ptr<BarButtonItem>> left_;
};

}  // namespace views
