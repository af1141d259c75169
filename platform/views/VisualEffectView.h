// A view that frosts what lies behind it. Its effect (a blur style, or none) can be set inside an animation
// block or a property animator, and the frosting then fades in or out with it; `effectAmount()` is how
// much of it shows on screen now (0..1). Subviews go into `contentView()`.
#pragma once

#include <optional>

#include "views/View.h"

namespace views {

enum class BlurEffectStyle { ExtraLight = 0, Light = 1, Dark = 2, Regular = 4, Prominent = 5 };

struct BlurEffect {
    BlurEffectStyle style = BlurEffectStyle::Light;
    bool operator==(const BlurEffect&) const = default;
};

class VisualEffectView : public View {
public:
    explicit VisualEffectView(std::optional<BlurEffect> effect = std::nullopt);
    static std::shared_ptr<VisualEffectView> create(std::optional<BlurEffect> effect = std::nullopt);

    // The effect as the model has it (an animator put back at its start restores it).
    std::optional<BlurEffect> effect() const;
    void setEffect(std::optional<BlurEffect> effect);
    double effectAmount() const;
    const std::shared_ptr<View>& contentView() const { return content_; }

    static constexpr const char* effectKey = "effectAmount";

    void layoutSubviews() override;

private:
    std::optional<BlurEffect> lastStyle_;
    std::shared_ptr<View> content_;
};

}  // namespace views
