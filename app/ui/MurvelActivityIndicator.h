// The application's wait indicator: its logo mark morphing inside the breathing ring, two loader layers over
// the view's bounds. Running means visible: showing it starts the animation afresh, hiding it stops it, and
// every layout pass of a visible indicator restarts it.
#pragma once

#include <memory>
#include <optional>

#include "base/Subscription.h"
#include "ui/MurvelAnimatedLoaderLayer.h"
#include "views/View.h"

namespace murvel {

class MurvelActivityIndicator : public views::View {
public:
    using views::View::View;
    static std::shared_ptr<MurvelActivityIndicator> create(const gfx::Rect& frame = {}) {
        return std::make_shared<MurvelActivityIndicator>(frame);
    }

    // As placed in a scene: clear background, animated colours, and a layout (so a restart) whenever the
    // application becomes active again. One made in code does not follow the application.
    void awakeFromNib();

    static constexpr double kDuration = 0.5;

    // The mark and the ring while running; null when stopped.
    const std::shared_ptr<MurvelAnimatedLoaderLayer>& murvelLayer1() const { return murvelLayer1_; }
    const std::shared_ptr<MurvelAnimatedLoaderLayer>& murvelLayer2() const { return murvelLayer2_; }
    const std::optional<gfx::Color>& solidColor() const { return solidColor_; }

    void applicationDidBecomeActive();
    void configureLayersAndStartAnimation(double duration);
    void layoutSubviews() override;
    // Both layers take this colour instead of the animated ones, from the next start on.
    void useSolidColor(std::optional<gfx::Color> color) { solidColor_ = color; }
    // Hides (and stops) or shows (and starts). Callers that hold a plain View reach the base's setHidden,
    // which only hides; the next layout of a visible indicator starts it.
    void setHidden(bool hidden);
    void startAnimating();
    void stopAnimating();
    bool isAnimating() const { return !isHidden(); }

private:
    std::shared_ptr<MurvelAnimatedLoaderLayer> makeLayer(double duration, bool ring) const;

    std::shared_ptr<MurvelAnimatedLoaderLayer> murvelLayer1_;
    std::shared_ptr<MurvelAnimatedLoaderLayer> murvelLayer2_;
    std::optional<gfx::Color> solidColor_;
    base::Subscription becameActive_;
};

}  // namespace murvel
