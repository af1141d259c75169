// The filter bar and its lines: the text and colour of each kind of part, the place name that follows the
// degrees, folding into stripes under a summary, closing and clearing lines, the long press, select-all while
// a responder up the chain is selecting, and where the bar takes touches.
#include <gtest/gtest.h>

#include "UiFixture.h"
#include "base/Settings.h"
#include "model/DeetSearchToken.h"
#include "model/DentsSelection.h"
#include "model/ReverseGeolocationLookup.h"
#include "support/FakeTransport.h"
#include "ui/DentFiltersView.h"
#include "views/GestureRecognizer.h"

namespace murvel::test {
namespace {

// Builds filters from dictionary trees, shows them in a lone line or a whole bar, and reads back
// texts, colours, frames and what the owner was told. A line from line() asks LineHost for its
// looks; a bar from show() reports changes and long presses to BarOwner. The bar leaves its height
// to its owner, so a test calls relayout() after a change to the lines or the folding, and
// advances the clock before it reads what an animation leaves. Place names come from a fake
// transport that the fixture installs.
DentFilterPtr node(base::Dictionary tree) {
    return DentFilter::withDictionary(std::move(tree));
}

// A part with a single tag token. The name is its value and its display value, and the tests below
// find it again as the part's title.
DentFilterPtr tokensPart(const std::string& name) {
    return node({{"operation", "inSearchTokens"},
                 {"tokens",
                  base::Array{base::Dictionary{{"name", "tag"}, {"value", name}, {"displayValue", name}}}}});
}

DentFilterPtr categories(std::vector<std::string> names) {
    return DentFilter::withCategories(names);
}

class BarOwner : public DentFiltersViewDelegate {
public:
    void dentFiltersViewChangedFilter(DentFiltersView&, DentFilterPtr filter) override {
        // A null filter is recorded too: it is how the bar says that no filter is left.
        changed.push_back(std::move(filter));
    }
    void dentFiltersViewLongPressedFilter(DentFiltersView&, DentFilterPtr filter) override {
        longPressed.push_back(std::move(filter));
    }
    std::vector<DentFilterPtr> changed, longPressed;
};

// The appearance a lone line asks for: unfolded, light.
class LineHost : public DentFilterAppearanceDelegate {
public:
    bool isCompressed() const override { return false; }
    double compressionFactor() const override { return 1; }
    long colorScheme() const override { return 0; }
    bool hideDelimiterBar(const DentFilterView&) const override { return false; }
    // Counted so that a test can see that a line reported a new text.
    void dentFilterViewUpdated(DentFilterView&) override { ++updates; }
    void dentFilterViewWantToClose(DentFilterView&) override {}
    int updates = 0;
};

class FilterBarTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        // The fake is in place before a line can look up a place name. The handle is kept until
        // TearDown, where resetting it ends the installation.
        installation_ = fake->installAsDefault();
        base::Settings::setForTesting(base::Dictionary{{"geocodingURL", "https://geo.example/reverse"}});
        ReverseGeolocationLookup::setLanguageSourceForTesting([] { return "en_US"; });
        // The cache is shared by all lookups. A name left in it by another test would be shown at
        // once, without the degrees and without the request that the area test counts.
        ReverseGeolocationLookup::clearCacheForTesting();
    }
    void TearDown() override {
        // The bar goes first, while the transport, settings and language source it was tested with
        // still stand.
        bar.reset();
        ReverseGeolocationLookup::clearCacheForTesting();
        ReverseGeolocationLookup::setLanguageSourceForTesting(nullptr);
        base::Settings::reload();
        installation_.reset();
        UiTest::TearDown();
    }
    std::shared_ptr<DentFilterView> line(const DentFilterPtr& part) {
        auto view = DentFilterView::create({0, 0, 390, 36}, host);
        view->setFilter(part);
        view->layoutIfNeeded();
        return view;
    }
    // A bar in the window, given `filter`, at the height its owner gives it.
    void show(const DentFilterPtr& filter, const std::shared_ptr<views::View>& parent = nullptr) {
        // The bar is made at the first call and kept. Later calls change its filter only, and a
        // test that has made its own bar beforehand goes on using that one.
        if (!bar) {
            bar = DentFiltersView::create({0, 100, 390, 0}, 0);
            (parent ? parent : root->view())->addSubview(bar);
            bar->delegate = owner;
            // No nib loads this bar, so the call that would follow loading is made by hand, after
            // the bar is in the tree and has its delegate.
            bar->awakeFromNib();
        }
        bar->setDentFilter(filter);
        relayout();
    }
    void relayout() {
        // The preferred height depends on the filter and on the folding, so it is asked for anew
        // after either changes.
        bar->setFrame({0, 100, 390, bar->preferredHeight()});
        bar->layoutIfNeeded();
    }
    std::vector<double> lineHeights() const {
        std::vector<double> out;
        for (auto& l : bar->lines()) out.push_back(l->frame().height());
        return out;
    }

    std::shared_ptr<support::FakeTransport> fake = std::make_shared<support::FakeTransport>();
    std::shared_ptr<LineHost> host = std::make_shared<LineHost>();
    std::shared_ptr<BarOwner> owner = std::make_shared<BarOwner>();
    std::shared_ptr<DentFiltersView> bar;

private:
    std::unique_ptr<support::FakeTransport::Installation> installation_;
};

TEST_F(FilterBarTest, EachKindOfPartHasItsTextAndColourAndANegationIsNotShown) {
    // An empty `text` means that the line shows its tokens as pills in place of a description.
    // That differs from "", which is a description with no letters, as for the "or" without
    // disjuncts.
    const struct {
        DentFilterPtr part;
        std::optional<std::string> text;
    } cases[] = {
        {node({{"operation", "inSearchTokens"}, {"displayName", "Summer trip"}, {"tokens", base::Array{}}}),
         "Summer trip"},
        {categories({"event", "media"}), "Events, Photos"},
        {DentFilter::withNotFilter(categories({"contact"})), "Contacts"},
        {node({{"operation", "inDentIds"}, {"ids", base::Array{"1", "2", "3"}}}), "3 items"},
        {node({{"operation", "or"}, {"disjuncts", base::Array{}}}), ""},
        {tokensPart("alps"), std::nullopt},
    };
    for (const auto& c : cases) {
        auto view = line(c.part);
        EXPECT_EQ(view->filterDescription(), c.text) << c.part->description();
        // Both colours are compared with those of the part inside a negation, so "not contacts"
        // looks just like "contacts": same word, same colour.
        auto positive = c.part->positiveFilter();
        EXPECT_EQ(view->colorBar()->backgroundColor(), positive->filterColor());
        EXPECT_EQ(view->filterDescriptionLabel()->textColor(), positive->filterColor())
            << "light: the part's colour";
        EXPECT_EQ(static_cast<bool>(view->searchTokensView()), !c.text.has_value());
    }
    auto tokens = line(tokensPart("alps"));
    ASSERT_EQ(tokens->searchTokensView()->tokens().size(), 1u);
    EXPECT_EQ(tokens->searchTokensView()->tokens()[0]->displayValue(), "alps");
    EXPECT_EQ(tokens->searchTokensView()->frame(), (gfx::Rect{10, -7, 370, 26}));
    // With interaction off, a touch on a pill goes to the line beneath it, which has the tap and
    // the long press.
    EXPECT_FALSE(tokens->searchTokensView()->isUserInteractionEnabled());
    // A part that is no longer a token part drops its tokens view.
    tokens->setFilter(categories({"event"}));
    EXPECT_FALSE(tokens->searchTokensView());
    EXPECT_EQ(tokens->deleteButton()->frame(), (gfx::Rect{390 - 32 - 10, 2, 32, 32}));
}

TEST_F(FilterBarTest, AnAreaShowsDegreesUntilItsPlaceNameArrivesAndThenAtOnce) {
    fake->respond("GET", "/reverse", 200,
                  R"({"display_name":"Södermalm, Stockholm, Sweden","address":{"city":"Stockholm"}})");
    // The area is given by its lower corner and its spans: latitude 59.3 to 59.4, longitude 18.0
    // to 18.1.
    auto area = node({{"operation", "inArea"},
                      {"minLatitude", 59.3},
                      {"latitudeSpan", 0.1},
                      {"minLongitude", 18.0},
                      {"longitudeSpan", 0.1}});
    auto view = line(area);
    // The loop has not run since the lookup began, so no answer can be in and the line still shows
    // degrees.
    EXPECT_EQ(view->filterDescription(), area->regionDescription());
    // Setting the filter may already have counted, so the test looks at the difference.
    int before = host->updates;
    runUntilIdle();
    EXPECT_EQ(view->filterDescription(), "Södermalm, Stockholm");
    EXPECT_EQ(host->updates, before + 1) << "the bar hears of the new text";

    // The copy is another object with the same area. Its name is there without running the loop,
    // and the request count stays at one, so the finished lookup is matched by area and not by
    // object.
    view->setFilter(area->copy());
    EXPECT_EQ(view->filterDescription(), "Södermalm, Stockholm") << "the completed lookup answers at once";
    EXPECT_EQ(fake->requestCount(), 1u);
}

TEST_F(FilterBarTest, NoFilterShowsNothingAndOnePartIsOneFullLineThatDoesNotFold) {
    show(nullptr);
    EXPECT_TRUE(bar->lines().empty());
    EXPECT_EQ(bar->filterViewsContainer()->frame().height(), 0);
    EXPECT_TRUE(bar->filterArrowButton()->isHidden());
    EXPECT_EQ(bar->summaryLabel()->alpha(), 0);
    EXPECT_EQ(bar->deleteButton()->alpha(), 0);
    // A filter without parts is treated like no filter at all: it gives no lines.
    show(DentFilter::emptyFilter());
    EXPECT_TRUE(bar->lines().empty());

    show(categories({"event"}));
    ASSERT_EQ(bar->lines().size(), 1u);
    EXPECT_EQ(lineHeights(), std::vector<double>{36});
    EXPECT_TRUE(bar->filterArrowButton()->isHidden());
    EXPECT_EQ(bar->summaryLabel()->alpha(), 0);
    EXPECT_EQ(bar->lines()[0]->filterDescriptionLabel()->alpha(), 1);
    // Index 0 is the line's tap and index 1 its long press; these tests rely on that order.
    // Setting the state by hand stands in for a real touch.
    auto& tap = *bar->lines()[0]->gestureRecognizers()[0];
    tap.setState(views::GestureState::Ended);
    // The folded flag is true although the line stands at its full 36. With a single line the flag
    // does not show, and the tap must leave it as it was.
    EXPECT_TRUE(bar->visuallyCompressed()) << "a single line does not fold";
}

TEST_F(FilterBarTest, ThreePartsFoldIntoStripesUnderASummaryNewestFirst) {
    auto filter = DentFilter::withConjunctFilters(
        {categories({"event"}), tokensPart("murvel:who-is-this?"), tokensPart("alps")});
    show(filter);
    ASSERT_EQ(bar->lines().size(), 3u);
    // Folded, the lines share the height of one full line: 36 / 3 = 12 each. Unfolded further
    // down, they take 3 * 36 = 108.
    EXPECT_EQ(bar->containerHeight(), 36);
    EXPECT_EQ(bar->filterViewsContainer()->frame().height(), 36);
    EXPECT_EQ(lineHeights(), (std::vector<double>{12, 12, 12}));
    EXPECT_EQ(bar->lines()[0]->filter()->title(), "alps") << "the last part at the top";
    // The summary runs from the top line down, so the parts appear in the reverse of the order
    // given. The value "murvel:who-is-this?" is put into words.
    EXPECT_EQ(bar->summaryText(), "alps, Who is this?, Events");
    EXPECT_EQ(bar->summaryLabel()->alpha(), 1);
    EXPECT_EQ(bar->deleteButton()->alpha(), 1);
    EXPECT_FALSE(bar->filterArrowButton()->isHidden());
    EXPECT_EQ(bar->lines()[0]->filterDescriptionLabel()->alpha(), 0) << "a stripe hides its contents";
    EXPECT_EQ(bar->preferredHeight(), 36 + DentFiltersView::TabHang);

    bar->toggleFilterSizeButtonPressed();
    // The toggle changes the preferred height, and the bar gets it only when its owner sets the
    // frame; the clock then runs the unfolding to its end.
    relayout();
    advance(0.6);
    EXPECT_FALSE(bar->visuallyCompressed());
    EXPECT_EQ(bar->filterViewsContainer()->frame().height(), 108);
    EXPECT_EQ(lineHeights(), (std::vector<double>{36, 36, 36}));
    EXPECT_EQ(bar->summaryLabel()->alpha(), 0);
    EXPECT_TRUE(bar->lines()[2]->delimiterBar()->isHidden()) << "the bottom line has no delimiter";
    EXPECT_FALSE(bar->lines()[0]->delimiterBar()->isHidden());
    EXPECT_EQ(bar->filterArrowButton()->imageView()->transform(), gfx::AffineTransform::makeScale(-1, -1));

    // A tap on a line's close button closes that line and does not fold; a tap elsewhere on a line folds.
    auto first = bar->lines()[0];
    // The driver taps in window coordinates, so the button's centre is converted out of its line.
    driver.tap(first->convertPointTo(first->deleteButton()->center(), nullptr));
    EXPECT_FALSE(bar->visuallyCompressed());
    advance(0.3);
    ASSERT_EQ(owner->changed.size(), 1u);
    relayout();
    ASSERT_EQ(bar->lines().size(), 2u);
    // Read again, since the closed line has left the list and another is now at the top. The tap
    // at 100 lies well to the left of the close button, which starts at 390 - 32 - 10 = 348.
    auto next = bar->lines()[0];
    driver.tap(next->convertPointTo({100, 18}, nullptr));
    EXPECT_TRUE(bar->visuallyCompressed());
}

TEST_F(FilterBarTest, ClosingLinesRewritesTheFilterAndClearingLeavesNone) {
    auto events = categories({"event"});
    show(DentFilter::withConjunctFilters({events, tokensPart("alps")}));
    bar->setVisuallyCompressed(false, false);
    relayout();
    auto top = bar->lines()[0];
    ASSERT_EQ(top->filter()->title(), "alps");
    top->deleteButtonPressed();
    EXPECT_TRUE(owner->changed.empty()) << "the line slides away first";
    advance(0.3);
    ASSERT_EQ(owner->changed.size(), 1u);
    ASSERT_TRUE(owner->changed[0]);
    // With one of the two parts closed, what remains equals the events part by itself.
    EXPECT_TRUE(owner->changed[0]->isEqual(*events));
    EXPECT_EQ(bar->lines().size(), 1u);
    EXPECT_TRUE(bar->filterArrowButton()->isHidden()) << "one line left: no tab";

    bar->lines()[0]->deleteButtonPressed();
    advance(0.3);
    ASSERT_EQ(owner->changed.size(), 2u);
    EXPECT_FALSE(owner->changed[1]) << "the only line closed: no filter";
    EXPECT_TRUE(bar->lines().empty());

    show(DentFilter::withConjunctFilters({events, tokensPart("alps")}));
    // Clearing the whole bar tells the owner at once, with no clock to advance, whereas a closed
    // line is reported after it has slid away.
    bar->deleteButtonPressed();
    ASSERT_EQ(owner->changed.size(), 3u);
    EXPECT_FALSE(owner->changed[2]);
    EXPECT_FALSE(bar->dentFilter());
    EXPECT_TRUE(bar->lines().empty());
}

TEST_F(FilterBarTest, ALongPressOnAnyLinePassesTheWholeFilterOnceAndTouchesElsewhereFallThrough) {
    auto filter = DentFilter::withConjunctFilters({categories({"event"}), tokensPart("alps")});
    show(filter);
    // The bar is still folded, so a stripe takes the long press too. This one shows the events
    // part, yet the owner gets the whole filter.
    auto& press = *bar->lines()[1]->gestureRecognizers()[1];
    // One press runs through all three states, and the owner must hear of it once.
    for (auto state : {views::GestureState::Began, views::GestureState::Changed, views::GestureState::Ended})
        press.setState(state);
    ASSERT_EQ(owner->longPressed.size(), 1u);
    EXPECT_EQ(owner->longPressed[0], filter);

    // The tab's column hangs under the lines: beside it the bar takes no touch.
    EXPECT_TRUE(bar->pointInside({200, 10}, nullptr));
    // The lines end at 36, so a point at 46 is in the strip where the tab hangs. At x 200 there is
    // no tab and the touch must reach what lies below the bar; at x 20 there is.
    EXPECT_FALSE(bar->pointInside({200, 46}, nullptr));
    EXPECT_TRUE(bar->pointInside({20, 46}, nullptr)) << "the tab";
    EXPECT_NE(bar->hitTest({200, 46}, nullptr), bar);
    // A transparent bar takes no touches, not even over its lines.
    bar->setAlpha(0);
    EXPECT_FALSE(bar->pointInside({200, 10}, nullptr));
}

// A screen that holds a multi-selection, found up the responder chain as the answer to "dentsSelection".
class SelectingView : public views::View, public DentSelectionHandler, public base::KeyValueObservable {
public:
    explicit SelectingView(const gfx::Rect& frame) : views::View(frame) {
        // The action does nothing. It is registered so that a search up the responder chain for
        // this name stops at this view, which then answers through DentSelectionHandler.
        setAction(ActionName, [](views::Responder*) {});
    }
    std::shared_ptr<DentsSelection> dentsSelection() const override { return selection; }
    base::Subscription observeDentsSelection(std::function<void()> changed) override {
        return observe("dentsSelection", std::move(changed));
    }
    void setSelection(std::shared_ptr<DentsSelection> s) {
        selection = std::move(s);
        // Sent after the new selection is stored, so an observer that asks back gets the new one.
        didChange("dentsSelection");
    }
    std::shared_ptr<DentsSelection> selection;
};

TEST_F(FilterBarTest, SelectAllFollowsTheSelectionUpTheChain) {
    auto screen = std::make_shared<SelectingView>(gfx::Rect{0, 0, 390, 844});
    root->view()->addSubview(screen);
    FilterManager provider;
    auto feasible = DentFilter::withConjunctFilters({categories({"event"}), tokensPart("alps")});
    provider.setDentFilter(feasible);
    // Made here and not by show(), because it needs a filter provider and a place inside the
    // selecting screen. The later show() calls find it and change its filter only.
    bar = DentFiltersView::create({0, 100, 390, 0}, 0, &provider);
    screen->addSubview(bar);
    // The bar must be under the screen by now: the selection handler is looked for up the
    // responder chain.
    bar->awakeFromNib();
    EXPECT_EQ(bar->selectionHandler(), screen.get());

    // Only categories shown: the button and the arrow stay transparent.
    show(categories({"event"}));
    auto selection = std::make_shared<DentsSelection>();
    screen->setSelection(selection);
    advance(0.3);
    EXPECT_EQ(bar->followedSelection(), selection);
    EXPECT_EQ(bar->selectAllButton()->alpha(), 0);
    ASSERT_TRUE(bar->selectAllArrow());
    EXPECT_EQ(bar->selectAllArrow()->alpha(), 0);
    // Taking the selection away ends the selecting. The arrow first fades, so it is gone only
    // after the clock has moved.
    screen->setSelection(nullptr);
    advance(0.3);
    EXPECT_FALSE(bar->selectAllArrow()) << "removed from the window once faded";

    show(feasible);
    screen->setSelection(selection);
    advance(0.3);
    EXPECT_EQ(bar->selectAllButton()->alpha(), 1);
    auto arrow = bar->selectAllArrow();
    ASSERT_TRUE(arrow);
    EXPECT_EQ(arrow->superview().get(), window.get());
    // The arrow belongs to the window and not to the bar, so the bar's top edge is converted to
    // window coordinates before the two are compared.
    EXPECT_EQ(arrow->frame().maxY(), bar->convertPointTo({0, 0}, nullptr).y) << "it points down at the bar";
    EXPECT_EQ(arrow->alpha(), 1);

    bar->toggleSelectAll();
    EXPECT_TRUE(selection->isAllSelected());
    EXPECT_TRUE(selection->selectedFilter()->isEqual(*feasible)) << "the provider's filter";
    EXPECT_TRUE(bar->selectAllButton()->isSelected()) << "the count change refreshed it";
    // The second toggle takes the filter out of the selection again, and the button follows
    // without the clock being moved.
    bar->toggleSelectAll();
    EXPECT_FALSE(selection->isUsingFilter());
    EXPECT_FALSE(bar->selectAllButton()->isSelected());
}

}  // namespace
}  // namespace murvel::test
