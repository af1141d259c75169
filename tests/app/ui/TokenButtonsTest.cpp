// Token buttons in wrapping rows (templates, delete buttons, the obscured corner, the extra button), token
// pictures, the drawn tag buttons and the plates of tag buttons with their size maths.
#include <gtest/gtest.h>

#include "UiFixture.h"
#include "base/Log.h"
#include "gfx/Context.h"
#include "model/DeetSearchToken.h"
#include "model/HTMLColor.h"
#include "ui/TagImageButton.h"
#include "ui/TagsPlateView.h"
#include "ui/TokensView.h"
#include "views/GestureRecognizer.h"
#include "views/LayoutRequests.h"
#include "views/Screen.h"

namespace murvel::test {
namespace {

SearchTokenPtr tag(const std::string& name, const std::string& type = "tag") {
    return DeetSearchToken::withDictionary(
        base::Dictionary{{"displayValue", name}, {"name", type}, {"value", name}});
}

class TokenButtonsTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        templ->titleLabel()->setFont(gfx::Font("ProximaNova-Regular", 14));
        templ->setContentEdgeInsets({3, 6, 3, 6});
        TokensView::configureTokensViewClass();
    }
    std::shared_ptr<TokensView> tokensView(gfx::Rect frame) {
        auto view = TokensView::create(frame);
        view->templateButton = templ;
        root->view()->addSubview(view);
        return view;
    }
    static std::vector<std::shared_ptr<TokenButton>> buttons(const TokensView& view,
                                                             bool deleteButtons = false) {
        std::vector<std::shared_ptr<TokenButton>> out;
        for (const auto& child : view.subviews()) {
            auto button = std::dynamic_pointer_cast<TokenButton>(child);
            if (button && (button->frame().height() == 30) != deleteButtons) out.push_back(button);
        }
        return out;
    }
    std::shared_ptr<views::Button> templ = views::Button::create();
};

TEST_F(TokenButtonsTest, TokensWrapToNewRowsAndATooLongTokenIsClippedToTheRow) {
    auto view = tokensView({0, 0, 300, 60});
    view->setTokens(
        {tag("alps"), tag("beach"), tag("a tag whose name is far too long for one row of tokens"), tag("x")});
    auto b = buttons(*view);
    ASSERT_EQ(b.size(), 4u);
    EXPECT_EQ(b[0]->frame().origin, (gfx::Point{10, 10})) << "the first token of a row never wraps";
    EXPECT_EQ(b[0]->frame().height(), 30);
    EXPECT_EQ(b[1]->frame().origin, (gfx::Point{b[0]->frame().maxX() + 10, 10}));
    EXPECT_EQ(b[2]->frame(), (gfx::Rect{10, 50, 290, 30})) << "its own row, clipped at the view's right edge";
    EXPECT_EQ(b[3]->frame().origin, (gfx::Point{10, 90}));
    EXPECT_EQ(view->heightConstant(), 130);
    EXPECT_EQ(view->heightForWidth(300), 130) << "measured as the layout places them";
    EXPECT_EQ(view->heightForWidth(60), 170);
    EXPECT_EQ(b[0]->currentTitle(), "alps");
    EXPECT_EQ(b[2]->token()->displayValue(), "a tag whose name is far too long for one row of tokens");

    // With a delete template the clip leaves half a delete button free, and each token gets one on its
    // top-right corner.
    auto remove = views::Button::create();
    remove->setFrame({0, 0, 20, 20});
    view->templateDeleteButton = remove;
    view->setNeedsLayout();
    view->layoutIfNeeded();
    b = buttons(*view);
    auto deletes = buttons(*view, true);
    ASSERT_EQ(deletes.size(), 4u);
    EXPECT_EQ(b[2]->frame().width(), 280);
    EXPECT_EQ(deletes[2]->center(), (gfx::Point{b[2]->frame().maxX(), b[2]->frame().minY()}));
    EXPECT_EQ(deletes[2]->token(), b[2]->token());
}

// Laying the buttons out adds them to the view, which asks for another layout: at rest the view must keep
// its buttons, or the window never falls quiet while it is on screen.
TEST_F(TokenButtonsTest, ATokensViewAtRestKeepsItsButtonsAndAsksForNoLayout) {
    auto view = tokensView({0, 0, 300, 60});
    view->setTokens({tag("alps"), tag("beach")});
    window->layoutIfNeeded();
    const auto first = buttons(*view);
    const auto layouts = views::layoutRequestCounter();
    for (int i = 0; i < 3; ++i) {
        stepFrames(1);
        window->layoutIfNeeded();
    }
    EXPECT_EQ(views::layoutRequestCounter(), layouts);
    EXPECT_EQ(buttons(*view), first);

    // A new width lays the tokens out anew.
    view->setFrame({0, 0, 60, 60});
    window->layoutIfNeeded();
    ASSERT_EQ(buttons(*view).size(), 2u);
    EXPECT_EQ(buttons(*view)[1]->frame().origin, (gfx::Point{10, 50}));
}

TEST_F(TokenButtonsTest, TokensKeepClearOfTheObscuringViewAndTheExtraButtonFollows) {
    auto view = tokensView({0, 0, 300, 100});
    auto cover = views::View::create({200, 0, 100, 100});
    root->view()->addSubview(cover);
    view->obscuringView = cover;
    view->needMoreConstraint = views::LayoutConstraint::create(view, views::LayoutAttribute::Height, nullptr,
                                                               views::LayoutAttribute::Height, 1, 0);
    // A token that fits a row but reaches past the covered corner's left edge.
    const std::string wide = "summer holidays in the skerries";
    auto measure = tokensView({0, 400, 1000, 60});
    measure->setTokens({tag(wide)});
    const double wideWidth = buttons(*measure)[0]->frame().width();
    ASSERT_GT(wideWidth, 190);
    ASSERT_LT(wideWidth, 290);
    measure->removeFromSuperview();

    view->setTokens({tag("alps"), tag(wide)});
    auto b = buttons(*view);
    ASSERT_EQ(b.size(), 2u);
    EXPECT_EQ(b[0]->frame().minY(), 10);
    EXPECT_LE(b[0]->frame().maxX(), 200);
    EXPECT_EQ(b[1]->frame().origin, (gfx::Point{10, 50})) << "it would have met the covered corner";
    EXPECT_EQ(b[1]->frame().maxX(), 200) << "and still does: clipped at the covering view's left edge";
    EXPECT_EQ(view->needMoreConstraint->priority(), 250);
    view->setTokens({tag("alps"), tag(wide), tag("beach")});
    EXPECT_EQ(buttons(*view)[2]->frame().origin, (gfx::Point{10, 90}));
    EXPECT_EQ(view->needMoreConstraint->priority(), 750) << "the tokens reach below the covering view";

    // Nothing but the extra button: it takes the first place; with nothing at all the height is 10.
    auto extra = views::Button::create();
    extra->setFrame({0, 0, 40, 30});
    auto empty = tokensView({0, 200, 300, 60});
    empty->setTokens({});
    EXPECT_EQ(empty->heightConstant(), 10);
    empty->auxillaryButton = extra;
    empty->setNeedsLayout();
    empty->layoutIfNeeded();
    EXPECT_EQ(extra->frame(), (gfx::Rect{10, 10, 40, 30}));
    EXPECT_EQ(empty->heightConstant(), 50);
    EXPECT_EQ(empty->heightForWidth(300), 50);
}

TEST_F(TokenButtonsTest, TokenButtonsCopyTheTemplatesLookAndActionsAndTheSchemesIcon) {
    SearchTokenPtr pressed;
    templ->addTarget([&](views::Control& sender) { pressed = static_cast<TokenButton&>(sender).token(); },
                     views::ControlEvent::TouchUpInside);
    templ->setBackgroundColor(HTMLColor::constant("EDECF2"));
    auto view = tokensView({0, 0, 300, 60});
    auto who = tag("murvel:who-is-this?", "person");
    view->setTokens({tag("alps"), who});
    auto b = buttons(*view);
    ASSERT_EQ(b.size(), 2u);
    b[0]->sendActionsForControlEvents(views::ControlEvent::TouchUpInside);
    EXPECT_EQ(pressed, view->tokens()[0]);
    EXPECT_EQ(b[0]->backgroundColor(), HTMLColor::constant("EDECF2"));
    EXPECT_EQ(b[0]->layer()->cornerRadius(), 4);
    EXPECT_EQ(b[1]->currentTitle(), "Who is this?");
    EXPECT_TRUE(b[0]->currentImage()) << "scheme 0: the dark type icon";

    view->setColorScheme(2);
    view->setNeedsLayout();
    view->layoutIfNeeded();
    EXPECT_FALSE(buttons(*view)[0]->currentImage()) << "another scheme: no icon";
    // A pinmark's phrase is a token of text alone: shown without icons, it asks the icon table for nothing.
    base::Log::Capture log;
    view->setTokens({DeetSearchToken::withDictionary(base::Dictionary{{"displayValue", "my red car"}})});
    ASSERT_EQ(buttons(*view).size(), 1u);
    EXPECT_EQ(buttons(*view)[0]->currentTitle(), "my red car");
    EXPECT_FALSE(log.contains("Unknown tag")) << log.text();
}

TEST_F(TokenButtonsTest, ATokenPictureIsARoundThumbnailOfTwentyFourPoints) {
    gfx::BitmapContext context(gfx::Size{200, 100}, 1);
    context.setFillColor(gfx::Color(0, 0.5, 1));
    context.fillRect({0, 0, 200, 100});
    auto jpeg = context.makeImage()->jpegData(0.9).value();
    auto picture = TokensView::tokenImageFromData(base::Data(jpeg));
    ASSERT_TRUE(picture);
    const double scale = TokensView::screenScale();
    EXPECT_EQ(picture->scale(), scale);
    EXPECT_EQ(picture->size(), (gfx::Size{24, 12}));
    EXPECT_EQ(picture->pixelAt(0, 0).alpha, 0) << "outside the round mask";
    EXPECT_GT(picture->pixelAt(picture->pixelWidth() / 2, picture->pixelHeight() / 2).alpha, 0.9);
    EXPECT_FALSE(TokensView::tokenImageFromData(base::Data(std::string_view("not a picture"))));
}

class TagRecorder : public TagImageButtonDelegate {
public:
    void tagButtonPressed(TagImageButton&) override { ++pressed; }
    void tagButtonLongPressed(TagImageButton&) override { ++longPressed; }
    bool specialTokenInColor() override { return inColor; }
    int pressed = 0, longPressed = 0;
    bool inColor = true;
};

TEST_F(TokenButtonsTest, TagButtonsDrawTheirPictureOnceAndReportALongPressWhenItBegins) {
    auto owner = std::make_shared<TagRecorder>();
    auto alps = tag("alps");
    auto button = TagImageButton::create(alps, owner);
    auto label = TagImageButton::makeAttributedString("alps", false, gfx::Color::black());
    auto text = TagImageButton::sizeOfString(label);
    const gfx::Size expected{std::ceil(text.width) + 12 + text.height + 3, std::ceil(text.height) + 6};
    EXPECT_EQ(TagImageButton::calculateTagViewSizeForToken(alps, false), expected);
    // The picture has whole pixels; the button takes its size.
    EXPECT_EQ(button->frame().origin, (gfx::Point{0, 0}));
    EXPECT_NEAR(button->frame().width(), expected.width, 0.5);
    EXPECT_NEAR(button->frame().height(), expected.height, 0.5);
    EXPECT_EQ(button->frame().size, button->buttonImage()->size());
    EXPECT_EQ(button->currentImage(), button->buttonImage());

    // An empty name is as wide as a single space; a predefined tag is set in the semibold face.
    EXPECT_EQ(TagImageButton::calculateTagViewSizeForToken(tag(""), false),
              TagImageButton::calculateTagViewSizeForToken(tag(" "), false));
    EXPECT_GT(TagImageButton::calculateTagViewSizeForToken(tag("Stockholm"), true).width,
              TagImageButton::calculateTagViewSizeForToken(tag("Stockholm"), false).width);

    auto& press = *button->gestureRecognizers()[1];
    for (auto state : {views::GestureState::Began, views::GestureState::Changed, views::GestureState::Ended})
        press.setState(state);
    EXPECT_EQ(owner->longPressed, 1);
    button->buttonPressed();
    EXPECT_EQ(owner->pressed, 1);

    // The person who is not named yet: "Who is this?" on the colour plate when the owner asks for colour.
    auto who = TagImageButton::create(tag("murvel:who-is-this?", "person"), owner);
    EXPECT_NEAR(who->frame().width(),
                TagImageButton::calculateTagViewSizeForToken(tag("Who is this?", "person"), false).width,
                0.5);
    auto plate = who->buttonImage()->pixelAt(static_cast<int>(2 * who->buttonImage()->scale()),
                                             who->buttonImage()->pixelHeight() / 2);
    auto blue = HTMLColor::constant("347591");
    EXPECT_NEAR(plate.blue, blue.blue, 0.02);
    EXPECT_NEAR(plate.red, blue.red, 0.02);
}

TEST_F(TokenButtonsTest, PlatesWrapTheirTagsAndKeepTheLowerRightCornerFree) {
    EXPECT_EQ(TagsPlateView::CalculateSizeForTokens({}, 300, 0), (gfx::Size{5, 36}));
    auto empty = TagsPlateView::create({0, 0, 300, 0});
    empty->setTagsWithTokens({}, {});
    EXPECT_EQ(empty->frame().height(), 36);

    std::vector<SearchTokenPtr> tokens = {tag("alps"), tag("beach"), tag("mountains")};
    std::vector<gfx::Size> sizes;  // the buttons take their pictures' whole-pixel sizes
    for (auto& token : tokens) sizes.push_back(TagImageButton::create(token, {})->frame().size);
    const double h = sizes[0].height;
    // Wide enough for the first two tags in one row: the third starts the second row.
    const double width = 5 + sizes[0].width + 8 + sizes[1].width + 8 + 5 + 1;
    auto plate = TagsPlateView::create({0, 0, width, 0});
    plate->setTagsWithTokens(tokens, {});
    ASSERT_EQ(plate->subviews().size(), 3u);
    EXPECT_EQ(plate->viewWithTag(1000)->frame().origin, (gfx::Point{5, 8}));
    EXPECT_EQ(plate->viewWithTag(1001)->frame().origin, (gfx::Point{5 + sizes[0].width + 8, 8}));
    EXPECT_EQ(plate->viewWithTag(1002)->frame().origin, (gfx::Point{5, 8 + h + 8}));
    EXPECT_EQ(plate->frame().height(), 8 + h + 8 + 8 + h);
    auto computed = TagsPlateView::CalculateSizeForTokens(tokens, width, 0);
    EXPECT_NEAR(computed.height, plate->frame().height(), 0.5);

    // A corner reserved at the right of the last row that the last tag would reach into: it moves alone to
    // a new row, and the computed size counts that row.
    const double inset = width - 5 - (5 + sizes[2].width + 8) + 1;
    plate->setLowerRightInset(inset);
    plate->layoutTagViews();
    EXPECT_EQ(plate->viewWithTag(1002)->frame().origin, (gfx::Point{5, 8 + h + 8 + h + 8}));
    EXPECT_NEAR(plate->frame().height(), TagsPlateView::CalculateSizeForTokens(tokens, width, inset).height,
                0.5);

    plate->removeTagViews();
    EXPECT_TRUE(plate->subviews().empty());
}

}  // namespace
}  // namespace murvel::test
