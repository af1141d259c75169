// Constraints that keep content clear of the window's safe area, set once when made: the top one takes the
// key window's top inset but at least 20 points (the status bar), the bottom one the bottom inset.
#pragma once

#include <memory>

#include "views/LayoutConstraint.h"

namespace murvel {

class TopSafeAreaContraint {
public:
    static double constant();
    // `item`'s top at the constant below `container`'s top.
    static std::shared_ptr<views::LayoutConstraint> install(const std::shared_ptr<views::View>& item,
                                                            const std::shared_ptr<views::View>& container);
};

class BottomSafeAreaContraint {
public:
    static double constant();
    // `item`'s bottom at the constant above `container`'s bottom.
    static std::shared_ptr<views::LayoutConstraint> install(const std::shared_ptr<views::View>& item,
                                                            const std::shared_ptr<views::View>& container);
};

}  // namespace murvel
