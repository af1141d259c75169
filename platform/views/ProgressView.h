// A bar that fills from the left with the progress (0..1).
#pragma once

#include <memory>

#include "views/View.h"

namespace views {

class ProgressView : public View {
public:
    using View::View;
    static std::shared_ptr<ProgressView> create(const gfx::Rect& frame = {}) {
        return std::make_shared<ProgressView>(frame);
    }

    double progress() const { return progress_; }
    // Clamped to 0..1 (not a number counts as 0).
    void setProgress(double progress, bool animated = false);
    gfx::Color progressTintColor = gfx::Color::fromRGB255(0, 122, 255);
    gfx::Color trackTintColor = gfx::Color::fromWhite(0.85);

    gfx::Size sizeThatFits(gfx::Size size) const override { return {size.width > 0 ? size.width : 150, 4}; }
    void drawRect(gfx::Context& context, const gfx::Rect& rect) override;

private:
    double progress_ = 0;
};

}  // namespace views
