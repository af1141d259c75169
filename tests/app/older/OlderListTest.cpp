// The older record list: its start offset, photo mode, row diffs and paging; the record card's expansion,
// contact text and header block; the list cells; the slideshow's opening frame and hint counter.
#include <gtest/gtest.h>

#include "ViewControllers/older/DentCells.h"
#include "ViewControllers/older/DentView.h"
#include "ViewControllers/older/PhotoSlidesController.h"
#include "ViewControllers/older/SimpleViewController.h"
#include "ViewControllers/places/DentMapController.h"
#include "ViewControllers/tags/EditMultiTagsViewController.h"
#include "ViewControllers/tags/EditSearchTokensViewController.h"
#include "ViewControllers/wheel/WheelActionView2Controller.h"
#include "base/Json.h"
#include "base/UserDefaults.h"
#include "gfx/Image.h"
#include "model/Dent.h"
#include "model/DentFilter.h"
#include "model/DentsSelection.h"
#include "model/FilterManager.h"
#include "support/ManualClockFixture.h"
#include "ui/TokensView.h"
#include "views/AnimationEngine.h"
#include "views/Application.h"
#include "views/Button.h"
#include "views/ImageView.h"
#include "views/Label.h"
#include "views/NavigationController.h"
#include "views/Storyboard.h"
#include "views/TestDriver.h"
#include "views/Window.h"

namespace murvel {
namespace {

DentPtr record(std::int64_t id, const std::string& category, const std::string& title = "A title") {
    return Dent::withDictionary(base::Dictionary{{"dentId", id},
                                                 {"date", 1'700'000'000.0 - static_cast<double>(id) * 3600},
                                                 {"category", category},
                                                 {"title", title},
                                                 {"summary", "A short summary"}});
}

// A stand-in for the list: the card finds it along the responder chain.
class FakeList : public views::View, public DentListResponder {
public:
    FakeList() : views::View(gfx::Rect{0, 0, 390, 500}) {}
    int resized = 0;
    DentPtr dentAtIndexPath(views::IndexPath) const override { return nullptr; }
    void resizeDent(const DentPtr&) override { ++resized; }
    void toggleMultitagging(const DentPtr&) override {}
    void toggleMultitaggingDate(double) override {}
    void editSearchTokensWithDent(const DentPtr&) override {}
    void showLocationWithDent(const DentPtr&) override {}
    double listViewHeight() const override { return 500; }
    std::shared_ptr<views::ViewController> listController() override { return nullptr; }
};

class OlderListTest : public support::ManualClockFixture {};

TEST_F(OlderListTest, QueryNowAnswerAndPeriodFilters) {
    struct Case {
        std::optional<std::string> answer;
        std::int64_t offset;
    };
    for (const auto& c : {Case{"12", 12}, Case{"  +7", 7}, Case{"34abc", 34}, Case{"abc", 0}, Case{"", 0},
                          Case{std::nullopt, 0}, Case{"-5", 0}, Case{"99999999999999999999", 0}}) {
        EXPECT_EQ(SimpleViewController::parseQueryNowAnswer(c.answer), c.offset)
            << c.answer.value_or("<none>");
    }
    auto period = DentFilter::withPeriodFrom(1'600'000'000, 1'700'000'000);
    auto other = DentFilter::withPeriodFrom(1'500'000'000, 1'550'000'000);
    auto mail = DentFilter::withCategories({"message"});
    EXPECT_TRUE(SimpleViewController::startsAtPeriod(period));
    EXPECT_TRUE(SimpleViewController::startsAtPeriod(DentFilter::withConjunctFilters({mail, period})));
    EXPECT_FALSE(SimpleViewController::startsAtPeriod(DentFilter::withConjunctFilters({period, other})));
    EXPECT_FALSE(SimpleViewController::startsAtPeriod(mail));
    EXPECT_FALSE(SimpleViewController::startsAtPeriod(nullptr));
    // Photo mode only for exactly the photo category.
    EXPECT_TRUE(SimpleViewController::isPhotoCategoryFilter(DentFilter::withCategories({"media"})));
    EXPECT_FALSE(
        SimpleViewController::isPhotoCategoryFilter(DentFilter::withCategories({"media", "message"})));
    EXPECT_FALSE(SimpleViewController::isPhotoCategoryFilter(DentFilter::emptyFilter()));
    // A pinch of 3 doubles the side, capped at the grid's width; a pinch to 0.1 keeps 40 points.
    EXPECT_EQ(SimpleViewController::pinchedItemSide(96, 3, 390), 192);
    EXPECT_EQ(SimpleViewController::pinchedItemSide(300, 3, 390), 390);
    EXPECT_EQ(SimpleViewController::pinchedItemSide(60, 0.1, 390), 40);  // 33 points asked
}

TEST_F(OlderListTest, ResultsInsertDeleteAndReloadOnlyWhatChanged) {
    std::vector<DentPtr> old{record(1, "mail"), record(2, "note"), record(3, "image")};
    std::vector<DentPtr> fresh{record(1, "mail"), record(2, "note", "Renamed"), record(3, "image")};
    EXPECT_EQ(SimpleViewController::changedRows(old, fresh), std::vector<int>{1});
    EXPECT_TRUE(SimpleViewController::changedRows(old, {old[0]}).empty());

    auto list = SimpleViewController::create();
    list->view()->setFrame({0, 0, 390, 844});
    runUntilIdle();
    list->updateDents(old);
    list->dentsView()->layoutIfNeeded();
    EXPECT_EQ(list->dentsView()->numberOfRowsInSection(0), 3);
    list->updateDents(fresh);
    EXPECT_EQ(list->listedDents()[1]->title(), std::optional<std::string>("Renamed"));
    list->updateDents({fresh[0]});
    EXPECT_EQ(list->dentsView()->numberOfRowsInSection(0), 1);
    list->updateDents({});
    EXPECT_EQ(list->dentsView()->numberOfRowsInSection(0), 0);
    // The slideshow's photos are the listed records of category "image", in list order.
    list->updateDents(old);
    EXPECT_EQ(list->numberOfPhotos(), 1);
    EXPECT_EQ(list->photoDentAtIndex(0), old[2]);
    EXPECT_EQ(list->photoDentAtIndex(1), nullptr);
    EXPECT_EQ(list->indexForPhotoDent(old[2]), 0);
    EXPECT_EQ(list->indexForPhotoDent(old[0]), -1);
    EXPECT_EQ(list->dentAtIndexPath({0, 2}), old[2]);
    EXPECT_EQ(list->dentAtIndexPath({0, 3}), nullptr);
    EXPECT_EQ(list->indexPathForDent(old[1]), (views::IndexPath{0, 1}));
    // Outside photo mode the grid has no sections and loadPhotos sends nothing.
    list->loadPhotos();
    EXPECT_EQ(list->photosRetriever(), nullptr);
    EXPECT_EQ(list->numberOfSectionsInCollectionView(*list->photosSelectionView()), 0);
}

// The photo grid of multi-select photo mode: four photos a row from the left edge, and a day's short last row
// in the same columns (not spread over the width).
TEST_F(OlderListTest, PhotoGridKeepsADaysShortLastRowInItsColumns) {
    FilterManager::manager().setDentFilter(DentFilter::withCategories({"media"}));
    auto list = SimpleViewController::create();
    list->view()->setFrame({0, 0, 390, 844});
    runUntilIdle();
    list->setDentsSelection(std::make_shared<DentsSelection>());
    list->setMultitagging(true);
    runUntilIdle();
    auto photos = std::make_shared<std::vector<DentPtr>>();
    for (std::int64_t id = 1; id <= 7; ++id) photos->push_back(record(id, "image"));  // one day, 7 photos
    list->photosArrived(photos);
    auto& grid = *list->photosSelectionView();
    grid.layoutIfNeeded();
    ASSERT_EQ(list->numberOfSectionsInCollectionView(grid), 1);
    auto frame = [&](int item) {
        auto attributes = grid.collectionViewLayout()->layoutAttributesForItemAtIndexPath({0, item});
        return attributes ? attributes->frame : gfx::Rect{};
    };
    for (int column = 0; column < 4; ++column)
        EXPECT_DOUBLE_EQ(frame(column).x(), column * 98.0) << "first row, column " << column;
    for (int column = 0; column < 3; ++column) {
        EXPECT_DOUBLE_EQ(frame(4 + column).x(), frame(column).x()) << "last row, column " << column;
        EXPECT_GT(frame(4 + column).y(), frame(column).y());
    }
    FilterManager::manager().setDentFilter(nullptr);
}

TEST_F(OlderListTest, CardExpandsAndShrinksAPageAtATime) {
    auto list = std::make_shared<FakeList>();
    auto card = DentView::create({0, 0, 374, 300});
    list->addSubview(card);
    EXPECT_EQ(card->pageHeight(), 300);
    card->setDent(record(1, "mail"));
    EXPECT_EQ(card->showMoreConstraint(), DentView::On);
    std::string text;
    for (int i = 0; i < 200; ++i) text += "A line of the message body.\n";
    card->showPlainText(text, true);
    advance(0.5);
    runUntilIdle();
    ASSERT_TRUE(card->isExpandedAsText());
    EXPECT_EQ(card->plainTextConstraint(), 300);
    EXPECT_EQ(card->showMoreConstraint(), DentView::On);
    EXPECT_EQ(card->showLessConstraint(), DentView::On);
    // A body of 700: 600, then 700 with show more off; back 400, then collapse or 100 by the summary's
    // height.
    card->showMoreWithContentHeight(700);
    EXPECT_EQ(card->plainTextConstraint(), 600);
    card->showMoreWithContentHeight(700);
    EXPECT_EQ(card->plainTextConstraint(), 700);
    EXPECT_EQ(card->showMoreConstraint(), DentView::Off);
    card->showLessWithSummaryHeight(50);
    EXPECT_EQ(card->plainTextConstraint(), 400);
    EXPECT_EQ(card->showMoreConstraint(), DentView::On);
    card->showLessWithSummaryHeight(50);
    EXPECT_EQ(card->plainTextConstraint(), 100);
    card->showLessWithSummaryHeight(100);
    advance(0.5);
    runUntilIdle();
    EXPECT_EQ(card->plainTextConstraint(), 0);
    EXPECT_FALSE(card->isExpandedAsText());
    EXPECT_EQ(card->showLessConstraint(), DentView::Off);
    EXPECT_GT(list->resized, 0);

    // Show more on a record that has no text body does nothing.
    for (const char* category : {"call", "image"}) {
        card->setDent(record(2, category));
        card->showMoreText();
        runUntilIdle();
        EXPECT_FALSE(card->isExpandedAsText());
        EXPECT_FALSE(card->isExpandedAsHtml());
        EXPECT_EQ(card->showMoreConstraint(), DentView::Off);
    }
    // The background follows the row's parity; other values keep it.
    card->setAlternateState(1);
    card->setAlternateState(2);
    EXPECT_EQ(card->backgroundColorHex(), "E8E8E8");
    card->setAlternateState(0);
    EXPECT_EQ(card->backgroundColorHex(), "F5F5F5");
    // The wheel's band: below the icon and above the tags.
    card->setFrame({0, 0, 374, card->sizeThatFits({374, 0}).height});
    card->layoutIfNeeded();
    EXPECT_FALSE(card->shouldDoActionAtPoint({100, card->typeView()->frame().midY()}));
    EXPECT_TRUE(card->shouldDoActionAtPoint({100, card->typeView()->frame().maxY() + 1}));
    EXPECT_FALSE(card->shouldDoActionAtPoint({100, card->tagsArea()->frame().minY()}));
}

TEST_F(OlderListTest, ContactTextHeaderBlockAndSubtypeIcons) {
    auto jCard =
        base::Json::parse(R"(["vcard", [["version", {}, "text", "4.0"], ["fn", {}, "text", "Ada Byron"],
        ["org", {}, "text", "Analytical Engines"], ["tel", {"type": "cell"}, "uri", "tel:+44-20-7946-0000"],
        ["email", {"label": "ada at work"}, "text", "ada@example.com"], ["adr", {}, "text", ["", "", "1 Street", "London"]],
        ["note", {}, "text", "not shown"], ["tel", {}, "text"]]])");
    ASSERT_TRUE(jCard);
    auto text = DentView::formatJCard(*jCard);
    EXPECT_EQ(text.string(),
              "Ada Byron\nAnalytical Engines\ncell: +44-20-7946-0000\nada at work\n\n\n1 Street\nLondon\n");
    EXPECT_EQ(text.attributesAt(0).font->name(), "ProximaNova-Bold");
    auto typeAt = text.string().find("cell");
    EXPECT_EQ(text.attributesAt(typeAt).font->name(), "ProximaNova-SemiBold");
    EXPECT_EQ(text.attributesAt(typeAt + 7).font->name(), "ProximaNova-Regular");
    EXPECT_TRUE(DentView::formatJCard(base::Value("not a card")).empty());

    auto [page, header] =
        DentView::extractHeaderBlock("<x-murvel-headers><b>From:</b> Ada</x-murvel-headers><p>Body</p>");
    EXPECT_EQ(page, "<p>Body</p>");
    EXPECT_EQ(header, std::optional<std::string>("<b>From:</b> Ada"));
    auto unclosed = DentView::extractHeaderBlock("<x-murvel-headers><b>From:</b> Ada<p>Body</p>");
    EXPECT_EQ(unclosed.first, "<x-murvel-headers><b>From:</b> Ada<p>Body</p>");
    EXPECT_FALSE(unclosed.second);

    auto frames = DentView::subtypeFrames(3, 18);
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[1], (gfx::Rect{24, 0, 36, 18}));
    EXPECT_EQ(frames[2].origin.x, 48);
    EXPECT_EQ(DentView::subtypesWidth(3), 84);
    EXPECT_EQ(DentView::subtypesWidth(0), 0);
}

TEST_F(OlderListTest, CellsHeightCacheAndPhotoZoom) {
    FixedHtmlDentCell::clearHeightCache();
    auto service = record(41, "note");
    auto cell = std::make_shared<FixedHtmlDentCell>();
    cell->setDent(service, [] {});
    EXPECT_EQ(cell->htmlConstraint(), 280);
    int loaded = 0;
    cell->setDent(service, [&] { ++loaded; });
    cell->pageLoaded(512);
    EXPECT_EQ(loaded, 1);
    EXPECT_EQ(FixedHtmlDentCell::cachedHeight("41"), std::optional<double>(512));
    auto again = std::make_shared<FixedHtmlDentCell>();
    again->setDent(service, [] {});
    EXPECT_EQ(again->htmlConstraint(), 512);

    EXPECT_DOUBLE_EQ(CollectionDentCell::fittingZoom({400, 600}, {4000, 3000}), 0.1);
    EXPECT_EQ(CollectionDentCell::centredOrigin({400, 600}, {400, 300}), (gfx::Point{0, 150}));
    // The slideshow's cell zooms the full-size image to fit and centres it.
    auto slide = std::make_shared<SlideDentCell>();
    slide->setFrame({0, 0, 400, 600});
    slide->layoutIfNeeded();
    slide->setDent(record(6, "image"), {});
    EXPECT_FALSE(slide->photoView()->isHidden());  // the thumbnail's place until the photo is there
    slide->showFullsizeImage(gfx::Image::create(4000, 3000));
    EXPECT_TRUE(slide->photoView()->isHidden()) << "no plate around the full-size photo";
    EXPECT_DOUBLE_EQ(slide->fullsizeZoomView()->minimumZoomScale, 0.1);
    EXPECT_DOUBLE_EQ(slide->fullsizeZoomView()->zoomScale(), 0.1);
    EXPECT_EQ(slide->fullsizePhotoView()->frame(), (gfx::Rect{0, 150, 400, 300}));
    // The grid's cell never asks for the full-size image.
    auto grid = std::make_shared<CollectionDentCell>(false);
    grid->setDent(record(5, "image"), {});
    EXPECT_EQ(grid->fullsizeRequests(), 0);
    EXPECT_EQ(grid->fullsizePhotoView(), nullptr);
    slide->setDent(record(5, "image"), {});
    EXPECT_EQ(slide->fullsizeRequests(), 2);
    EXPECT_FALSE(slide->photoView()->isHidden());
}

TEST_F(OlderListTest, SlideshowOpeningFrameAndHintCounter) {
    EXPECT_EQ(PhotoSlidesController::openingFrame({100, 50}, {375, 667}), (gfx::Rect{0, 239.75, 375, 187.5}));
    auto slides = PhotoSlidesController::create();
    EXPECT_EQ(slides->visibleDent(), nullptr);  // closed
    base::UserDefaults::standard().removeObjectForKey(PhotoSlidesController::HintShownKey);
    auto cell = std::make_shared<SlideDentCell>();
    for (int i = 0; i < 2; ++i) slides->willDisplayCell(*slides->slidesView(), *cell, {0, i});
    EXPECT_FALSE(base::UserDefaults::standard().boolForKey(PhotoSlidesController::HintShownKey));
    slides->willDisplayCell(*slides->slidesView(), *cell, {0, 2});
    EXPECT_TRUE(base::UserDefaults::standard().boolForKey(PhotoSlidesController::HintShownKey));
    base::UserDefaults::standard().removeObjectForKey(PhotoSlidesController::HintShownKey);
}

// The list as the application makes it (from its storyboard), in a window, driven by taps.
class OlderListScreenTest : public support::ManualClockFixture {
protected:
    // The root container's side, as far as the list reports to it.
    struct Host : PrimaryViewControllerDelegate {
        void primaryViewChanged(MainViewBaseViewController&) override {}
        void primaryViewDidScroll(double, double, double, MainViewBaseViewController&) override {}
        double primaryViewRequestInsetForScrollToTop() override { return 0; }
        void setWaiting(bool) override {}
        void pushNewPrimaryView(const std::string&, DentFilterPtr) override {}
        void updateMultiSelectButtons() override {}
        void multiSelectCountChanged() override { ++countChanges; }
        void multiSelectDone() override {
            ++done;
            if (view) view->multiSelectDone();
        }
        int countChanges = 0, done = 0;
        MainViewBaseViewController* view = nullptr;
    };

    void SetUp() override {
        views::AnimationEngine::shared().reset();
        views::Application::shared().reset();
        window = std::make_shared<views::Window>(gfx::Rect{0, 0, 390, 844});
        list = std::dynamic_pointer_cast<SimpleViewController>(
            views::Storyboard(SimpleViewController::StoryboardName).instantiateInitial());
        ASSERT_TRUE(list);
        host->view = list.get();
        list->setPrimaryHost(host);
        window->setRootViewController(list);
        window->makeKeyAndVisible();
        driver = views::TestDriver(window);
        advance(1);
        runUntilIdle();
        base::Array tags;
        for (const char* tag :
             {"beach", "holiday", "family", "summer", "sailing", "friends", "sunset", "harbour", "picnic"})
            tags.push_back(base::Dictionary{
                {"name", "tagfenro"}, {"value", tag}, {"displayValue", tag}, {"category", 2}});
        auto mail = Dent::withDictionary(
            base::Dictionary{{"dentId", std::int64_t(1)},
                             {"date", 1'700'000'000.0},
                             {"category", "mail"},
                             {"title", "Harbour trip"},
                             {"summary", "See you at the harbour"},
                             {"searchTokens", tags},
                             {"location", base::Dictionary{{"latitude", 59.9}, {"longitude", 10.7}}}});
        list->updateDents({mail, record(2, "note"), record(3, "event"), record(4, "call")});
        window->layoutIfNeeded();
    }
    void TearDown() override {
        window.reset();
        list.reset();
        views::AnimationEngine::shared().reset();
        views::Application::shared().reset();
    }

    std::shared_ptr<DentCell> cell(int row) {
        auto& table = *list->dentsView();
        table.scrollToRowAtIndexPath({0, row}, views::TableViewScrollPosition::Top, false);
        window->layoutIfNeeded();
        return std::dynamic_pointer_cast<DentCell>(table.cellForRowAtIndexPath({0, row}));
    }
    // Brings the view into the list's sight, then taps its middle (or the point given in it).
    void tapOn(const views::View& view, std::optional<gfx::Point> at = std::nullopt) {
        auto& table = *list->dentsView();
        // Twice: rows measured again on the way move the view.
        for (int pass = 0; pass < 2; ++pass) {
            window->layoutIfNeeded();
            gfx::Rect inTable = view.convertRectTo(view.bounds(), &table);
            table.setContentOffset({0, std::max(0.0, inTable.origin.y - 200)});
        }
        window->layoutIfNeeded();
        ASSERT_FALSE(view.isHidden());
        auto point = view.convertPointTo(at.value_or(view.bounds().center()), nullptr);
        ASSERT_TRUE(window->bounds().contains(point));
        driver.tap(point);
        advance(1);
        runUntilIdle();
        window->layoutIfNeeded();
    }

    std::shared_ptr<views::Window> window;
    std::shared_ptr<SimpleViewController> list;
    std::shared_ptr<Host> host = std::make_shared<Host>();
    views::TestDriver driver;
};

TEST_F(OlderListScreenTest, CardButtonsAnswerTheirTapsAndTheBandOpensTheWheel) {
    auto first = cell(0);
    ASSERT_TRUE(first);
    auto card = first->dentView();

    // A tap in the band between the icon and the tags (here on the source's name) opens the action wheel.
    tapOn(*card, gfx::Point{card->bounds().width() * 0.8, card->typeView()->frame().maxY() + 12});
    EXPECT_TRUE(std::dynamic_pointer_cast<WheelActionView2Controller>(list->presentedViewController()));
    list->dismiss(false);
    advance(1);

    // More tags shows every tag.
    tapOn(*card->moreTagsButton());
    EXPECT_EQ(card->tagsConstraint(), DentView::On);

    // The place opens the map panel with the record.
    tapOn(*card->locationButton());
    ASSERT_TRUE(list->dentMapController());
    EXPECT_TRUE(list->dentMapController()->isShown());
    EXPECT_EQ(list->dentMapController()->dent(), card->dent());
    list->dentMapController()->hideMap();
    advance(1);

    // Each tag is a token button of its own; a touch on one opens the tag editor of the record.
    auto& tags = card->tokensView()->subviews();
    ASSERT_EQ(tags.size(), 9u);
    auto firstTag = std::dynamic_pointer_cast<TokenButton>(tags.front());
    ASSERT_TRUE(firstTag);
    EXPECT_EQ(firstTag->currentTitle(), "beach");
    EXPECT_TRUE(card->editTagsButton()->isHidden());
    tapOn(*firstTag);
    auto editor = std::dynamic_pointer_cast<EditSearchTokensViewController>(list->presentedViewController());
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->dent(), card->dent());
    list->dismiss(false);
    advance(1);

    // Show more and show less move an expanded body a page at a time.
    std::string text;
    for (int i = 0; i < 200; ++i) text += "A line of the message body.\n";
    card->showPlainText(text, true);
    advance(1);
    runUntilIdle();
    const double page = card->pageHeight();
    ASSERT_EQ(card->plainTextConstraint(), page);
    tapOn(*card->showMoreButton());
    EXPECT_EQ(card->plainTextConstraint(), 2 * page);
    tapOn(*card->showLessButton());
    EXPECT_EQ(card->plainTextConstraint(), page);
    EXPECT_EQ(list->presentedViewController(), nullptr);  // no tap above opened the wheel

    // A card without tags offers its tag button on a line of its own.
    auto tagless = cell(3)->dentView();
    EXPECT_EQ(tagless->editTagsButton()->currentTitle(), "Add a tag");
    EXPECT_GT(tagless->editTagsButton()->frame().height(), 0);
}

// Standing in a navigation controller with its bar hidden, the list shows the bar for the tag editor.
TEST_F(OlderListScreenTest, TheTagEditorsSegueShowsTheNavigationBar) {
    auto navigation = std::make_shared<views::NavigationController>(list);
    navigation->setNavigationBarHidden(true);
    window->setRootViewController(navigation);
    window->layoutIfNeeded();
    auto card = cell(0)->dentView();
    auto firstTag = std::dynamic_pointer_cast<TokenButton>(card->tokensView()->subviews().front());
    ASSERT_TRUE(firstTag);
    tapOn(*firstTag);
    // Presented from the controller the list stands in.
    ASSERT_TRUE(
        std::dynamic_pointer_cast<EditSearchTokensViewController>(navigation->presentedViewController()));
    EXPECT_FALSE(navigation->isNavigationBarHidden());
}

// Folded to one row, a card shows whole tags only: none under "More tags", none cut by the card's edges.
// Opened, every tag shows whole above "Fewer tags".
TEST_F(OlderListScreenTest, TagsLieWholeInsideTheCardAndClearOfTheirToggle) {
    auto card = cell(0)->dentView();
    // Where a view shows in the card: its frame cut by the card and by every view between that clips.
    auto shown = [&](const views::View& view) {
        gfx::Rect rect = view.convertRectTo(view.bounds(), card.get());
        for (auto v = view.superview(); v && v != card; v = v->superview())
            if (v->clipsToBounds()) rect = rect.intersection(v->convertRectTo(v->bounds(), card.get()));
        return rect.intersection(card->bounds());
    };
    for (bool open : {false, true}) {
        SCOPED_TRACE(open ? "all tags" : "one row");
        if (open) tapOn(*card->moreTagsButton());
        window->layoutIfNeeded();
        const auto& toggle = open ? card->lessTagsButton() : card->moreTagsButton();
        ASSERT_FALSE(toggle->isHidden());
        gfx::Rect toggleRect = shown(*toggle);
        ASSERT_EQ(toggleRect, toggle->convertRectTo(toggle->bounds(), card.get()));
        std::size_t whole = 0;
        for (const auto& tag : card->tokensView()->subviews()) {
            gfx::Rect full = tag->convertRectTo(tag->bounds(), card.get());
            gfx::Rect part = shown(*tag);
            if (part.isEmpty()) continue;  // out of sight
            EXPECT_EQ(part, full) << "a tag cut: " << tag->frame().y();
            EXPECT_FALSE(full.intersects(toggleRect)) << "a tag under the toggle";
            ++whole;
        }
        EXPECT_GT(whole, 0u);
        if (open)
            EXPECT_EQ(whole, card->tokensView()->subviews().size());
        else
            EXPECT_LT(whole, card->tokensView()->subviews().size());
    }
}

// A photo's zoom button stands on the picture shown, the thumbnail or the full-size photo a tap brings; it is
// never left behind where neither is.
TEST_F(OlderListScreenTest, ThePhotosZoomButtonStaysOnThePictureShown) {
    auto photo = Dent::withDictionary(base::Dictionary{{"dentId", std::int64_t(9)},
                                                       {"date", 1'700'000'000.0},
                                                       {"category", "image"},
                                                       {"title", "Harbour"},
                                                       {"aspectRatio", 4.0 / 3.0}});
    list->updateDents({photo});
    window->layoutIfNeeded();
    auto card = cell(0)->dentView();
    auto inCard = [&](const views::View& view) { return view.convertRectTo(view.bounds(), card.get()); };
    auto zoom = card->zoomButton();
    for (bool full : {false, true, false}) {
        SCOPED_TRACE(full ? "full-size" : "thumbnail");
        if (full) {
            card->showFullsizeImage(gfx::Image::create(1024, 768));
        } else if (card->isExpandedAsImage()) {
            card->expandImage();  // a tap on the full-size photo folds it back
        }
        advance(1);
        runUntilIdle();
        window->layoutIfNeeded();
        const auto& picture = full ? card->rawImageView() : card->imageView();
        ASSERT_FALSE(picture->isHidden());
        EXPECT_EQ(card->isExpandedAsImage(), full);
        EXPECT_FALSE(zoom->isHidden());
        EXPECT_FALSE(inCard(*zoom).isEmpty()) << "a button of no size still draws its icon";
        EXPECT_TRUE(inCard(*picture).contains(inCard(*zoom)));
    }
    // A record that is no photo has no zoom button.
    list->updateDents({record(2, "note")});
    window->layoutIfNeeded();
    EXPECT_TRUE(cell(0)->dentView()->zoomButton()->isHidden());
}

TEST_F(OlderListScreenTest, MultiSelectBarTagsTheSelectedRecords) {
    EXPECT_EQ(list->queryMultiSelectBarType(), 1);
    list->multiSelectActivation(true);
    runUntilIdle();
    window->layoutIfNeeded();
    for (int row : {2, 0}) tapOn(*cell(row)->multitaggedButton());
    EXPECT_EQ(list->getMultiSelectCount(), 2);
    EXPECT_GT(host->countChanges, 0);
    EXPECT_TRUE(cell(0)->selectedForMultitagging());

    // The bar's tag button: the multi-tag editor gets the selected records in list order.
    list->multiSelectTagEditPressed();
    advance(1);
    auto editor = std::dynamic_pointer_cast<EditMultiTagsViewController>(list->presentedViewController());
    ASSERT_TRUE(editor);
    ASSERT_EQ(editor->selection().size(), 2u);
    EXPECT_EQ(editor->selection()[0], list->listedDents()[0]);
    EXPECT_EQ(editor->selection()[1], list->listedDents()[2]);
    // Leaving the editor ends multi-select.
    editor->backButtonPressed();
    advance(1);
    runUntilIdle();
    EXPECT_EQ(host->done, 1);
    EXPECT_FALSE(list->multitagging());
    EXPECT_EQ(list->getMultiSelectCount(), 0);
}

}  // namespace
}  // namespace murvel
