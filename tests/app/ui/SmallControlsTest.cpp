// Small controls: circular buttons, buttons on an arc.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <tuple>

#include "ui/CircularButton.h"
#include "ui/CircularView.h"

namespace murvel {
namespace {

TEST(SmallControlsTest, CircularButtonCornerRadius) {
    for (auto [w, h, radius] : {std::tuple{40.0, 40.0, 20.0}, {40.0, 60.0, 25.0}}) {
        CircularButton button;
        button.setFrame({{0, 0}, {w, h}});
        button.layoutSubviews();
        EXPECT_EQ(button.layer()->cornerRadius(), radius);
        EXPECT_TRUE(button.clipsToBounds());
    }
}

TEST(SmallControlsTest, CircularViewSpreadsButtonsOverTheUpperArc) {
    for (int n : {2, 3}) {
        CircularView arc(gfx::Rect{{0, 0}, {200, 200}});
        arc.centerX = 20;  // radius 80
        for (int i = 0; i < n; ++i) {
            arc.buttons.push_back(std::make_shared<views::View>(gfx::Rect{{0, 0}, {20, 20}}));
            arc.checkmarks.push_back(std::make_shared<views::View>(gfx::Rect{{0, 0}, {10, 10}}));
        }
        arc.layoutSubviews();
        for (int i = 0; i < n; ++i) {
            double degrees = 30 + i * 120.0 / (n - 1);
            double a = degrees * std::numbers::pi / 180;
            SCOPED_TRACE(degrees);
            EXPECT_NEAR(arc.buttons[i]->center().x, 100 + 80 * std::cos(a), 1e-9);
            EXPECT_NEAR(arc.buttons[i]->center().y, 100 - 80 * std::sin(a), 1e-9);
            double d = 80 + 0.7071 * 20 - 5;
            EXPECT_NEAR(arc.checkmarks[i]->center().x, 100 + d * std::cos(a), 1e-9);
            EXPECT_NEAR(arc.checkmarks[i]->center().y, 100 - d * std::sin(a), 1e-9);
        }
        EXPECT_NEAR(arc.buttons[n - 1]->center().y, arc.buttons[0]->center().y, 1e-9);  // 30 and 150 degrees
    }
}

}  // namespace
}  // namespace murvel
