// Recognizes a quick stroke in one of the allowed directions: 50 points along the direction within 0.5 s,
// straying sideways by at most half of that.
#pragma once

#include "views/GestureRecognizer.h"

namespace views {

namespace SwipeDirection {
constexpr unsigned Right = 1 << 0;
constexpr unsigned Left = 1 << 1;
constexpr unsigned Up = 1 << 2;
constexpr unsigned Down = 1 << 3;
}  // namespace SwipeDirection

class SwipeGestureRecognizer : public GestureRecognizer {
public:
    using GestureRecognizer::GestureRecognizer;

    unsigned direction = SwipeDirection::Right;
    int numberOfTouchesRequired = 1;
    static constexpr double minimumDistance = 50;
    static constexpr double maximumDuration = 0.5;

    void touchesBegan(const TouchSet& touches, const Event& event) override;
    void touchesMoved(const TouchSet& touches, const Event& event) override;
    void touchesEnded(const TouchSet& touches, const Event& event) override;

private:
    gfx::Point start_;
    double startTime_ = 0;
};

}  // namespace views
