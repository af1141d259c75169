/*
 * Draws a frosted backdrop whose strength is a keyed layer value, so the effect can fade with an
 * animation. setEffect() stores the style on the layer and writes 1 or 0 under effectKey in the
 * model. backdrop() and effectAmount() read the presentation value, what shows now, while effect()
 * reads the model.
 */
#include "views/VisualEffectView.h"

#include <algorithm>

#include "views/Layer.h"

namespace views {

namespace {

// Frosts what is behind it with the amount on screen now: the backdrop blurred, its colours livened and a
// wash of the style's colour laid over; an amount below 1 lets the sharp backdrop show through.
class EffectLayer : public Layer {
public:
    std::optional<BlurEffect> style;
    std::optional<Backdrop> backdrop() const override {
        auto v = presentation().value(VisualEffectView::effectKey);
        // The clamp holds an animated value that runs past either end: 1.2 counts as 1. A missing
        // or non-double value counts as 0.
        double amount = std::holds_alternative<double>(v) ? std::clamp(std::get<double>(v), 0.0, 1.0) : 0;
        if (amount <= 0 || !style) return std::nullopt;
        Backdrop b;
        b.radius = 20;
        b.saturation = 1.8;
        b.amount = amount;
        switch (style->style) {
            case BlurEffectStyle::ExtraLight:
                b.tint = gfx::Color::fromWhite(0.97, 0.8);
                break;
            case BlurEffectStyle::Light:
                b.tint = gfx::Color::fromWhite(1, 0.3);
                break;
            case BlurEffectStyle::Dark:
                b.tint = gfx::Color::fromWhite(0.11, 0.73);
                break;
            case BlurEffectStyle::Regular:
                b.tint = gfx::Color::fromWhite(0.97, 0.5);
                break;
            case BlurEffectStyle::Prominent:
                b.tint = gfx::Color::fromWhite(0.92, 0.7);
                break;
        }
        return b;
    }
};

}  // namespace

VisualEffectView::VisualEffectView(std::optional<BlurEffect> effect)
    : View(std::make_shared<EffectLayer>()), content_(std::make_shared<View>()) {
    layer()->setValue(effectKey, 0.0);
    // The starting effect is set at once, even when the view is made inside an animation block.
    View::performWithoutAnimation([&] { setEffect(effect); });
}

std::shared_ptr<VisualEffectView> VisualEffectView::create(std::optional<BlurEffect> effect) {
    auto v = std::make_shared<VisualEffectView>(effect);
    v->content_->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);
    v->addSubview(v->content_);
    return v;
}

void VisualEffectView::setEffect(std::optional<BlurEffect> effect) {
    // Clearing the effect keeps the last style, so the frost can fade out: from Dark to none, the
    // layer still tints as Dark while the amount runs from 1 to 0.
    if (effect) lastStyle_ = effect;
    // The cast holds because the constructor hands View an EffectLayer.
    static_cast<EffectLayer&>(*layer()).style = lastStyle_;
    layer()->setValue(effectKey, effect ? 1.0 : 0.0);
}

std::optional<BlurEffect> VisualEffectView::effect() const {
    auto v = layer()->value(effectKey);
    bool on = std::holds_alternative<double>(v) && std::get<double>(v) > 0;
    return on ? lastStyle_ : std::nullopt;
}

double VisualEffectView::effectAmount() const {
    auto v = layer()->presentation().value(effectKey);
    return std::holds_alternative<double>(v) ? std::get<double>(v) : 0;
}

void VisualEffectView::layoutSubviews() {
    content_->setFrame(bounds());
}

}  // namespace views
