/*
 * Installs five constraints on a banner and its container, then shows or hides the banner by
 * changing the priority of one of them. No constraint is added or removed after construction, so
 * moving in and out can be repeated in any order.
 */
#include "shell/StatusConstraints.h"

namespace murvel {

using views::LayoutAttribute;
using views::LayoutConstraint;

StatusConstraints::StatusConstraints(const std::shared_ptr<views::View>& view,
                                     const std::shared_ptr<views::View>& container, double height) {
    setupConstraintsForView(view, container, height);
}

void StatusConstraints::setupConstraintsForView(const std::shared_ptr<views::View>& view,
                                                const std::shared_ptr<views::View>& container,
                                                double height) {
    // Held weakly, so these constraints don't keep the container alive.
    container_ = container;
    auto collapsed =
        LayoutConstraint::create(view, LayoutAttribute::Width, nullptr, LayoutAttribute::Width, 1, 0);
    collapsed->setPriority(900);
    // Once it wins, a container 390 points wide gives a banner of 312.
    auto wide =
        LayoutConstraint::create(view, LayoutAttribute::Width, container, LayoutAttribute::Width, 0.8, 0);
    wide->setPriority(CollapsedPriority);
    auto tall =
        LayoutConstraint::create(view, LayoutAttribute::Height, nullptr, LayoutAttribute::Height, 1, height);
    auto centreX =
        LayoutConstraint::create(view, LayoutAttribute::CenterX, container, LayoutAttribute::CenterX, 1, 0);
    centreX->setPriority(750);
    auto bottom =
        LayoutConstraint::create(view, LayoutAttribute::Bottom, container, LayoutAttribute::CenterY, 1, 0);
    bottom->setPriority(750);
    // Sizes first, so that the centring works on the final width and height.
    for (const auto& constraint : {collapsed, wide, tall, centreX, bottom}) {
        constraint->setActive(true);
        container->addConstraint(constraint);
    }
    // Only the wide constraint changes priority later. It must pass below and above the 900 of the
    // collapsed one, which 250 and 999 do.
    animateInConstraints = {wide};
}

void StatusConstraints::setPriority(double priority) {
    views::View::animate(0.3, [&] {
        for (const auto& constraint : animateInConstraints) constraint->setPriority(priority);
        // Laying out inside the animation block lets the new width animate instead of jumping at
        // the next layout pass.
        if (auto container = container_.lock()) container->layoutIfNeeded();
    });
}

void StatusConstraints::moveViewIn() {
    setPriority(ExpandedPriority);
}
void StatusConstraints::moveViewOut() {
    setPriority(CollapsedPriority);
}

}  // namespace murvel
