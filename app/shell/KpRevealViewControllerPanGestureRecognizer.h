// The reveal container's drag: a pan that must show horizontal intent. Once the finger has moved more than
// 5 points sideways from where it touched down it is a drag (and may then drift vertically); more than 5
// points up or down first, and it fails.
#pragma once

#include "views/PanGestureRecognizer.h"

namespace murvel {

class KpRevealViewControllerPanGestureRecognizer : public views::PanGestureRecognizer {
public:
    using views::PanGestureRecognizer::PanGestureRecognizer;

    bool dragging = false;
    gfx::Point beginPoint;

    void touchesBegan(const views::TouchSet& touches, const views::Event& event) override;
    void touchesMoved(const views::TouchSet& touches, const views::Event& event) override;
};

}  // namespace murvel
