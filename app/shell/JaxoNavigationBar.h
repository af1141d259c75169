// The application's navigation bars: a title bar as wide as its superview and 50 points tall, in the dark
// base colour with a white bold title (`JaxoNavigationBar`), or white with the title in the base colour
// (`WhiteNavigationBar`). A bar takes touches only inside its own bounds.
#pragma once

#include <memory>
#include <string>

#include "views/Label.h"
#include "views/View.h"

namespace murvel {

class JaxoNavigationBar : public views::View {
public:
    static constexpr double Height = 50;

    JaxoNavigationBar();
    // Applies the look (as loading the bar does).
    virtual void applyLook();

    void setTitle(const std::string& title);
    const std::shared_ptr<views::Label>& titleLabel() const { return title_; }
    bool isTranslucent() const { return false; }
    gfx::Color barTintColor() const { return barTint_; }

    gfx::Size sizeThatFits(gfx::Size size) const override;
    void layoutSubviews() override;
    void didMoveToSuperview() override;
    std::shared_ptr<views::View> hitTest(gfx::Point point, const views::Event* event) override;

protected:
    void setColors(gfx::Color bar, gfx::Color title);

private:
    std::shared_ptr<views::Label> title_;
    gfx::Color barTint_;
};

class WhiteNavigationBar : public JaxoNavigationBar {
public:
    void applyLook() override;
};

}  // namespace murvel
