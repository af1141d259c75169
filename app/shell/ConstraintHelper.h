// Builds layout constraints in code (all with multiplier 1): views stacked top to bottom in a container,
// a view centred in a container, fixed sizes. A width is a number (fixed), another view (the same width) or
// nothing; a height is a number or nothing.
#pragma once

#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "views/View.h"

namespace murvel {

class ConstraintHelper {
public:
    using Width = std::variant<std::monostate, double, std::shared_ptr<views::View>>;

    static void verticallyConstrainView(const std::shared_ptr<views::View>& view,
                                        const std::shared_ptr<views::View>& container,
                                        const std::shared_ptr<views::View>& previousView, bool isLastView,
                                        const Width& elementWidth, std::optional<double> elementHeight);
    static void verticallyConstrainViews(const std::vector<std::shared_ptr<views::View>>& views,
                                         const std::shared_ptr<views::View>& container, const Width& width,
                                         std::optional<double> elementHeight);
    static void centerConstrainView(const std::shared_ptr<views::View>& view,
                                    const std::shared_ptr<views::View>& container, double width,
                                    double height);
    static void constrainView(const std::shared_ptr<views::View>& view, std::optional<double> width,
                              std::optional<double> height);
    static void verticallyConstrainView(const std::shared_ptr<views::View>& view, double height);
};

}  // namespace murvel
