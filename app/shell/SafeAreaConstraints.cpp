/*
 * Turns the main screen's safe area insets into layout constants and installs them as edge
 * constraints on a container, which the caller gets back to adjust or remove later.
 */
#include "shell/SafeAreaConstraints.h"

#include <algorithm>

#include "views/Screen.h"
#include "views/View.h"

namespace murvel {

double TopSafeAreaContraint::constant() {
    // An inset of 47 gives 47, an inset of 0 gives 20.
    return std::max(views::Screen::main().safeAreaInsets().top, 20.0);
}

double BottomSafeAreaContraint::constant() {
    return std::max(views::Screen::main().safeAreaInsets().bottom, 0.0);
}

std::shared_ptr<views::LayoutConstraint> TopSafeAreaContraint::install(
    const std::shared_ptr<views::View>& item, const std::shared_ptr<views::View>& container) {
    auto c = views::LayoutConstraint::create(item, views::LayoutAttribute::Top, container,
                                             views::LayoutAttribute::Top, 1, constant());
    container->addConstraint(c);
    return c;
}

std::shared_ptr<views::LayoutConstraint> BottomSafeAreaContraint::install(
    const std::shared_ptr<views::View>& item, const std::shared_ptr<views::View>& container) {
    // The constant is negated because y grows downwards: with an inset of 34 the item's bottom
    // lies at the container's bottom minus 34.
    auto c = views::LayoutConstraint::create(item, views::LayoutAttribute::Bottom, container,
                                             views::LayoutAttribute::Bottom, 1, -constant());
    container->addConstraint(c);
    return c;
}

}  // namespace murvel
