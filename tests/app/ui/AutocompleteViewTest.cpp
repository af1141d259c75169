// The token field with its suggestion list: pills selected and deleted by backspace, the summary when
// editing ends, the list's height, free-text tokens, and what a picked suggestion tells the owner.
#include "ui/AutocompleteView.h"

#include <gtest/gtest.h>

#include "UiFixture.h"
#include "model/DeetSearchToken.h"
#include "model/TextSearchToken.h"
#include "views/Label.h"
#include "views/ScrollIndicators.h"

namespace murvel::test {
namespace {

// Records what the view tells its delegate, one line per call in the order the calls came, so a
// test can compare adds, removals and searches in one list. Requests for suggestions are kept
// apart, and the test answers them itself when it wants to. The fixture below puts a view into the
// root view, hands it this owner and gives it the focus; the tests then drive it with typed keys
// or direct calls and read back pills, texts, heights and events.
class RecordingOwner : public AutocompleteViewDelegate {
public:
    void autocompletionsForString(AutocompleteView&, const std::string& text,
                                  CompletionHandler handler) override {
        asked.push_back(text);
        // Nothing is answered here. A new request replaces the parked handler, so a test can
        // answer just the latest one.
        pending = std::move(handler);
    }
    void didAddToken(AutocompleteView&, const SearchTokenPtr& token) override { note("add " + name(token)); }
    void didRemoveToken(AutocompleteView&, const SearchTokenPtr& token) override {
        note("remove " + name(token));
    }
    void executeSearchWithString(AutocompleteView&, const std::optional<std::string>& text) override {
        // A missing text is logged as "<nil>", which keeps it apart from an empty one, logged as
        // "search " with nothing after it.
        note("search " + text.value_or("<nil>"));
    }
    bool doExtendedSearch(AutocompleteView&) override { return extended; }

    static std::string name(const SearchTokenPtr& token) { return token->displayValue().value_or("?"); }
    void note(std::string line) { events.push_back(std::move(line)); }
    bool extended = true;
    std::vector<std::string> asked, events;
    CompletionHandler pending;
};

// The one word serves as display value and as value, so RecordingOwner::name() gives back exactly
// what the test passed in.
SearchTokenPtr suggestedTag(const std::string& name) {
    return DeetSearchToken::withDictionary(
        base::Dictionary{{"displayValue", name}, {"name", "tag"}, {"value", name}});
}

class AutocompleteViewTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        view = AutocompleteView::create({12, 60, 320, 44});
        view->delegate = owner;
        view->setSummaryFormat("%d tags");
        root->view()->addSubview(view);
        // The focus is taken last, once the view is in the tree. A fatal failure here makes gtest
        // skip the test body, so no test types into a view that is not being edited.
        ASSERT_TRUE(view->becomeFirstResponder());
    }
    void TearDown() override {
        // The fixture lets go of its view before the base fixture takes down its own parts.
        view.reset();
        UiTest::TearDown();
    }
    TextWithTokensField& field() { return *view->textField(); }
    std::vector<std::string> tokenNames() const {
        std::vector<std::string> names;
        for (const auto& token : view->tokens()) names.push_back(RecordingOwner::name(token));
        return names;
    }

    // Held here for the whole test, so the delegate stays alive however the view refers to it.
    std::shared_ptr<RecordingOwner> owner = std::make_shared<RecordingOwner>();
    std::shared_ptr<AutocompleteView> view;
};

TEST_F(AutocompleteViewTest, BackspaceSelectsTheLastPillAndThenDeletesPillsFromTheEnd) {
    auto a = suggestedTag("alps"), b = suggestedTag("beach");
    view->addToken(a);
    view->addToken(b);
    EXPECT_EQ(field().userText(), "");

    EXPECT_FALSE(views::TestDriver::typeBackspace());  // selects, deletes nothing
    ASSERT_TRUE(field().selectedTokenView());
    EXPECT_EQ(field().selectedTokenView()->searchToken, b);
    // text() holds a marker here and not typed letters. There is one marker for a selected pill
    // and another for a field with nothing typed, so read userText() for what the person wrote.
    EXPECT_EQ(field().text(), TextWithTokensField::tokenSelectedString);
    EXPECT_TRUE(owner->events.empty());

    EXPECT_FALSE(
        views::TestDriver::typeText("x"));  // any key deletes the selected pill; the letter is not typed
    EXPECT_EQ(owner->events, std::vector<std::string>{"remove beach"});
    EXPECT_EQ(tokenNames(), std::vector<std::string>{"alps"});
    // The selection has moved on to the pill before the deleted one, so the next backspace deletes
    // "alps" at once instead of selecting it first.
    EXPECT_EQ(field().selectedTokenView()->searchToken, a);

    views::TestDriver::typeBackspace();
    EXPECT_TRUE(view->tokens().empty());
    EXPECT_EQ(field().text(), TextWithTokensField::noTextString);
    EXPECT_FALSE(field().placeHolderLabel()->isHidden());
    EXPECT_EQ(field().userText(), "");
}

TEST_F(AutocompleteViewTest, PillsWrapAndEndingEditingShowsTheNamesOrTheCount) {
    for (const char* name : {"mountains", "seaside holidays", "a very long tag name for the row"})
        view->addToken(suggestedTag(name));
    auto& pills = field().tokenViews();
    ASSERT_EQ(pills.size(), 3u);
    EXPECT_EQ(pills[0]->frame().minY(), 4);
    EXPECT_GT(pills[2]->frame().minY(), pills[0]->frame().minY()) << "the third pill starts a new row";
    EXPECT_LE(pills[2]->frame().width(), field().bounds().width() - 18);
    EXPECT_GT(field().heightConstant(), AutocompleteView::RowHeight);

    // Three long names are summed up through the "%d tags" format from SetUp, and the pills leave
    // the field. The two short names further down are written out with commas instead.
    view->resignFirstResponder();
    EXPECT_EQ(field().text(), "3 tags");
    EXPECT_TRUE(field().tokenViews().empty());

    view->removeAllTokens();
    view->becomeFirstResponder();
    view->addToken(suggestedTag("alps"));
    view->addToken(suggestedTag("beach"));
    view->resignFirstResponder();
    EXPECT_EQ(field().text(), "alps, beach");
}

TEST_F(AutocompleteViewTest, TheListIsFourRowsHighAtMostAndFlashesWhenItHoldsMore) {
    // A row is 44 high, so four suggestions give 4 * 44 = 176 and all of them fit. Five would need
    // 220 and nine 396; both stop at 198, four and a half rows, and the indicator flashes once.
    const struct {
        int suggestions;
        double height;
        int flashes;
    } cases[] = {{1, 44, 0}, {4, 176, 0}, {5, 198, 1}, {9, 198, 1}};
    // Without extended search the rows are the suggestions alone. With it, the list can also have
    // a free-text row, as the picking test below counts.
    owner->extended = false;
    for (const auto& c : cases) {
        std::vector<SearchTokenPtr> tokens;
        for (int i = 0; i < c.suggestions; ++i) tokens.push_back(suggestedTag("t" + std::to_string(i)));
        // The counter runs on from case to case, so only the difference belongs to this one.
        int before = view->scrollIndicatorFlashes();
        view->displayAutocompleteResults(tokens);
        advance(0.5);
        EXPECT_EQ(view->autocompleteSuggestionsConstraint(), c.height) << c.suggestions;
        EXPECT_EQ(view->scrollIndicatorFlashes() - before, c.flashes) << c.suggestions;
        // The flash is drawn: the list's bar is up while it holds.
        EXPECT_EQ(views::shownScrollIndicator(*view->autocompleteSuggestionsView(), true) != nullptr,
                  c.flashes > 0)
            << c.suggestions;
        EXPECT_EQ(view->frame().height(), AutocompleteView::RowHeight + AutocompleteView::ListGap + c.height)
            << "the view grows over the list so that its rows take touches";
    }
    // With false the list goes at once: the alpha and the height are read without moving the
    // clock.
    view->removeAutocompleteView(false);
    EXPECT_EQ(view->autocompleteSuggestionsContainerView()->alpha(), 0);
    EXPECT_EQ(view->frame().height(), AutocompleteView::RowHeight);
}

TEST_F(AutocompleteViewTest, TypedWordsBecomeFreeTextTokensOnlyWithExtendedSearch) {
    // The two spaces are there for a reason: the owner is asked with the text as typed, while
    // splitting it gives two tokens and no empty one in between.
    views::TestDriver::typeText("red  car");
    ASSERT_EQ(owner->asked.back(), "red  car");
    views::TestDriver::pressReturn();
    EXPECT_EQ(owner->events, (std::vector<std::string>{"add red", "add car", "search red  car"}));
    EXPECT_EQ(tokenNames(), (std::vector<std::string>{"red", "car"}));
    EXPECT_TRUE(std::dynamic_pointer_cast<TextSearchToken>(view->tokens()[0]));

    owner->events.clear();
    owner->extended = false;
    view->autocompleteSuggestionsView()->numberOfRowsInSection(0);  // the list asks again
    // The typed text is still there after Return, so the same search goes out again, this time
    // with no tokens added before it.
    view->searchButtonPressed();
    EXPECT_EQ(owner->events, std::vector<std::string>{"search red  car"});
}

TEST_F(AutocompleteViewTest, PickingASuggestionAddsOneTokenAndSearchesWithNothing) {
    views::TestDriver::typeText("sea");
    auto seaside = suggestedTag("seaside");
    owner->pending(
        std::vector<SearchTokenPtr>{seaside});  // answered on another thread: shown from the main queue
    EXPECT_TRUE(view->autocompleteSuggestions().empty());
    runUntilIdle();
    advance(0.5);
    auto& list = *view->autocompleteSuggestionsView();
    ASSERT_EQ(list.numberOfRowsInSection(0), 2) << "the free-text row, then the suggestion";
    EXPECT_EQ(list.cellForRowAtIndexPath({0, 1})->textLabel()->text(), "seaside");

    // Row 0 is the free-text row, so the suggestion is row 1. Picking it also empties the field of
    // "sea", and the search that follows carries no text.
    view->didSelectRowAtIndexPath(list, {0, 1});
    EXPECT_EQ(owner->events, (std::vector<std::string>{"add seaside", "search <nil>"}));
    EXPECT_EQ(view->tokens(), std::vector<SearchTokenPtr>{seaside});
    EXPECT_EQ(field().userText(), "");
    advance(0.5);
    EXPECT_EQ(view->autocompleteSuggestionsContainerView()->alpha(), 0);
}

// An editor makes the field before it knows its width and names the placeholder afterwards (the tag editors
// do): once laid out, the placeholder reads the editor's words across the field, and the field's box takes
// the editor's colour.
TEST_F(AutocompleteViewTest, ThePlaceholderFollowsTheTextAndTheSizeGivenAfterTheFieldWasMade) {
    auto late = AutocompleteView::create();
    late->textField()->setPlaceholder("Type a tag");
    late->setFieldColor(gfx::Color::fromWhite(0.9));
    late->setFrame({0, 0, 320, AutocompleteView::RowHeight});
    // This view is in no window, so its layout is asked for by hand.
    late->layoutIfNeeded();
    auto& placeholder = *late->textField()->placeHolderLabel();
    EXPECT_EQ(placeholder.text(), "Type a tag");
    EXPECT_FALSE(placeholder.isHidden());
    EXPECT_GT(placeholder.frame().width(), 200);
    EXPECT_EQ(late->textField()->superview()->backgroundColor(), gfx::Color::fromWhite(0.9));
}

}  // namespace
}  // namespace murvel::test
