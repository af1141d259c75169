// The colour plate: a blend of two colours at an animatable percentage.
#include <gtest/gtest.h>

#include "model/HTMLColor.h"
#include "support/ManualClockFixture.h"
#include "ui/ColorView.h"
#include "views/AnimationEngine.h"
#include "views/Renderer.h"

namespace murvel {
namespace {

// Checks the plate at rest through its layer's background colour, and in mid-animation through the
// presented percentage and drawn pixels. The animation engine is shared, so it is reset before and
// after each test to keep one test's animations out of the next.
class ColorViewTest : public support::ManualClockFixture {
protected:
    void SetUp() override { views::AnimationEngine::shared().reset(); }
    void TearDown() override { views::AnimationEngine::shared().reset(); }
    // The result is dereferenced unchecked, so pass a colour text that can be parsed.
    gfx::Color hex(const char* text) { return *HTMLColor::colorWithHTMLColor(text); }
};

TEST_F(ColorViewTest, PercentageOutsideTheRangeShowsTheColoursThemselves) {
    auto plate = ColorView::create({0, 0, 10, 10});
    plate->setPercentage(0.5);  // no colours yet: nothing changes
    EXPECT_EQ(plate->layer()->backgroundColor(), gfx::Color::clear());
    plate->setFirstColor(hex("D33868"));
    plate->setSecondColor(hex("58BAB4"));
    for (auto [percentage, expected] : std::vector<std::pair<double, const char*>>{
             {-0.2, "D33868"}, {0, "D33868"}, {1, "58BAB4"}, {1.3, "58BAB4"}}) {
        plate->setPercentage(percentage);
        EXPECT_EQ(plate->layer()->backgroundColor(), hex(expected)) << percentage;
    }
    plate->setPercentage(0.5);
    // Averaging the RGB channels would give a red of about 95 from D3 and 58; the expected AC
    // shows that the blend is made in another colour space.
    EXPECT_EQ(HTMLColor::htmlColor(plate->layer()->backgroundColor()), "#AC858C");
}

TEST_F(ColorViewTest, PercentageChangedInAnAnimationBlendsFrameByFrame) {
    auto plate = ColorView::create({0, 0, 10, 10});
    plate->setFirstColor(gfx::Color::black());
    plate->setSecondColor(gfx::Color::white());
    plate->setPercentage(0);
    views::View::animate(1, 0, views::AnimationOption::CurveLinear, [&] { plate->setPercentage(1); });
    EXPECT_EQ(plate->percentage(), 1);
    EXPECT_EQ(plate->layer()->backgroundColor(), gfx::Color::white());  // the model is there at once
    advance(0.5);
    EXPECT_NEAR(plate->colorLayer().presentedPercentage(), 0.5, 1e-9);
    // The model's colour is already white, so a grey pixel shows that the snapshot draws the
    // presented state.
    auto picture = views::Renderer::snapshot(*plate, 1);
    ASSERT_TRUE(picture);
    EXPECT_NEAR(picture->pixelAt(5, 5).red, 0.4663, 0.01);  // the CIELAB middle grey, not the RGB one
    advance(0.5);
    picture = views::Renderer::snapshot(*plate, 1);
    EXPECT_NEAR(picture->pixelAt(5, 5).red, 1, 0.01);
}

}  // namespace
}  // namespace murvel
