// A simple layout rule between a view and the view it is installed on (usually its superview): one edge or
// centre line of `item` equals the same line of the container's bounds plus `constant`. The container
// applies its constraints whenever it lays itself out (after layoutSubviews), so changing the constant
// inside an animation block and calling layoutIfNeeded there animates the move.
#pragma once

#include <memory>

namespace views {

class View;

enum class LayoutAttribute { Left, Right, Top, Bottom, CenterX, CenterY };

class LayoutConstraint {
public:
    LayoutConstraint(const std::shared_ptr<View>& item, LayoutAttribute attribute, double constant = 0);
    // Made and installed on the item's superview (or `container` when given).
    static std::shared_ptr<LayoutConstraint> install(const std::shared_ptr<View>& item, LayoutAttribute attribute,
                                                     double constant = 0, const std::shared_ptr<View>& container = nullptr);

    double constant() const { return constant_; }
    // Marks the container for layout; the item moves at its next layout pass.
    void setConstant(double constant);
    LayoutAttribute attribute() const { return attribute_; }
    std::shared_ptr<View> item() const { return item_.lock(); }
    std::shared_ptr<View> container() const { return container_.lock(); }

    // Moves the item (its center) so that the rule holds; called by the container's layout.
    void apply(const View& container) const;

private:
    friend class View;
    std::weak_ptr<View> item_;
    std::weak_ptr<View> container_;
    LayoutAttribute attribute_;
    double constant_;
};

}  // namespace views
