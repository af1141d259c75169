// The topic chooser: the title it proposes from a filter, its cover candidates (walked in chunks of 10, at
// most 250, one slot per picture) loaded only around the slot in view, saving and cancelling, and the add
// menu's topic row that presents it.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "ViewControllers/wheel/ImageAndTitleChooserViewController.h"
#include "ViewControllers/wheel/SlidingActionMenuViewController.h"
#include "ViewControllers/wheel/WheelDialogStyle.h"
#include "app/Vello/VelloFixture.h"
#include "app/model/FakeArchive.h"
#include "gfx/Context.h"
#include "gfx/Image.h"
#include "model/DentFilter.h"
#include "views/AnimationEngine.h"
#include "views/Application.h"
#include "views/ImageView.h"
#include "views/Label.h"
#include "views/Storyboard.h"
#include "views/TestDriver.h"
#include "views/TextField.h"
#include "views/Window.h"

namespace murvel {
namespace {

using support::FakeTransport;
using testing_support::pathComponents;
using Chooser = ImageAndTitleChooserViewController;

// Pictures of `count` records, the digests of records `same` apart repeating (every record its own picture
// when 0), and "query" paths seen.
struct Pictures {
    // Read again at each query, so a test may change it between two presentations and the next
    // walk sees the new value.
    int count = 0;
    int same = 0;
    // One "offset/chunk" entry per query answered, in order of arrival, for example "240/10".
    std::vector<std::string> pages;
};

// Builds the JSON array for one page, cut off at `count`. With count 4, offset 0 and chunk 10 it
// holds records 0 to 3; an offset at or past the end gives "[]".
std::string pictureRecords(const Pictures& p, int offset, int chunk) {
    std::string body = "[";
    for (int i = offset; i < std::min(p.count, offset + chunk); ++i) {
        if (i > offset) body += ",";
        // With `same` 60, records 5 and 65 both get picture 5, so they share URL and digest while
        // their dentIds, 6 and 66, stay distinct.
        int picture = p.same ? i % p.same : i;
        body += R"({"dentId": )" + std::to_string(i + 1) +
                R"(, "category": "image", "imageURL": "https://store.invalid/t)" + std::to_string(picture) +
                R"(", "imageDigest": "d)" + std::to_string(picture) + R"("})";
    }
    return body + "]";
}

// Puts a window with an empty root controller on screen and replaces both the server and the cover
// loader with local answers. The animation engine, application and cover loader are shared beyond
// one test, so they are reset at both ends or, for the loader, installed and removed here.
class TopicChooserTest : public VelloFixture {
protected:
    void SetUp() override {
        VelloFixture::SetUp();
        views::AnimationEngine::shared().reset();
        views::Application::shared().reset();
        window = std::make_shared<views::Window>(gfx::Rect{0, 0, 390, 844});
        root = std::make_shared<views::ViewController>();
        window->setRootViewController(root);
        window->makeKeyAndVisible();
        // The responder holds its own reference to the same Pictures object. Tests must therefore
        // change its fields; pointing `pictures` at a new object would leave the responder reading
        // the old one.
        auto state = pictures;
        fake->setResponder([state](const net::Request& request) -> std::optional<net::Result> {
            auto parts = pathComponents(request.url.path());
            // The command sits at index 2, after the piece before the leading slash and "Vello". A
            // query has seven parts, ending in offset and chunk size.
            if (parts.size() == 7 && parts[2] == "query") {
                state->pages.push_back(parts[5] + "/" + parts[6]);
                return FakeTransport::answer(
                    200, pictureRecords(*state, std::stoi(parts[5]), std::stoi(parts[6])));
            }
            if (parts.size() >= 3 && parts[2] == "createtopic") return FakeTransport::answer(200, "ok");
            // The count is fixed at 3 and does not follow `pictures->count`.
            if (parts.size() == 5 && parts[2] == "querycount") return FakeTransport::answer(200, "3");
            return std::nullopt;
        });
        // Answers before returning, so a test can check `loaded` straight after a scroll without
        // stepping frames. The bytes are a real PNG, because a slot is expected to end up with a
        // decoded image.
        wheel::setCoverLoader([this](const std::string&, const std::string& digest,
                                     std::function<void(std::optional<base::Data>)> done) {
            loaded.push_back(digest);
            gfx::BitmapContext photo(gfx::Size(60, 40), 1, true);
            photo.setFillColor(gfx::Color::fromRGB255(60, 120, 170));
            photo.fillRect(gfx::Rect(0, 0, 60, 40));
            done(base::Data(*photo.makeImage()->pngData()));
        });
    }
    void TearDown() override {
        // The loader captures this fixture, so it must not outlive it: a later cover request would
        // write into a destroyed `loaded`.
        wheel::setCoverLoader(nullptr);
        window.reset();
        root.reset();
        views::AnimationEngine::shared().reset();
        views::Application::shared().reset();
        VelloFixture::TearDown();
    }
    // Steps frames one at a time, 120 for the default 2 seconds, so that animations finish, then
    // drains the remaining work. Presenting and dismissing both need this before their outcome is
    // checked.
    void settle(double seconds = 2) {
        for (int i = 0; i < static_cast<int>(seconds * 60); ++i) views::TestDriver::stepFrames(1);
        runUntilIdle();
    }
    // Everything is set before the controller is presented, so the chooser already has its filter,
    // title and preset when it appears. Settling here means the candidate walk is over when the
    // chooser is returned.
    std::shared_ptr<Chooser> present(std::optional<std::string> preset = std::nullopt) {
        auto chooser = std::dynamic_pointer_cast<Chooser>(
            views::Storyboard(Chooser::kStoryboard).instantiate(Chooser::kSceneIdentifier));
        chooser->dentFilter = DentFilter::withCategories({"image"});
        chooser->chosenTitle = "Summer";
        chooser->commandTitle = "Edit Topic";
        chooser->chosenImageDigest = preset;
        // Takes the title from the chooser at the moment of the call, which shows whether an
        // edited name was copied into `chosenTitle` before completion.
        chooser->completionHandler = [this](bool saved, Chooser& c) {
            results.emplace_back(saved, c.chosenTitle);
        };
        root->present(chooser, true);
        settle();
        return chooser;
    }
    // Drops order and repeats. To prove that a digest was not requested twice, check the size of
    // `loaded` itself.
    std::set<std::string> loadedSet() const { return {loaded.begin(), loaded.end()}; }

    std::shared_ptr<Pictures> pictures = std::make_shared<Pictures>();
    std::vector<std::string> loaded;
    std::vector<std::pair<bool, std::string>> results;
    std::shared_ptr<views::Window> window;
    std::shared_ptr<views::ViewController> root;
};

DentFilterPtr tokensFilter(std::vector<std::string> names) {
    base::Array tokens;
    for (const auto& name : names)
        tokens.push_back(
            base::Value(base::Dictionary{{"name", "person"}, {"value", name}, {"displayValue", name}}));
    return DentFilter::withDictionary(base::Dictionary{{"operation", "inSearchTokens"}, {"tokens", tokens}});
}

TEST_F(TopicChooserTest, TitlePhrasesFromTheFilterTree) {
    // The two timestamps lie 86,400 seconds, one day, apart. The expected text is taken from the
    // filter, so the cases don't depend on how dates are formatted.
    auto period = DentFilter::withPeriodFrom(1'700'000'000, 1'700'086'400);
    auto anna = tokensFilter({"Anna"});
    auto selected = DentFilter::withDentIds(base::Array{1, 2}, "");
    auto andOf = [](std::vector<DentFilterPtr> parts) { return DentFilter::withConjunctFilters(parts); };
    auto text = period->periodDescription();
    // An empty text would let the period cases pass without proving that the period was described.
    ASSERT_FALSE(text.empty());
    struct Case {
        DentFilterPtr filter;
        std::string title;
    };
    const Case cases[] = {
        // By rank: a period (3) before tokens (4), whatever their order in the tree.
        {andOf({anna, period}), text + ", Anna"},
        {andOf({period, anna}), text + ", Anna"},
        {tokensFilter({"Anna", "Bo"}), "AnnaBo"},
        {andOf({selected, anna}), "Anna, selected items"},
        // One record is named by its own description, not as a selection.
        {andOf({DentFilter::withDentIds(base::Array{7}, "Photo: Harbour"), anna}), "Anna, Photo: Harbour"},
        {DentFilter::withDentIds(base::Array{7}, ""), "selected item"},
        {DentFilter::withCategories({"media", "music"}), ""},
        {andOf({DentFilter::withCategories({"media"}), period}), text},
        {nullptr, ""},
    };
    // Names within one token filter are joined without a separator, "AnnaBo", while parts from
    // different filters get ", ". Categories add nothing, and neither does a null filter.
    for (const auto& c : cases) EXPECT_EQ(Chooser::dentFilterToTitleDescription(c.filter), c.title);
    // The add menu describes a filter the same way.
    EXPECT_EQ(SlidingActionMenuViewController::dentFilterToPlaylistDescription(andOf({anna, period})),
              text + ", Anna");
}

TEST_F(TopicChooserTest, CandidatesAreWalkedInChunksOfTenUpTo250) {
    pictures->count = 300;
    auto chooser = present();
    // 50 of the 300 records lie beyond the cap. This is an ASSERT because slots 0 and 100 are used
    // further down.
    ASSERT_EQ(chooser->filteredImages().size(), 250u);
    // 250 candidates in chunks of 10 make 25 queries, the last at offset 240. The check also
    // guards `back()` against an empty list.
    ASSERT_EQ(pictures->pages.size(), 25u);
    EXPECT_TRUE(std::all_of(pictures->pages.begin(), pictures->pages.end(),
                            [](const std::string& p) { return p.ends_with("/10"); }));
    EXPECT_EQ(pictures->pages.back(), "240/10");
    // Without a preset the first picture is chosen; only it and its neighbour are fetched.
    EXPECT_EQ(chooser->selectedImage(), 0);
    EXPECT_EQ(chooser->chosenImageDigest, "d0");
    EXPECT_EQ(loadedSet(), (std::set<std::string>{"d0", "d1"}));
    // Slots are as wide as the scroll view is high, and the content adds one side padding at each
    // end of the row.
    double slot = chooser->imageSize().width;
    EXPECT_DOUBLE_EQ(slot, chooser->imageScrollView->bounds().height());
    EXPECT_DOUBLE_EQ(chooser->imageScrollView->contentSize().width, 2 * chooser->sidePadding() + 250 * slot);
    EXPECT_TRUE(chooser->filteredImages()[0].image);
    EXPECT_EQ(chooser->commandTitleLabel->text(), "Edit Topic");

    // Scrolling loads the slot in view and its neighbours; a loaded slot is not asked again.
    loaded.clear();
    chooser->imageScrollView->setContentOffset({100 * slot + 3, 0});
    EXPECT_EQ(loadedSet(), (std::set<std::string>{"d99", "d100", "d101"}));
    // Two points further is still slot 100, so nothing new is due. Counting the raw list would
    // reveal a repeated request that the set hides.
    chooser->imageScrollView->setContentOffset({100 * slot + 5, 0});
    EXPECT_EQ(loaded.size(), 3u);
    settle(1);
    chooser->selectButtonPressed(100);
    EXPECT_EQ(chooser->chosenImageDigest, "d100");
    // The checkmark's centre moves with the chosen slot and sits 26 points in from its right edge.
    EXPECT_DOUBLE_EQ(chooser->checkmarkImageView->center().x, chooser->xPosFromImageNumber(100) + slot - 26);

    chooser->nameField->setText("Summer 2024");
    chooser->saveButtonPressed();
    settle(1);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_TRUE(results[0].first);
    EXPECT_EQ(results[0].second, "Summer 2024");
    EXPECT_EQ(root->presentedViewController(), nullptr);
}

TEST_F(TopicChooserTest, APresetCoverIsScrolledToAndSamePicturesShareASlot) {
    pictures->count = 120;
    pictures->same = 60;  // records 60 apart show the same picture
    auto chooser = present(std::string("d39"));
    // Records 60 to 119 repeat the digests d0 to d59, so 120 records give 60 slots.
    ASSERT_EQ(chooser->filteredImages().size(), 60u);
    EXPECT_EQ(chooser->selectedImage(), 39);
    // Slot n is in view at offset n times the slot width; the side padding is not part of the
    // offset.
    EXPECT_DOUBLE_EQ(chooser->imageScrollView->contentOffset().x, 39 * chooser->imageSize().width);
    EXPECT_TRUE(loadedSet().count("d38") && loadedSet().count("d39") && loadedSet().count("d40"));
    // The first cover is not fetched, so the scroll to the preset has to come before any loading.
    EXPECT_FALSE(loadedSet().count("d0"));
    chooser->cancelButtonPressed();
    settle(1);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_FALSE(results[0].first);

    // No picture at all: the no-match label shows and the preset stays.
    pictures->count = 0;
    // The cancelled chooser above has already added a result, which would break the count of one
    // below.
    results.clear();
    auto empty = present(std::string("d5"));
    EXPECT_TRUE(empty->filteredImages().empty());
    EXPECT_FALSE(empty->noImageMatchLabel->isHidden());
    EXPECT_EQ(empty->coverHintLabel->alpha(), 0);  // nothing to tap
    EXPECT_EQ(empty->chosenImageDigest, "d5");
    // Closing by swipe reports an unsaved result just as the cancel button does, and reports it
    // once.
    empty->swipeToCloseDone();
    settle(1);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_FALSE(results[0].first);
}

TEST_F(TopicChooserTest, TheAddMenuTopicRowPresentsTheChooserAndSavesTheTopic) {
    pictures->count = 4;
    auto menu = std::dynamic_pointer_cast<SlidingActionMenuViewController>(
        views::Storyboard(SlidingActionMenuViewController::kStoryboard)
            .instantiate(SlidingActionMenuViewController::kSceneIdentifier));
    ASSERT_TRUE(menu);
    auto filter = DentFilter::withConjunctFilters(
        {tokensFilter({"Anna"}), DentFilter::withDentIds(base::Array{1, 2, 3}, "")});
    menu->setFilter(filter);
    root->present(menu, true);
    settle();
    menu->createTopicButtonPressed();
    // The chooser is presented by the menu, not by `root`, and is looked up only once the
    // transition has run.
    settle();
    auto chooser = std::dynamic_pointer_cast<Chooser>(menu->presentedViewController());
    ASSERT_TRUE(chooser);
    EXPECT_EQ(chooser->commandTitle, "Create Topic");
    EXPECT_EQ(chooser->nameField->text(), "Anna, selected items");
    EXPECT_EQ(chooser->chosenImageDigest, "d0");
    // Forgets the requests made while presenting, so `lastRequest()` can only return one sent from
    // the save onwards.
    fake->clearJournal();
    chooser->saveButtonPressed();
    settle();
    auto request = fake->lastRequest();
    EXPECT_EQ(request.method, "POST");
    // After the session come the filter, title, cover digest and "Saved". The title is
    // percent-encoded as a single path component: the comma becomes %2C and each space %20.
    EXPECT_EQ(request.url.path(), "/Vello/createtopic/session-1234/" + *filter->urlRepresentation() +
                                      "/Anna%2C%20selected%20items/d0/Saved");
}

}  // namespace
}  // namespace murvel
