#include "views/VisualEffectView.h"

#include "gfx/Context.h"
#include "views/Layer.h"

namespace views {

namespace {

// Draws the frosting with the amount on screen now: a wash of the style's colour over what is behind.
class EffectLayer : public Layer {
public:
    std::optional<BlurEffect> style;
    bool drawsContent() const override { return true; }
    bool cachesContent() const override { return false; }
    void drawInContext(gfx::Context& context) override {
        auto v = presentation().value(VisualEffectView::effectKey);
        double amount = std::holds_alternative<double>(v) ? std::get<double>(v) : 0;
        if (amount <= 0) return;
        gfx::Color wash = gfx::Color::fromWhite(1, 0.6);
        if (style && style->style == BlurEffectStyle::Dark) wash = gfx::Color::fromWhite(0.1, 0.7);
        if (style && style->style == BlurEffectStyle::ExtraLight) wash = gfx::Color::fromWhite(0.97, 0.8);
        context.setFillColor(wash.withAlpha(wash.alpha * amount));
        context.fillRect({{0, 0}, bounds().size});
    }
};

}  // namespace

VisualEffectView::VisualEffectView(std::optional<BlurEffect> effect)
    : View(std::make_shared<EffectLayer>()), content_(std::make_shared<View>()) {
    layer()->setValue(effectKey, 0.0);
    View::performWithoutAnimation([&] { setEffect(effect); });
}

std::shared_ptr<VisualEffectView> VisualEffectView::create(std::optional<BlurEffect> effect) {
    auto v = std::make_shared<VisualEffectView>(effect);
    v->content_->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);
    v->addSubview(v->content_);
    return v;
}

void VisualEffectView::setEffect(std::optional<BlurEffect> effect) {
    if (effect) lastStyle_ = effect;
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

void VisualEffectView::layoutSubviews() { content_->setFrame(bounds()); }

}  // namespace views
