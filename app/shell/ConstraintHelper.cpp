/*
 * Turns requests for stacking, centring and sizing into single constraints. Those that tie a view
 * to its container or to its neighbour are added to the container, fixed sizes to the view itself,
 * and an equal width to the view that it is taken from. Stacking a list repeats the form for one
 * view, handing on the view placed before.
 */
#include "shell/ConstraintHelper.h"

#include "views/LayoutConstraint.h"

namespace murvel {

using views::LayoutAttribute;
using views::LayoutConstraint;

void ConstraintHelper::verticallyConstrainView(const std::shared_ptr<views::View>& view,
                                               const std::shared_ptr<views::View>& container,
                                               const std::shared_ptr<views::View>& previousView,
                                               bool isLastView, const Width& elementWidth,
                                               std::optional<double> elementHeight) {
    // The first view of a stack has no previous view and hangs from the container's top instead.
    if (previousView) {
        container->addConstraint(
            LayoutConstraint::create(view, LayoutAttribute::Top, previousView, LayoutAttribute::Bottom));
    } else {
        container->addConstraint(
            LayoutConstraint::create(view, LayoutAttribute::Top, container, LayoutAttribute::Top));
    }
    container->addConstraint(
        LayoutConstraint::create(view, LayoutAttribute::Left, container, LayoutAttribute::Left));
    container->addConstraint(
        LayoutConstraint::create(view, LayoutAttribute::Right, container, LayoutAttribute::Right));
    // Closes the chain from the container's top to its bottom, which ties the container's height
    // to the heights of the stacked views.
    if (isLastView) {
        container->addConstraint(
            LayoutConstraint::create(view, LayoutAttribute::Bottom, container, LayoutAttribute::Bottom));
    }
    // A fixed width names no second view, so the number is passed as the constant after the
    // multiplier 1. An empty variant or a null view adds no width constraint, leaving the width to
    // the left and right pins.
    if (const double* width = std::get_if<double>(&elementWidth)) {
        view->addConstraint(LayoutConstraint::create(view, LayoutAttribute::Width, nullptr,
                                                     LayoutAttribute::Width, 1, *width));
    } else if (const auto* other = std::get_if<std::shared_ptr<views::View>>(&elementWidth);
               other && *other) {
        (*other)->addConstraint(
            LayoutConstraint::create(view, LayoutAttribute::Width, *other, LayoutAttribute::Width));
    }
    // The call with two arguments picks the overload that fixes the height.
    if (elementHeight) verticallyConstrainView(view, *elementHeight);
}

// The same width and height rules go to each view. An empty list adds nothing; a single view is
// both first and last, so it is pinned to the container's top and bottom.
void ConstraintHelper::verticallyConstrainViews(const std::vector<std::shared_ptr<views::View>>& views,
                                                const std::shared_ptr<views::View>& container,
                                                const Width& width, std::optional<double> elementHeight) {
    std::shared_ptr<views::View> previous;
    for (size_t i = 0; i < views.size(); ++i) {
        verticallyConstrainView(views[i], container, previous, i + 1 == views.size(), width, elementHeight);
        previous = views[i];
    }
}

// Centring fixes only the middle point, so both sizes are required here.
void ConstraintHelper::centerConstrainView(const std::shared_ptr<views::View>& view,
                                           const std::shared_ptr<views::View>& container, double width,
                                           double height) {
    container->addConstraint(
        LayoutConstraint::create(view, LayoutAttribute::CenterX, container, LayoutAttribute::CenterX));
    container->addConstraint(
        LayoutConstraint::create(view, LayoutAttribute::CenterY, container, LayoutAttribute::CenterY));
    constrainView(view, width, height);
}

// A size left out gets no constraint and stays open to others.
void ConstraintHelper::constrainView(const std::shared_ptr<views::View>& view, std::optional<double> width,
                                     std::optional<double> height) {
    if (width)
        view->addConstraint(LayoutConstraint::create(view, LayoutAttribute::Width, nullptr,
                                                     LayoutAttribute::Width, 1, *width));
    if (height) verticallyConstrainView(view, *height);
}

void ConstraintHelper::verticallyConstrainView(const std::shared_ptr<views::View>& view, double height) {
    view->addConstraint(
        LayoutConstraint::create(view, LayoutAttribute::Height, nullptr, LayoutAttribute::Height, 1, height));
}

}  // namespace murvel
