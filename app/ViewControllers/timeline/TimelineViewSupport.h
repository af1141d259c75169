// What the files of TimelineView share.
#pragma once

#include "views/Transaction.h"

namespace murvel {

// Half the width of the axis band down the middle of the view: no disc sits in it, and a tap in it zooms in.
constexpr double kAxisBandHalf = 20;

// Changes to the disc and ruler layers take effect at once: they move on the frame loop, not by implicit
// animations.
struct WithoutActions {
    WithoutActions() {
        views::Transaction::begin();
        views::Transaction::setDisableActions(true);
    }
    ~WithoutActions() { views::Transaction::commit(); }
};

}  // namespace murvel
