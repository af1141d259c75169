// What a screen puts into a navigation bar: a title and bar-button items at its left and right. A bar-button
// item shows a custom view, or a title or an image that the bar draws as a button sending the item's action.
// Title text attributes are kept per control state; an item without its own takes those of the shared
// appearance (set once for the whole application), and a state without any takes the normal state's.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gfx/Color.h"
#include "gfx/Font.h"
#include "gfx/Image.h"
#include "views/View.h"

namespace views {

class Button;

// The font and colour of a bar's or an item's texts; what is unset comes from the next place looked at.
struct TextAttributes {
    std::optional<gfx::Font> font;
    std::optional<gfx::Color> foregroundColor;
    bool operator==(const TextAttributes&) const = default;
};

// Text attributes per control state (views::ControlState values).
class StateTextAttributes {
public:
    void set(const TextAttributes& attributes, unsigned state) { table_[state] = attributes; }
    // The state's own attributes, else the normal state's; nothing when neither was set.
    std::optional<TextAttributes> lookup(unsigned state) const;
    bool has(unsigned state) const { return table_.count(state) != 0; }
    // The attributes for a state, each part from `own` where set there, else from `shared`.
    static TextAttributes merged(const StateTextAttributes& own, const StateTextAttributes& shared,
                                 unsigned state);
    void clear() { table_.clear(); }

private:
    std::map<unsigned, TextAttributes> table_;
};

class BarButtonItem : public std::enable_shared_from_this<BarButtonItem> {
public:
    using Action = std::function<void(BarButtonItem& sender)>;

    explicit BarButtonItem(std::shared_ptr<View> customView) : customView_(std::move(customView)) {}
    BarButtonItem(std::string title, Action action) : title_(std::move(title)), action_(std::move(action)) {}
    BarButtonItem(std::shared_ptr<gfx::Image> image, Action action)
        : image_(std::move(image)), action_(std::move(action)) {}

    const std::shared_ptr<View>& customView() const { return customView_; }
    const std::optional<std::string>& title() const { return title_; }
    void setTitle(std::optional<std::string> title);
    const std::shared_ptr<gfx::Image>& image() const { return image_; }
    void setImage(std::shared_ptr<gfx::Image> image);
    void setAction(Action action) { action_ = std::move(action); }
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled);
    // Runs the action (what a tap on the item's button does); nothing while disabled.
    void sendAction();

    void setTitleTextAttributes(const TextAttributes& attributes, unsigned state);
    // The attributes in force for a state: the item's own, else the shared appearance's, each falling back
    // to its normal state; unset parts take the defaults (system font 17, the bar's tint).
    TextAttributes titleTextAttributes(unsigned state) const;

    // What the bar shows for the item: the custom view, or a button made once for the title or image and
    // brought up to date with every change.
    std::shared_ptr<View> view();

    // The title text attributes of every bar-button item of the application.
    static StateTextAttributes& appearance();

private:
    void refreshButton();

    std::shared_ptr<View> customView_;
    std::optional<std::string> title_;
    std::shared_ptr<gfx::Image> image_;
    Action action_;
    bool enabled_ = true;
    StateTextAttributes attributes_;
    std::shared_ptr<Button> button_;
};

class NavigationItem {
public:
    std::string title;

    const std::vector<std::shared_ptr<BarButtonItem>>& leftBarButtonItems() const { return left_; }
    void setLeftBarButtonItems(std::vector<std::shared_ptr<BarButtonItem>> items, bool animated = false);
    const std::vector<std::shared_ptr<BarButtonItem>>& rightBarButtonItems() const { return right_; }
    void setRightBarButtonItems(std::vector<std::shared_ptr<BarButtonItem>> items, bool animated = false);
    void setLeftBarButtonItem(std::shared_ptr<BarButtonItem> item) {
        setLeftBarButtonItems(item ? std::vector{item} : std::vector<std::shared_ptr<BarButtonItem>>{});
    }
    void setRightBarButtonItem(std::shared_ptr<BarButtonItem> item) {
        setRightBarButtonItems(item ? std::vector{item} : std::vector<std::shared_ptr<BarButtonItem>>{});
    }

    // Told when the items change, so that the bar showing this item lays itself out again.
    std::function<void()> onChange;

private:
    std::vector<std::shared_ptr<BarButtonItem>> left_;
    std::vector<std::shared_ptr<BarButtonItem>> right_;
};

}  // namespace views
