// The hint box: placement above, below or at a fixed height, its pointers, the box narrowed to its text,
// buttons and cancelling, the reveal, and how it looks.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "UiFixture.h"
#include "model/HTMLColor.h"
#include "ui/HintBoxView.h"
#include "views/Button.h"
#include "views/Label.h"
#include "views/Renderer.h"

namespace murvel {
namespace {

// Long enough to push the box past 290 points wide, and it opens with a bold run so the markdown
// can be checked.
const std::string LongMessage =
    "**Long press** any content and see what happens! The wheel opens with everything you can do with it.";

// Each test makes a hint, puts it on the root view with show and then measures the box's frame and
// subviews. The expected numbers rest on a host 390 wide and 844 high, whose middle is at 195 and
// 422. Reports from buttons and cancelling gather in one list owned by the fixture.
class HintBoxViewTest : public test::UiTest {
protected:
    // The callback captures the fixture and appends to its list, so several hints shown in one
    // test report into the same place. The box is laid out by the time this returns, so its frame
    // can be read straight away.
    std::shared_ptr<HintBoxView> show(const std::shared_ptr<HintBoxView>& hint) {
        hint->showInView(root->view(), [this](int index) { reported.push_back(index); });
        return hint;
    }
    // Looks at direct subviews only and takes the first label. With none it gives null, which the
    // callers do not check for.
    static std::shared_ptr<views::Label> label(const HintBoxView& hint) {
        for (const auto& v : hint.boxView()->subviews())
            if (auto l = std::dynamic_pointer_cast<views::Label>(v)) return l;
        return nullptr;
    }
    // Pointers are the box's subviews with a mask.
    static std::vector<std::shared_ptr<views::View>> pointers(const HintBoxView& hint) {
        // The order is that of the subviews, so with two pointers the index tells which was added
        // first.
        std::vector<std::shared_ptr<views::View>> found;
        for (const auto& v : hint.boxView()->subviews())
            if (v->maskView()) found.push_back(v);
        return found;
    }
    // An unturned pointer points down; pointing up is exactly a half turn, compared for equality.
    static bool pointsUp(const views::View& pointer) {
        return pointer.transform() == gfx::AffineTransform::makeRotation(std::numbers::pi);
    }
    void tapAt(gfx::Point p) { driver.tap(p); }
    // A failed ASSERT leaves this helper, not the calling test, which goes on and then fails on
    // the missing report.
    void tapButton(const HintBoxView& hint, int tag) {
        auto b = hint.boxView()->viewWithTag(tag);
        ASSERT_TRUE(b);
        tapAt(b->convertPointTo(b->bounds().center(), nullptr));
    }

    std::vector<int> reported;
};

TEST_F(HintBoxViewTest, PlacedAboveOrBelowThePointedRectWithItsPointer) {
    // The side follows from the rect's middle against the host's, 422. The rect at y 402 with
    // height 40 has its middle exactly there and still goes below.
    struct Case {
        gfx::Rect rect;
        bool above;
    } cases[] = {
        {{100, 600, 40, 40}, true},   // lower half: above, pointer under the box pointing down
        {{250, 100, 40, 40}, false},  // upper half: below, pointer on top pointing up
        {{150, 402, 40, 40}, false},  // exactly in the middle: below
        {{0, 700, 20, 20}, true},     // at the left edge
        {{380, 150, 10, 10}, false},  // at the right edge
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rect.x());
        auto hint = HintBoxView::hintBoxView(LongMessage, {"OK"});
        hint->pointAtRect(c.rect);
        show(hint);
        auto box = hint->boxView()->frame();
        const double boxH = box.height();
        // A gap of 9 separates rect and box. For the rect from 600 to 640 the box ends at 591; for
        // the one from 100 to 140 it starts at 149.
        EXPECT_DOUBLE_EQ(box.midY(), c.above ? c.rect.minY() - boxH / 2 - 9 : c.rect.maxY() + boxH / 2 + 9);
        EXPECT_GE(box.minX(), 2);
        EXPECT_LE(box.maxX(), 388);
        // The box is centred on the rect until a side would come nearer than 2 points to the
        // host's edge. With the rect's middle at 10 and a box 300 wide, the centre stops at 152.
        EXPECT_DOUBLE_EQ(box.midX(),
                         std::clamp(c.rect.midX(), box.width() / 2 + 2, 390 - box.width() / 2 - 2));
        auto ps = pointers(*hint);
        ASSERT_EQ(ps.size(), 1u);
        EXPECT_EQ(ps[0]->bounds().size, (gfx::Size{39, 14}));
        EXPECT_EQ(ps[0]->backgroundColor(), HTMLColor::colorWithHTMLColor("36314c"));
        // The pointer is 14 high, so a centre 6.5 outside the box leaves half a point of overlap,
        // and no seam shows between the two.
        EXPECT_DOUBLE_EQ(ps[0]->center().y, c.above ? boxH + 6.5 : -6.5);
        EXPECT_EQ(pointsUp(*ps[0]), !c.above);
        // In the box's coordinates the pointer follows the rect but stops 35 from either side.
        // With the rect's middle at 10 and the box at 2 it would sit at 8, so it is moved to 35.
        EXPECT_DOUBLE_EQ(ps[0]->center().x, std::clamp(c.rect.midX() - box.minX(), 35.0, box.width() - 35));
        // Removed without animation, so the next case starts with no earlier box on the host.
        hint->removeFromViewAnimated(false);
    }
}

TEST_F(HintBoxViewTest, FixedHeightWithExplicitPointers) {
    auto hint = HintBoxView::hintBoxView(LongMessage, {});
    hint->pointAtRect({100, 700, 10, 10});
    // This overrides the rect set just before: the box's middle goes to 300 and the automatic
    // pointer is switched off. The 0 places a pointer on top at the left end, the 1 one underneath
    // at the right end.
    hint->centerAt(300, 0, 1);
    EXPECT_FALSE(hint->showAutoPointer());
    show(hint);
    auto box = hint->boxView()->frame();
    EXPECT_EQ(box.midY(), 300);
    auto ps = pointers(*hint);
    ASSERT_EQ(ps.size(), 2u);
    EXPECT_TRUE(pointsUp(*ps[0]));
    EXPECT_EQ(ps[0]->center(), (gfx::Point{35, -6.5}));
    EXPECT_FALSE(pointsUp(*ps[1]));
    EXPECT_EQ(ps[1]->center(), (gfx::Point{box.width() - 35, box.height() + 6.5}));
    // makePointerView places by the fraction of the stretch between the insets.
    auto half = HintBoxView::makePointerView(true, {200, 80}, 0.5, gfx::Color::white());
    // The stretch runs from 35 to 165 in a box 200 wide, so 0.5 lands at 100. The true puts the
    // pointer under the box: 80 + 6.5 is 86.5.
    EXPECT_EQ(half->center(), (gfx::Point{100, 86.5}));
}

TEST_F(HintBoxViewTest, BoxNarrowsToItsTextAndStaysCentred) {
    auto wide = show(HintBoxView::hintBoxView(LongMessage, {}));
    auto shortOne = show(HintBoxView::hintBoxView("Hi", {}));
    auto w = wide->boxView()->frame(), s = shortOne->boxView()->frame();
    EXPECT_GT(w.width(), 290);
    EXPECT_LT(s.width(), 100);
    // The left side is rounded up to a whole point, so the middle may be off by a fraction.
    EXPECT_NEAR(s.midX(), 195, 1);
    // spacingLeft is a fraction of the host's width, not points. It has grown here to take up the
    // room the short text leaves free.
    EXPECT_DOUBLE_EQ(s.minX(), std::ceil(shortOne->spacingLeft() * 390));
    auto text = label(*shortOne)->frame();
    EXPECT_EQ(text.origin, (gfx::Point{24, 24}));
    // The text keeps 24 points on either side, so the box's width follows directly from the
    // label's.
    EXPECT_DOUBLE_EQ(s.width(), text.width() + 48);
    // Without buttons or close button the box is the text and 52 points.
    EXPECT_DOUBLE_EQ(s.height(), text.height() + 52);
    // With no rect to point at, the box is centred in the host's height of 844.
    EXPECT_DOUBLE_EQ(s.midY(), 422);
    // The message is markdown in white.
    const auto& styled = *label(*wide)->attributedText();
    // The asterisks are gone from the string, so offsets count shown characters: 0 to 9 are the
    // bold words and 12 lies in the regular text after them.
    EXPECT_EQ(styled.string().substr(0, 10), "Long press");
    EXPECT_EQ(styled.attributesAt(0).font->name(), "ProximaNova-Bold");
    EXPECT_EQ(styled.attributesAt(12).font->name(), "ProximaNova-Regular");
    EXPECT_EQ(styled.attributesAt(12).foregroundColor, gfx::Color::white());
}

TEST_F(HintBoxViewTest, ShortTextIsCentredOnThePictureAndButtonsAddTheirRow) {
    // Shown 30 wide, the 40 by 80 picture keeps its proportions and becomes 60 high.
    auto picture = gfx::Image::create(40, 80);
    auto hint = HintBoxView::hintBoxView("Hi", {"OK"});
    hint->useImage(picture, 30);
    hint->setCloseButtonVisisble(true);
    show(hint);
    EXPECT_EQ(hint->leftImage()->frame(), (gfx::Rect{24, 28 + 14, 30, 60}));
    auto text = label(*hint)->frame();
    const double minH = 10 + 60;
    // The text starts after the inset of 24, the picture's 30 and a gap of 10.
    EXPECT_EQ(text.x(), 24 + 40);
    EXPECT_EQ(text.y(), 24 + 14 + std::ceil((minH - text.height()) / 2));
    // Button row 55, close button 20, the text block (the picture's height and 10).
    auto box = hint->boxView()->frame();
    // With these parts the box is 55 + 20 + 70 + 52 = 197 high.
    EXPECT_DOUBLE_EQ(box.height(), 55 + 20 + minH + 52);
    auto ok = hint->boxView()->viewWithTag(HintBoxView::FirstButtonTag);
    // The columns share the box's width less 38, and a button leaves the last 10 of its column
    // free. A single button therefore ends 24 from the right side, the same margin as on the left.
    EXPECT_EQ(ok->frame(), (gfx::Rect{24, box.height() - 63, box.width() - 38 - 10, 35}));
    auto close = hint->boxView()->viewWithTag(HintBoxView::CloseButtonTag);
    EXPECT_EQ(close->frame(), (gfx::Rect{box.width() - 40, 10, 30, 30}));
}

TEST_F(HintBoxViewTest, ButtonsCloseAndCancellingReportTheirIndex) {
    struct Case {
        std::vector<std::string> labels;
        bool allowAnywhere;
        bool closeButton;
        // Button tags count up from 1000 by column, so 1002 is the third button and reports 2. The
        // tag 2000 is the close button, which reports -1 like a cancelling touch.
        int tapTag;  // 0: tap outside the box
        std::vector<int> expected;
    } cases[] = {
        {{}, false, false, 0, {-1}},  // no buttons: a touch anywhere cancels
        {{"OK"}, false, false, 0, {-1}},
        {{"OK"}, false, false, 1000, {0}},
        {{"Yes", "No"}, false, false, 0, {}},  // two buttons: a touch elsewhere does nothing
        {{"Yes", "No"}, true, false, 0, {-1}},
        {{"A", "", "C"}, false, false, 1002, {2}},  // an empty label keeps its column
        {{"Yes", "No"}, false, true, 2000, {-1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.labels) + std::to_string(c.tapTag));
        // The list belongs to the fixture and would otherwise still hold the previous case's
        // report.
        reported.clear();
        auto hint = HintBoxView::hintBoxView("Allow access to your photos?", c.labels);
        // Called only for the rows that ask for it, so the others show the default, which depends
        // on the number of labels: none or one cancels on an outside touch, two do not.
        if (c.allowAnywhere) hint->allowTouchAnywhereToCancel(true);
        hint->setCloseButtonVisisble(c.closeButton);
        show(hint);
        stepFrames(40);  // the pop has settled
        if (c.labels.size() == 3) {
            // An empty label makes no button yet still takes its share of the width. In a box 338
            // wide the columns are 100, and the third button starts at 224.
            EXPECT_FALSE(hint->boxView()->viewWithTag(1001));
            double column = (hint->boxView()->frame().width() - 38) / 3;
            EXPECT_DOUBLE_EQ(hint->boxView()->viewWithTag(1002)->frame().x(), 24 + 2 * column);
        }
        if (c.tapTag)
            tapButton(*hint, c.tapTag);
        else
            tapAt({5, 5});
        EXPECT_EQ(reported, c.expected);
        // The report comes at once; the box fades out, then leaves the host.
        EXPECT_TRUE(hint->superview());
        // A later tap reports nothing more once a report was made (else it closes the box now).
        hint->closeButtonPressed();
        // Only the two-button row that ignored the outside tap has made no report so far, so for
        // it the call closes the box and reports -1. In the other rows the list must stay as it
        // was.
        EXPECT_EQ(reported, c.expected.empty() ? std::vector<int>{-1} : c.expected);
        advance(0.31);
        EXPECT_FALSE(hint->superview());
    }
}

TEST_F(HintBoxViewTest, RevealPopsOrFades) {
    auto pop = show(HintBoxView::hintBoxView("Pop", {}));
    // The view's own alpha is at its final value at once; the reveal shows only in the layer's
    // presentation, which starts at half opacity and at 0.7 of the size.
    EXPECT_EQ(pop->alpha(), 1);
    EXPECT_EQ(pop->layer()->presentation().opacity, 0.5);
    EXPECT_EQ(pop->boxView()->layer()->presentation().transform,
              gfx::Transform3D::makeAffine(gfx::AffineTransform::makeScale(0.7, 0.7)));
    advance(0.61);
    EXPECT_EQ(pop->layer()->presentation().opacity, 1);
    pop->removeFromViewAnimated(false);

    auto fade = HintBoxView::hintBoxView("Fade", {});
    // Has to be set before show, since showing starts the reveal.
    fade->setRevealMethod(HintBoxView::RevealFade);
    show(fade);
    EXPECT_EQ(fade->layer()->presentation().opacity, 0);
    // About halfway through the fade, so the opacity must have left 0 clearly; the next step takes
    // the total to 0.81, past the end.
    advance(0.4);
    EXPECT_GT(fade->layer()->presentation().opacity, 0.2);
    advance(0.41);
    EXPECT_EQ(fade->layer()->presentation().opacity, 1);
    bool completed = false;
    fade->removeFromViewAnimated(true, [&] { completed = true; });
    // The completion waits for the fade out, and the hint has left its host by the time the check
    // after 0.31 runs.
    EXPECT_FALSE(completed);
    advance(0.31);
    EXPECT_TRUE(completed);
    EXPECT_FALSE(fade->superview());
}

TEST_F(HintBoxViewTest, RendersAsATooltipPointingAtItsTarget) {
    auto screen = root->view();
    screen->setBackgroundColor(gfx::Color::fromRGB255(240, 240, 240));
    auto target = views::View::create({40, 600, 120, 44});
    target->setBackgroundColor(gfx::Color::fromRGB255(0, 140, 200));
    screen->addSubview(target);
    auto hint = HintBoxView::hintBoxView(LongMessage, {"Got it"});
    // The target lies in the lower half, so the box goes above it and its pointer hangs below the
    // box, where the pixels are read.
    hint->pointAtRect(target->frame());
    hint->backgroundBlurRadius(4, 1, gfx::Color::fromWhite(1, 0.4));
    show(hint);
    // Lets the pop finish, since a snapshot taken while the box is still scaled would not match
    // its frame.
    advance(1);
    auto picture = views::Renderer::snapshot(*window);
    ASSERT_TRUE(picture);
    auto box = hint->boxView()->frame();
    // This is in the box's coordinates, so the box's origin is added when a pixel is looked up.
    auto pointer = pointers(*hint)[0]->center();
    gfx::Color boxColor = *HTMLColor::colorWithHTMLColor("36314c");
    // The pointer's tip region (just under the box) has the box's colour; beside it, the veiled screen.
    gfx::Color tip =
        picture->pixelAt(static_cast<int>(box.x() + pointer.x), static_cast<int>(box.maxY() + 3));
    // Three points under the box is still inside the pointer, which reaches about 13.5 below it.
    EXPECT_NEAR(tip.red, boxColor.red, 0.03);
    EXPECT_NEAR(tip.blue, boxColor.blue, 0.03);
    gfx::Color beside =
        picture->pixelAt(static_cast<int>(box.x() + pointer.x + 40), static_cast<int>(box.maxY() + 3));
    // Forty points to the side is well past the pointer's half width of 19.5. The light screen
    // shows there, while the box's red is only about 0.21.
    EXPECT_GT(beside.red, 0.7);
    // The picture is written only when the variable is set; the checks above do not depend on it.
    if (const char* dir = std::getenv("MURVEL_RENDER_DIR"))
        views::Renderer::renderToPNG(*window, std::string(dir) + "/hintbox.png");
}

}  // namespace
}  // namespace murvel
