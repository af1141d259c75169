// A spinning wheel of spokes that shows work in progress. Running, it turns once a second (a repeating
// rotation animation under the key "spin"); stopped, it hides itself when hidesWhenStopped.
#pragma once

#include <memory>

#include "views/View.h"

namespace views {

enum class ActivityIndicatorStyle { Large = 0, White = 1, Gray = 2 };

class ActivityIndicator : public View {
public:
    explicit ActivityIndicator(ActivityIndicatorStyle style = ActivityIndicatorStyle::White);
    static std::shared_ptr<ActivityIndicator> create(
        ActivityIndicatorStyle style = ActivityIndicatorStyle::White) {
        return std::make_shared<ActivityIndicator>(style);
    }

    void startAnimating();
    void stopAnimating();
    bool isAnimating() const { return animating_; }
    bool hidesWhenStopped() const { return hidesWhenStopped_; }
    void setHidesWhenStopped(bool hides);
    ActivityIndicatorStyle style() const { return style_; }
    gfx::Color color() const { return color_; }
    void setColor(const gfx::Color& color);

    static constexpr const char* spinKey = "spin";

    gfx::Size sizeThatFits(gfx::Size) const override;
    void drawRect(gfx::Context& context, const gfx::Rect& rect) override;

private:
    ActivityIndicatorStyle style_;
    gfx::Color color_;
    bool animating_ = false;
    bool hidesWhenStopped_ = true;
};

}  // namespace views
