// Small controls: circular buttons, buttons on an arc, press feedback, the vertical button's layout, margins,
// the underlined label, the person bubble, and the heartbeat, parallax and wiggle motions.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <tuple>

#include "UiFixture.h"
#include "base/Value.h"
#include "gfx/TextLayout.h"
#include "model/Dent.h"
#include "ui/BubbleView.h"
#include "ui/CircularButton.h"
#include "ui/CircularView.h"
#include "ui/SquareButton.h"
#include "ui/TextFieldWithMargins.h"
#include "ui/UnderlinedLabel.h"
#include "ui/VerticalButton.h"
#include "ui/WiggleAnimation.h"
#include "views/MotionEffect.h"

namespace murvel {
namespace {

// Both cases fit a radius of a quarter of width plus height: (40 + 40) / 4 = 20 and (40 + 60) / 4
// = 25. An oblong button so gets more than half its shorter side, which would be 20.
TEST(SmallControlsTest, CircularButtonCornerRadius) {
    for (auto [w, h, radius] : {std::tuple{40.0, 40.0, 20.0}, {40.0, 60.0, 25.0}}) {
        CircularButton button;
        button.setFrame({{0, 0}, {w, h}});
        // The button is in no window, so the test runs the layout step itself; the radius is read
        // after it.
        button.layoutSubviews();
        EXPECT_EQ(button.layer()->cornerRadius(), radius);
        EXPECT_TRUE(button.clipsToBounds());
    }
}

// The arc's centre is the middle of the 200 by 200 view, (100, 100), and centerX is the gap
// between the view's edge and the button centres: 100 - 20 = 80.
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
            // Both ends of the arc are used: two buttons stand at 30 and 150 degrees, three at 30,
            // 90 and 150. The division by n - 1 needs at least two buttons.
            double degrees = 30 + i * 120.0 / (n - 1);
            double a = degrees * std::numbers::pi / 180;
            SCOPED_TRACE(degrees);
            EXPECT_NEAR(arc.buttons[i]->center().x, 100 + 80 * std::cos(a), 1e-9);
            // View y grows downwards, so the sine is subtracted to go up. At 30 degrees the button
            // centre is at y = 100 - 80 * 0.5 = 60.
            EXPECT_NEAR(arc.buttons[i]->center().y, 100 - 80 * std::sin(a), 1e-9);
            // A checkmark lies on the same ray as its button but further out: 80 + 14.142 - 5 =
            // 89.142 points from the arc's centre.
            double d = 80 + 0.7071 * 20 - 5;
            EXPECT_NEAR(arc.checkmarks[i]->center().x, 100 + d * std::cos(a), 1e-9);
            EXPECT_NEAR(arc.checkmarks[i]->center().y, 100 - d * std::sin(a), 1e-9);
        }
        EXPECT_NEAR(arc.buttons[n - 1]->center().y, arc.buttons[0]->center().y, 1e-9);  // 30 and 150 degrees
    }
}

class SmallControlsUiTest : public test::UiTest {};

// Follows one press through touch down, drag out, drag back in and release, then repeats it to
// show that the second press reuses the highlight the first one made.
TEST_F(SmallControlsUiTest, SquareButtonFadesItsOneHighlightWithTheFinger) {
    auto button = views::Button::createAs<SquareButton>();
    button->setFrame({{100, 100}, {80, 40}});
    // The button is built in code, so the set-up that loading from an interface file would trigger
    // is called by hand.
    button->awakeFromNib();
    root->view()->addSubview(button);
    // Counted before the first touch, because the highlight is added on a press and has to show up
    // as exactly one more subview.
    const std::size_t parts = button->subviews().size();
    // The presentation layer gives the opacity at the driver's present moment, so the fade can be
    // read as 0 at its start and 1 after FadeDuration.
    auto highlightAlpha = [&] { return button->highlightView()->layer()->presentation().opacity; };

    // The second pass starts with the highlight already in place. It also relies on the first pass
    // having faded back to 0, as the opacity is expected to be 0 right after the touch.
    for (int press = 0; press < 2; ++press) {
        auto touch = driver.touchDown({140, 120});
        auto highlight = button->highlightView();
        ASSERT_TRUE(highlight);
        EXPECT_EQ(button->subviews().front(), highlight);  // behind the title and image
        EXPECT_EQ(button->subviews().size(), parts + 1);   // made once, found again by its tag
        EXPECT_EQ(highlight->frame(), button->bounds());
        EXPECT_EQ(highlight->layer()->cornerRadius(), 5);
        EXPECT_EQ(highlight->backgroundColor(), gfx::Color::fromWhite(1, 0.35));
        EXPECT_NEAR(highlightAlpha(), 0, 1e-9);
        driver.advance(SquareButton::FadeDuration);
        EXPECT_NEAR(highlightAlpha(), 1, 1e-9);

        // The button covers y 100 to 140, so y 300 is 160 points below its lower edge, while (150,
        // 120) further down is inside it again.
        driver.touchMove(touch, {140, 300});  // dragged out: fades out
        driver.advance(SquareButton::FadeDuration);
        EXPECT_NEAR(highlightAlpha(), 0, 1e-9);
        driver.touchMove(touch, {150, 120});  // and back in: fades in again
        driver.advance(SquareButton::FadeDuration);
        EXPECT_NEAR(highlightAlpha(), 1, 1e-9);
        driver.touchUp(touch);
        driver.advance(SquareButton::FadeDuration);
        EXPECT_NEAR(highlightAlpha(), 0, 1e-9);
    }
}

// Image, gap of 10 and title form one stack that is centred in the 90 by 120 button. The short
// title sets the reference position and the long one, which has to wrap, is compared with it.
TEST(SmallControlsTest, VerticalButtonStacksImageOverItsWrappedTitle) {
    auto button = views::Button::createAs<VerticalButton>();
    button->setFrame({{0, 0}, {90, 120}});
    button->setImage(gfx::Image::create(30, 20), views::ControlState::Normal);
    const gfx::Font font = button->titleLabel()->font();
    double oneLineImageY = 0, oneLineHeight = 0;
    for (const char* title : {"Share", "Share with everyone"}) {
        SCOPED_TRACE(title);
        button->setTitle(title, views::ControlState::Normal);
        button->layoutSubviews();
        // Measured with the button's full width as the wrapping limit, since the title is expected
        // to break at that width.
        const gfx::Size t = gfx::TextLayout::measure(title, font, 90);
        const gfx::Rect image = button->imageView()->frame(), label = button->titleLabel()->frame();
        EXPECT_EQ(image.size, (gfx::Size{30, 20}));
        EXPECT_DOUBLE_EQ(image.origin.x, 30);
        // The stack is 20 + 10 + t.height high and half of what remains of 120 goes above it. With
        // a title 20 points high the image would start at y = 35 and the title at 35 + 20 + 10 =
        // 65.
        EXPECT_DOUBLE_EQ(image.origin.y, (120 - 20 - 10 - t.height) / 2);
        EXPECT_DOUBLE_EQ(label.origin.x, (90 - t.width) / 2);
        EXPECT_DOUBLE_EQ(label.origin.y, image.maxY() + 10);
        EXPECT_EQ(label.size, t);
        // A height of 0 marks the first pass, in which the one-line numbers are stored for the
        // second.
        if (oneLineHeight == 0) {
            oneLineImageY = image.origin.y;
            oneLineHeight = t.height;
        } else {
            // Two lines: the image goes up by half the extra line.
            EXPECT_GT(t.height, oneLineHeight * 1.5);
            EXPECT_DOUBLE_EQ(oneLineImageY - image.origin.y, (t.height - oneLineHeight) / 2);
        }
    }
}

// A plain text field serves as the reference, so the test holds whatever insets the platform field
// uses for a border style.
TEST(SmallControlsTest, TextFieldMarginsComeOffThePlatformRectangles) {
    const gfx::Rect bounds{0, 0, 200, 44};
    views::TextField plain(bounds);
    TextFieldWithMargins field(bounds);
    // With no margins set the two fields must agree in each style. After the loop both are left
    // with the RoundedRect style, which the comparison with margins depends on.
    for (auto style : {views::TextBorderStyle::None, views::TextBorderStyle::RoundedRect}) {
        plain.setBorderStyle(style);
        field.setBorderStyle(style);
        EXPECT_EQ(field.textRectForBounds(bounds), plain.textRectForBounds(bounds));
        EXPECT_EQ(field.editingRectForBounds(bounds), plain.editingRectForBounds(bounds));
    }
    field.topMargin = 4, field.leftMargin = 12, field.bottomMargin = 6, field.rightMargin = 20;
    const gfx::Rect r = plain.textRectForBounds(bounds);
    // Left and top margins move the origin, and both margins of an axis come off the size: 12 + 20
    // = 32 from the width and 4 + 6 = 10 from the height.
    const gfx::Rect expected{r.origin.x + 12, r.origin.y + 4, r.size.width - 32, r.size.height - 10};
    EXPECT_EQ(field.textRectForBounds(bounds), expected);
    EXPECT_EQ(field.editingRectForBounds(bounds), expected);  // margins taken once, not twice
}

TEST(SmallControlsTest, UnderlinedLabelUnderlinesItsTextAndShowsNothingForNone) {
    UnderlinedLabel label;
    label.setTextColor(gfx::Color::white());
    // The colour is set before the text, and the attributed text must carry it as its foreground
    // colour. A colour change after the text is not covered here.
    label.setText(std::optional<std::string>("Read more"));
    ASSERT_TRUE(label.attributedText());
    EXPECT_EQ(label.attributedText()->string(), "Read more");
    const auto attributes = label.attributedText()->attributesAt(0);
    EXPECT_EQ(attributes.underlineStyle, gfx::UnderlineStyle::thick);
    EXPECT_EQ(attributes.foregroundColor, gfx::Color::white());
    ASSERT_TRUE(attributes.paragraphStyle);
    EXPECT_EQ(attributes.paragraphStyle->lineHeightMultiple, 1.2);
    EXPECT_EQ(attributes.paragraphStyle->lineBreakMode, gfx::LineBreakMode::wordWrap);

    // Setting no text must drop the attributed text altogether, not leave an empty underlined one,
    // and the plain text then reads as an empty string.
    label.setText(std::nullopt);
    EXPECT_FALSE(label.attributedText());
    EXPECT_EQ(label.text(), "");

    // Loaded from an interface file: its text is applied again, and no text stays none.
    UnderlinedLabel loaded, empty;
    // The qualified call goes past UnderlinedLabel's own setText and stores plain text, as loading
    // would. The underline found afterwards must therefore come from awakeFromNib.
    loaded.views::Label::setText("Terms");
    loaded.awakeFromNib();
    ASSERT_TRUE(loaded.attributedText());
    EXPECT_EQ(loaded.attributedText()->attributesAt(0).underlineStyle, gfx::UnderlineStyle::thick);
    empty.awakeFromNib();
    EXPECT_FALSE(empty.attributedText());
}

// The bubble finds its parts among its subviews in awakeFromNib, so they must be added before that
// call. It refers to them through weak pointers, hence the lock() calls.
TEST(SmallControlsTest, BubbleViewShowsThePersonAndSendsItsButtonOnce) {
    auto bubble = std::make_shared<BubbleView>(gfx::Rect{0, 0, 120, 40});
    auto image = std::make_shared<views::ImageView>();
    auto title = std::make_shared<views::Label>();
    auto button = views::Button::create();
    for (const auto& part : std::vector<std::shared_ptr<views::View>>{image, title, button})
        bubble->addSubview(part);
    bubble->awakeFromNib();
    EXPECT_EQ(bubble->imageView.lock(), image);
    EXPECT_EQ(bubble->titleView.lock(), title);
    EXPECT_EQ(bubble->button.lock(), button);
    EXPECT_TRUE(bubble->clipsToBounds());
    EXPECT_EQ(bubble->layer()->borderWidth(), 0.5);
    bubble->layoutSubviews();
    // The radius is half a point less than half the height: 40 / 2 - 0.5 = 19.5.
    EXPECT_EQ(bubble->layer()->cornerRadius(), 19.5);  // a pill

    // A 1x1 PNG as the person's picture.
    auto person = Dent::withDictionary(base::Dictionary{{"displayName", "Ada Lovelace"},
                                                        {"imageType", "image/png"},
                                                        {"image",
                                                         "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUl"
                                                         "EQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg=="}});
    // A bubble may be given a person more than once. The second call has to replace the first
    // handler, or one tap would run both: the sum of 1 with second at 1 proves that first stayed
    // 0.
    int first = 0, second = 0;
    bubble->setPerson(person, [&](views::Control&) { ++first; });
    bubble->setPerson(person, [&](views::Control&) { ++second; });
    EXPECT_EQ(bubble->person, person);
    EXPECT_EQ(title->text(), "Ada Lovelace");
    ASSERT_TRUE(image->image());
    EXPECT_EQ(image->image()->size(), (gfx::Size{1, 1}));
    // The event is sent straight to the button, so no window or touch is needed.
    button->sendActionsForControlEvents(views::ControlEvent::TouchUpInside);
    EXPECT_EQ(first + second, 1);
    EXPECT_EQ(second, 1);

    // Two subviews: no button, and the rest still works.
    auto small = std::make_shared<BubbleView>(gfx::Rect{0, 0, 30, 30});
    small->addSubview(std::make_shared<views::ImageView>());
    small->addSubview(std::make_shared<views::Label>());
    small->awakeFromNib();
    EXPECT_FALSE(small->button.lock());
    // A handler is passed although there is no button to attach it to; setPerson must skip that
    // step and still fill in the title.
    small->setPerson(person, [](views::Control&) {});
    EXPECT_EQ(small->titleView.lock()->text(), "Ada Lovelace");
}

// A draw u from 0 to 999 gives 7.5 + 0.25 * (u - 500) / 500. So 0 gives 7.25, 500 gives 7.5 and
// 999 gives 7.7495: the lower limit can be reached, the upper one cannot.
TEST(SmallControlsTest, RandomizedIntervalsStayWithinTheVariance) {
    for (auto [u, expected] : {std::pair{0, 7.25}, {500, 7.5}, {999, 7.5 + 0.25 * 499 / 500}}) {
        WiggleAnimation::setRandomSource([u = u] { return u; });
        EXPECT_DOUBLE_EQ(WiggleAnimation::randomizeInterval(7.5, 0.25), expected);
    }
    // The random source belongs to the class, not to an object, so a fixed one would stay in force
    // for later tests. Null brings back the built-in source, which the 2000 draws below check
    // against the half-open range.
    WiggleAnimation::setRandomSource(nullptr);
    for (int i = 0; i < 2000; ++i) {
        const double v = WiggleAnimation::randomizeInterval(7.5, 0.25);
        ASSERT_GE(v, 7.25);
        ASSERT_LT(v, 7.75);
    }
}

TEST_F(SmallControlsUiTest, HeartbeatBeatsTwiceThenRests) {
    auto logo = views::View::create({{0, 0}, {50, 50}});
    root->view()->addSubview(logo);
    WiggleAnimation::startHeartbeatAnimation(*logo);
    // The presentation value is a variant, from which the scale is taken as a double.
    auto scale = [&] { return logo->layer()->presentation().value("transform.scale"); };
    // Scale at moments of the 1.2 s cycle: up at 0.18 s and 0.54 s, resting from 0.72 s.
    double now = 0;
    // The moments count from the start of the animation, so each step advances by the difference
    // from the last one. Four strokes of 0.18 s make 0.72 s, and 1.2 + 0.18 checks that the second
    // cycle beats like the first.
    for (auto [t, expected] : {std::pair{0.0, 1.0},
                               {0.18, 1.1},
                               {0.36, 1.0},
                               {0.54, 1.1},
                               {0.72, 1.0},
                               {1.1, 1.0},
                               {1.2 + 0.18, 1.1}}) {
        SCOPED_TRACE(t);
        driver.advance(t - now);
        now = t;
        EXPECT_NEAR(std::get<double>(scale()), expected, 1e-9);
    }
    // Both beats and the rest are held in a single animation, so there is one key to find and one
    // repeat count.
    auto keys = logo->layer()->animationKeys();
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(logo->layer()->animationForKey(keys[0])->repeatCount, 10000);
}

TEST_F(SmallControlsUiTest, WiggleRunsAtTheSetSpeedAndPausesWhereItIs) {
    auto icon = views::View::create({{0, 0}, {60, 60}});
    root->view()->addSubview(icon);
    // A view that is already turned must have its transform reset by startWiggling, which the
    // comparison with the identity checks.
    icon->setTransform(gfx::AffineTransform::makeRotation(1));
    // A draw of 500 makes randomizeInterval return its interval unchanged, so the durations can be
    // compared as exact numbers.
    WiggleAnimation::setRandomSource([] { return 500; });
    WiggleAnimation::setWiggleSpeed(2);
    WiggleAnimation::startWiggling(*icon);
    // Speed and random source are shared by the whole class and are put back at once. The
    // durations checked below were fixed when the wiggle started, so the reset does not alter
    // them.
    WiggleAnimation::setWiggleSpeed(1);
    WiggleAnimation::setRandomSource(nullptr);
    EXPECT_EQ(icon->transform(), gfx::AffineTransform::identity());
    auto rotation = icon->layer()->animationForKey("rotation");
    auto bounce = icon->layer()->animationForKey("bounce");
    ASSERT_TRUE(rotation && bounce);
    EXPECT_DOUBLE_EQ(rotation->duration, 15);
    EXPECT_DOUBLE_EQ(bounce->duration, 21.72);
    EXPECT_TRUE(rotation->autoreverses);
    EXPECT_TRUE(std::isinf(bounce->repeatCount));

    auto shift = [&] {
        return std::get<double>(icon->layer()->presentation().value("transform.translation.x"));
    };
    // 21.72 / 4 = 5.43 s.
    driver.advance(5.43);  // a quarter of the bounce
    EXPECT_NEAR(shift(), 3.5, 1e-6);
    WiggleAnimation::pauseWiggling(*icon, true);
    // The pause lasts longer than two whole bounces, so a clock that kept running would show up as
    // a different shift or as a jump on resuming.
    driver.advance(60);
    EXPECT_NEAR(shift(), 3.5, 1e-6);  // held while paused
    WiggleAnimation::pauseWiggling(*icon, false);
    EXPECT_NEAR(shift(), 3.5, 1e-6);  // goes on from there
    // Together with the time before the pause this makes 10.86 s of running, half the bounce,
    // where the shift reaches 7.
    driver.advance(5.43);
    EXPECT_NEAR(shift(), 7, 1e-6);
    EXPECT_TRUE(icon->layer()->animationForKey("bounce"));
}

// The viewer offset on each axis is multiplied by the amount: with 40, an offset of 0.5 moves the
// centre by 20 and -0.25 by -10.
TEST(SmallControlsTest, ParallaxFollowsTiltOnBothAxes) {
    views::View layer;
    WiggleAnimation::setParallaxMovementAmount(40, layer);
    // One effect must cover both axes, as its answer holds center.x and center.y together.
    ASSERT_EQ(layer.motionEffects().size(), 1u);
    const auto& group = *layer.motionEffects().front();
    using Values = std::map<std::string, double>;
    EXPECT_EQ(group.keyPathsAndRelativeValuesForViewerOffset({-1, 1}),
              (Values{{"center.x", -40}, {"center.y", 40}}));
    EXPECT_EQ(group.keyPathsAndRelativeValuesForViewerOffset({0, 0}),
              (Values{{"center.x", 0}, {"center.y", 0}}));
    EXPECT_EQ(group.keyPathsAndRelativeValuesForViewerOffset({0.5, -0.25}),
              (Values{{"center.x", 20}, {"center.y", -10}}));
}

}  // namespace
}  // namespace murvel
