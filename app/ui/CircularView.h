// Buttons spread over the upper arc of a circle, from 30 degrees to 150 degrees in equal steps, each with its
// checkmark further out on the same ray; the whole view turns by `rotation` half turns.
#pragma once

#include <memory>
#include <vector>

#include "views/View.h"

namespace murvel {

class CircularView : public views::View {
public:
    using View::View;

    // One checkmark per button; the arc needs at least two buttons.
    std::vector<std::shared_ptr<views::View>> buttons;
    std::vector<std::shared_ptr<views::View>> checkmarks;
    // How far in from the bounds' half width the arc runs.
    double centerX = 0;

    double rotation() const { return rotation_; }
    void setRotation(double halfTurns);

    void layoutSubviews() override;

private:
    double rotation_ = 0;
};

}  // namespace murvel
