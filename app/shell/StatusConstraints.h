// The constraints that let a status banner grow out of a point at the top of its container and shrink back.
// The banner is centred, its bottom edge sits on the container's vertical middle, and two width constraints
// compete: "width = 0" at 900 keeps it collapsed, "width = 80 % of the container" (the animate-in constraint)
// at 250 loses until moveViewIn raises it to 999.
#pragma once

#include <memory>
#include <vector>

#include "views/LayoutConstraint.h"
#include "views/View.h"

namespace murvel {

class StatusConstraints {
public:
    static constexpr double CollapsedPriority = 250;
    static constexpr double ExpandedPriority = 999;

    // `height`: the banner's own height (the banner scene's height).
    StatusConstraints(const std::shared_ptr<views::View>& view, const std::shared_ptr<views::View>& container,
                      double height);

    void moveViewIn();
    void moveViewOut();

    std::vector<std::shared_ptr<views::LayoutConstraint>> animateInConstraints;

private:
    void setupConstraintsForView(const std::shared_ptr<views::View>& view,
                                 const std::shared_ptr<views::View>& container, double height);
    void setPriority(double priority);
    std::weak_ptr<views::View> container_;
};

}  // namespace murvel
