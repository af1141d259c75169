// The initials disc (colour, initials, the font size kept with the styled text) and the alphabet scrubber
// (letters squeezed to the room, the letter under a point, what the finger reports).
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "UiFixture.h"
#include "gfx/Image.h"
#include "gfx/TextLayout.h"
#include "model/HTMLColor.h"
#include "ui/AlphaScrubView.h"
#include "ui/LetterDiscView.h"
#include "views/Label.h"
#include "views/PanGestureRecognizer.h"
#include "views/Renderer.h"

namespace murvel {
namespace {

// Pixels of the disc that are nearly white (the initials).
int whitePixels(const gfx::Image& image) {
    int count = 0;
    for (int y = 0; y < image.pixelHeight(); ++y)
        for (int x = 0; x < image.pixelWidth(); ++x) {
            const gfx::Color c = image.pixelAt(x, y);
            if (c.alpha > 0.9 && c.red > 0.9 && c.green > 0.9 && c.blue > 0.9) ++count;
        }
    return count;
}

double fontSizeOf(const LetterDiscView& disc) {
    return disc.attributedString()->attributesAt(0).font->pointSize();
}

TEST(LetterDiscViewTest, DrawsAColouredDiscWithWhiteInitials) {
    auto disc = std::make_shared<LetterDiscView>(gfx::Rect{0, 0, 64, 64});
    // Never coloured: black, and no text draws only the disc.
    auto picture = views::Renderer::snapshot(*disc);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->pixelAt(32, 32), gfx::Color::black());
    EXPECT_EQ(picture->pixelAt(1, 1).alpha, 0);  // outside the disc
    EXPECT_EQ(whitePixels(*picture), 0);

    const gfx::Color green = *HTMLColor::colorWithHTMLColor("7cb93c");
    disc->setDiscColor(green);
    disc->setText("JD");
    EXPECT_EQ(disc->red(), green.red);
    EXPECT_EQ(disc->blue(), green.blue);
    picture = views::Renderer::snapshot(*disc);
    const gfx::Color edge = picture->pixelAt(4, 32);  // inside the disc, left of the letters
    EXPECT_NEAR(edge.red, green.red, 0.01);
    EXPECT_NEAR(edge.green, green.green, 0.01);
    EXPECT_NEAR(edge.blue, green.blue, 0.01);
    EXPECT_GT(whitePixels(*picture), 40);
    EXPECT_EQ(disc->attributedString()->string(), "JD");
    EXPECT_EQ(disc->attributedString()->attributesAt(0).foregroundColor, gfx::Color::white());

    // The initials are centred: as much white left of the middle as right of it, above as below (within
    // the lift of a thirty-sixth of the height).
    int left = 0, right = 0, top = 0, bottom = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const gfx::Color c = picture->pixelAt(x, y);
            if (c.red < 0.9 || c.green < 0.9 || c.blue < 0.9) continue;
            (x < 32 ? left : right)++;
            (y < 32 ? top : bottom)++;
        }
    EXPECT_NEAR(double(left) / (left + right), 0.5, 0.1);
    EXPECT_NEAR(double(top) / (top + bottom), 0.5, 0.2);
}

TEST(LetterDiscViewTest, FontSizeFollowsTheHeightWhenTheTextOrColourChanges) {
    auto disc = std::make_shared<LetterDiscView>(gfx::Rect{0, 0, 64, 64});
    disc->setText("A");
    EXPECT_FALSE(disc->attributedString());  // built on drawing
    views::Renderer::snapshot(*disc);
    EXPECT_DOUBLE_EQ(fontSizeOf(*disc), 24);
    EXPECT_GT(disc->boundingBox().size.height, 0);

    // Larger without a new text or colour: the earlier size stays, also with an adjustment.
    disc->setFrame({0, 0, 128, 128});
    disc->textSizeAdjustment = -3;
    views::Renderer::snapshot(*disc);
    EXPECT_DOUBLE_EQ(fontSizeOf(*disc), 24);

    disc->setText("B");
    views::Renderer::snapshot(*disc);
    EXPECT_DOUBLE_EQ(fontSizeOf(*disc), 45);  // 128 x 24 / 64 - 3
    disc->setDiscColor(gfx::Color::gray());
    disc->textSizeAdjustment = 0;
    views::Renderer::snapshot(*disc);
    EXPECT_DOUBLE_EQ(fontSizeOf(*disc), 48);
}

class AlphaScrubViewTest : public test::UiTest {
protected:
    static std::vector<std::string> alphabet() {
        std::vector<std::string> letters;
        for (char c = 'A'; c <= 'Z'; ++c) letters.emplace_back(1, c);
        return letters;
    }
    // A scrubber whose labels view is `height` tall, in the window at (350, 100).
    std::shared_ptr<AlphaScrubView> scrubber(double height) {
        auto view = std::make_shared<AlphaScrubView>(gfx::Rect{350, 100, 40, height});
        view->awakeFromNib();
        root->view()->addSubview(view);
        view->layoutIfNeeded();
        return view;
    }
    static std::vector<std::string> labelTexts(const AlphaScrubView& view) {
        std::vector<std::string> texts;
        for (const auto& sub : view.labelsView()->subviews())
            if (auto label = std::dynamic_pointer_cast<views::Label>(sub)) texts.push_back(label->text());
        return texts;
    }
    static double letterHeight() {
        return gfx::TextLayout::measure(
                   "A", gfx::Font(AlphaScrubView::LetterFontName, AlphaScrubView::LetterFontSize))
            .height;
    }
};

TEST_F(AlphaScrubViewTest, LettersAreSqueezedToTheRoom) {
    const auto letters = alphabet();
    // Room ratio -> every how many entries a letter shows.
    for (auto [ratio, every] : {std::pair{1.6, 1}, {1.2, 2}, {0.8, 3}, {0.4, 4}}) {
        SCOPED_TRACE(ratio);
        auto view = scrubber(ratio * letterHeight() * 26);
        view->setupScrubRange(letters, nullptr);
        view->layoutIfNeeded();
        view->setNeedsLayout();
        view->layoutIfNeeded();  // placed again: the earlier labels go
        const auto texts = labelTexts(*view);
        ASSERT_EQ(texts.size(), 26u);
        for (int i = 0; i < 26; ++i) EXPECT_EQ(texts[i], i % every == 0 ? letters[i] : "-") << i;
        auto label = view->labelsView()->viewWithTag(AlphaScrubView::FirstLabelTag + 25);
        ASSERT_TRUE(label);
        const double h = view->labelsView()->frame().size.height;
        EXPECT_DOUBLE_EQ(label->frame().origin.y, h * 25.5 / 27);
        EXPECT_EQ(std::static_pointer_cast<views::Label>(label)->textColor(),
                  *HTMLColor::colorWithHTMLColor("7cb93c"));
        EXPECT_EQ(view->longBarView()->backgroundColor(), HTMLColor::colorWithHTMLColor("d9e9c9"));
        EXPECT_EQ(view->longBarView()->frame(), (gfx::Rect{14, 0, 20, h}));
        EXPECT_EQ(view->longBarView()->layer()->cornerRadius(), 10);
        view->removeFromSuperview();
    }
}

TEST_F(AlphaScrubViewTest, PointsMapToLetterIndicesWithoutClamping) {
    auto view = scrubber(270);
    EXPECT_EQ(view->pointToLetter({20, 100}), 0);  // no letters yet: an index that names none
    EXPECT_EQ(view->stringForPosition(0), std::nullopt);
    view->setupScrubRange(alphabet(), nullptr);
    // (y / 270) x 27 - 0.5, toward zero.
    for (auto [y, index] : {std::pair{0.0, 0},
                            {4.0, 0},
                            {15.0, 1},
                            {135.0, 13},
                            {264.0, 25},
                            {269.0, 26},
                            {-20.0, -2},
                            {-10.0, -1},
                            {-4.0, 0},
                            {1e300, -1}}) {
        SCOPED_TRACE(y);
        EXPECT_EQ(view->pointToLetter({20, y}), index);
    }
    EXPECT_EQ(view->stringForPosition(-1), std::nullopt);
    EXPECT_EQ(view->stringForPosition(26), std::nullopt);
    EXPECT_EQ(view->stringForPosition(0), "A");
    EXPECT_EQ(view->stringForPosition(25), "Z");

    // A view without height has no letter under any point.
    auto flat = std::make_shared<AlphaScrubView>(gfx::Rect{0, 0, 40, 0});
    flat->setupScrubRange(alphabet(), nullptr);
    EXPECT_EQ(flat->pointToLetter({0, 0}), -1);
    EXPECT_EQ(flat->pointToLetter({0, 10}), -1);
}

// The scrubber stands on views that take drags of their own (a popup's swipe to close, the side menu's pan):
// a finger that starts on it stays the scrubber's to the end, and none of them begins.
TEST_F(AlphaScrubViewTest, TheFingerReportsEveryMoveAndMinusOneWhenLifted) {
    auto view = scrubber(270);
    std::vector<views::GestureState> behind;
    root->view()->addGestureRecognizer(std::make_shared<views::PanGestureRecognizer>(
        [&](views::GestureRecognizer& pan) { behind.push_back(pan.state()); }));
    std::vector<std::int32_t> reports;
    view->setupScrubRange(alphabet(), [&](std::int32_t index) { reports.push_back(index); });
    auto touch = driver.touchDown({370, 100 + 15});
    driver.touchMove(touch, {370, 100 + 16});
    driver.touchMove(touch, {370, 100 + 135});
    driver.touchMove(touch, {370, 100 + 300});  // below the view: still reported
    driver.touchUp(touch);
    EXPECT_EQ(reports, (std::vector<std::int32_t>{1, 1, 13, 29, -1}));
    EXPECT_TRUE(behind.empty());

    reports.clear();
    touch = driver.touchDown({370, 100 + 40});
    driver.touchCancel(touch);
    EXPECT_EQ(reports, (std::vector<std::int32_t>{3, -1}));

    view->setupScrubRange(alphabet(), nullptr);  // no block: touches report nothing
    touch = driver.touchDown({370, 150});
    driver.touchUp(touch);
    EXPECT_EQ(reports.size(), 2u);
}

}  // namespace
}  // namespace murvel
