// The feed of the local backend's sample archive, in-process over TLS: the first page renders with the
// downloaded content of its note and photo cards (kept as pictures when asked for), scrolling down loads
// the second page, and a mail card further down gets the rendered picture of its body.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <set>

#include "ChangeOf.h"
#include "LocalBackendTest.h"
#include "LoginController.h"
#include "Service.h"
#include "Vello/BackendURL.h"
#include "Vello/JSONVelloRetriever.h"
#include "Vello/StringVelloRetriever.h"
#include "Vello/VelloRetriever.h"
#include "ViewControllers/feed/AnimatedFeedLoadingView.h"
#include "ViewControllers/feed/CollectionDataSource.h"
#include "ViewControllers/feed/FeedContentAreaImageView.h"
#include "ViewControllers/feed/FeedContentAreaMailView.h"
#include "ViewControllers/feed/FeedContentAreaNoteView.h"
#include "ViewControllers/feed/FeedContentAreaView.h"
#include "ViewControllers/feed/FeedRegularCell.h"
#include "ViewControllers/feed/FeedV2ViewController.h"
#include "base/Json.h"
#include "base/NotificationCenter.h"
#include "base/RunLoop.h"
#include "gfx/Image.h"
#include "model/DentFilter.h"
#include "support/SampleArchiveCopy.h"
#include "support/TestPictures.h"
#include "ui/MurvelActivityIndicator.h"
#include "views/ImageView.h"
#include "views/Renderer.h"

namespace murvel {
namespace {

// The first visible card whose content area is an `Area`, with its cell; nothing when none is visible.
template <class Area>
std::pair<std::shared_ptr<FeedRegularCell>, std::shared_ptr<Area>> visibleArea(FeedV2ViewController& feed) {
    for (const auto& cell : feed.collectionView()->visibleCells()) {
        auto regular = std::dynamic_pointer_cast<FeedRegularCell>(cell);
        if (auto area = regular ? std::dynamic_pointer_cast<Area>(regular->contentAreaView()) : nullptr)
            return {regular, area};
    }
    return {};
}

class FeedIntegrationTest : public LocalBackendTest {
protected:
    FeedIntegrationTest() : LocalBackendTest(Archive::Sample, "0F8C7A6B-1111-4222-8333-944455556666") {}
    // Renders the view; the picture is kept (support::keptPicture) only when asked for.
    static void save(const views::View& view, const std::string& name) {
        auto picture = views::Renderer::snapshot(view, 3, true);
        ASSERT_TRUE(picture);
        auto png = picture->pngData();
        ASSERT_TRUE(png);
        if (auto path = support::keptPicture("feed", name))
            std::ofstream(*path, std::ios::binary)
                .write(reinterpret_cast<const char*>(png->data()), static_cast<std::streamsize>(png->size()));
    }
};

TEST_F(FeedIntegrationTest, SampleArchiveFeedRendersAndPages) {
    auto feed = FeedV2ViewController::create();
    feed->loadViewIfNeeded();
    feed->view()->setFrame({0, 0, 390, 844});
    feed->setContentInset({0, 0, 0, 0});
    feed->updateWithFilter(nullptr, false);
    auto& loop = base::RunLoop::main();
    auto source = feed->dataSource();
    ASSERT_TRUE(loop.runUntil([&] { return source->dataItems() != nullptr; }, 60));
    EXPECT_EQ(source->recordsConsumed(), 40u);
    EXPECT_GT(source->dataItems()->size(), 10u);
    EXPECT_GT(source->sessionData().size(), 0u);
    feed->view()->layoutIfNeeded();
    loop.runUntil([&] { return feed->loadingView()->isHidden(); }, 5);
    EXPECT_GT(feed->collectionView()->visibleCells().size(), 2u);

    // The first page holds a note and a photo; their content comes from the backend's content links. A card
    // that changes height is shown again by a new area, so the areas are looked up on every turn.
    auto& collection = *feed->collectionView();
    auto scrollUntilVisible = [&](auto found) {
        for (int step = 0; step < 40 && !found(); ++step) {
            collection.setContentOffset({0, collection.contentOffset().y + 300});
            feed->view()->layoutIfNeeded();
        }
    };
    // Shown: the text is there and the card has been measured again for it.
    auto noteShown = [&] {
        feed->view()->layoutIfNeeded();
        auto [cell, note] = visibleArea<FeedContentAreaNoteView>(*feed);
        return note && note->content()->attributedText() &&
               note->frame().height() == FeedContentAreaNoteView::heightForData(
                                             cell->dataForCell(), FeedFlow::Clean, cell->frame().width());
    };
    scrollUntilVisible([&] { return visibleArea<FeedContentAreaNoteView>(*feed).second != nullptr; });
    EXPECT_TRUE(loop.runUntil(noteShown, 30));
    auto [noteCell, note] = visibleArea<FeedContentAreaNoteView>(*feed);
    ASSERT_TRUE(note && note->content()->attributedText());
    EXPECT_NE(note->content()->attributedText()->string().find("pancakes"), std::string::npos);
    const double width = noteCell->frame().width();
    const double noteHeight =
        FeedContentAreaNoteView::heightForData(noteCell->dataForCell(), FeedFlow::Clean, width);
    EXPECT_GT(noteHeight, 50);  // the height without content
    EXPECT_DOUBLE_EQ(note->frame().height(), noteHeight);
    EXPECT_DOUBLE_EQ(noteCell->frame().height(),
                     noteCell->dataForCell()->dynamicHeightForFlowType(FeedFlow::Clean, width));

    auto photoShown = [&] {
        feed->view()->layoutIfNeeded();
        auto photo = visibleArea<FeedContentAreaImageView>(*feed).second;
        return photo && photo->mainImage()->image();
    };
    collection.setContentOffset({0, 0});
    scrollUntilVisible([&] { return visibleArea<FeedContentAreaImageView>(*feed).second != nullptr; });
    EXPECT_TRUE(loop.runUntil(photoShown, 30));
    auto photo = visibleArea<FeedContentAreaImageView>(*feed).second;
    ASSERT_TRUE(photo && photo->mainImage()->image());
    EXPECT_GT(photo->mainImage()->image()->size().width, 0);
    EXPECT_TRUE(!photo->loadingImage() || photo->loadingImage()->alpha() == 0);  // the placeholder is gone
    save(*feed->view(), "feed-simple.png");

    // Scrolling down reaches the threshold and asks for the next page.
    const auto before = source->recordsConsumed();
    for (int step = 0; step < 200 && source->recordsConsumed() == before; ++step) {
        auto offset = collection.contentOffset();
        collection.setContentOffset(
            {0, std::min(offset.y + 400, std::max(0.0, collection.contentSize().height - 844))});
        collection.layoutIfNeeded();
        loop.runUntil([&] { return !source->prefetchInProgress(); }, 30);
    }
    EXPECT_EQ(source->recordsConsumed(), before + 40);
    feed->view()->layoutIfNeeded();
    save(*feed->view(), "feed-scrolled.png");

    // A mail card gets the rendered picture of its body.
    collection.setContentOffset({0, 0});
    collection.layoutIfNeeded();
    auto mail = visibleArea<FeedContentAreaMailView>(*feed).second;
    for (int step = 0; step < 100 && !mail; ++step) {
        collection.setContentOffset({0, collection.contentOffset().y + 400});
        collection.layoutIfNeeded();
        mail = visibleArea<FeedContentAreaMailView>(*feed).second;
    }
    ASSERT_TRUE(mail);
    EXPECT_TRUE(
        loop.runUntil([&] { return mail->card() && (mail->card()->image || mail->showsText()); }, 60));
    EXPECT_FALSE(mail->showsText());
    ASSERT_TRUE(mail->mainImage()->image());
    EXPECT_EQ(mail->mainImage()->image(), mail->card()->image);
    // The picture fades in; the indicator stops when it has.
    EXPECT_TRUE(loop.runUntil([&] { return !mail->activityIndicator()->isAnimating(); }, 5));
    feed->view()->layoutIfNeeded();
    save(*feed->view(), "feed-mail.png");

    // Left for another view (the menu hides the view it leaves), the cells let go of their content areas,
    // the mail's page with them, and make them again for the same cards on return: the card kept the page.
    // A screen presented over the feed leaves the cells as they are.
    auto mailCell = visibleArea<FeedContentAreaMailView>(*feed).first;
    auto page = mail->card()->image;
    auto appearance = [&](bool appearing, bool hidden) {
        feed->view()->setHidden(hidden);
        feed->beginAppearanceTransition(appearing, views::NotAnimated);
        feed->endAppearanceTransition();
    };
    appearance(views::Appearing, false);
    appearance(views::Disappearing, false);
    EXPECT_EQ(mailCell->contentAreaView(), mail);
    appearance(views::Appearing, false);
    appearance(views::Disappearing, true);
    EXPECT_EQ(mailCell->contentAreaView(), nullptr);
    EXPECT_EQ(mail->superview(), nullptr);
    appearance(views::Appearing, false);
    auto again = std::dynamic_pointer_cast<FeedContentAreaMailView>(mailCell->contentAreaView());
    ASSERT_TRUE(again && again != mail);
    EXPECT_EQ(again->mainImage()->image(), page);
    feed->view()->layoutIfNeeded();
    EXPECT_EQ(again->frame(), mailCell->mainView()->bounds());
    save(*feed->view(), "feed-mail-return.png");

    for (int mode : {1, 2, 3}) {
        feed->subMenuItemSelected(mode);
        collection.setContentOffset({0, 0});
        loop.runUntil([] { return false; }, 0.4);
        feed->view()->layoutIfNeeded();
        save(*feed->view(), "feed-mode" + std::to_string(mode) + ".png");
    }
    FeedV2ViewController::setProcessFlowType(FeedFlow::Clean);
}

// A pull loads the feed again while its cards stay: they give way to the new ones once the first page has
// come. With the backend gone they stay, and no loading animation takes their place, while the request is
// tried again and again; once the backend is back, the refresh ends with the new cards.
TEST_F(FeedIntegrationTest, PullKeepsTheCardsWhileReloadingAndWhenTheBackendIsGone) {
    auto feed = FeedV2ViewController::create();
    feed->loadViewIfNeeded();
    feed->view()->setFrame({0, 0, 390, 844});
    feed->updateWithFilter(nullptr, false);
    auto& loop = base::RunLoop::main();
    auto source = feed->dataSource();
    ASSERT_TRUE(loop.runUntil([&] { return source->dataItems() != nullptr; }, 60));
    ASSERT_TRUE(loop.runUntil([&] { return feed->loadingView()->isHidden(); }, 10));
    const auto shown = *source->dataItems();
    ASSERT_FALSE(shown.empty());

    feed->pulledRefresh();
    ASSERT_TRUE(source->dataItems());
    EXPECT_EQ(*source->dataItems(), shown) << "the cards went before the new ones came";
    EXPECT_TRUE(feed->loadingView()->isHidden());
    ASSERT_TRUE(loop.runUntil([&] { return !source->isRefreshing(); }, 60));
    ASSERT_TRUE(source->dataItems());
    EXPECT_EQ(source->dataItems()->size(), shown.size());
    EXPECT_NE(source->dataItems()->front(), shown.front()) << "the new page did not replace the cards";
    const auto reloaded = *source->dataItems();

    service().stop();
    std::atomic<int> failures = 0;
    auto counting = base::NotificationCenter::defaultCenter().addObserver(
        VelloRetriever::BackendUnresponsiveNotification, nullptr,
        [&](const base::Notification&) { ++failures; });
    feed->pulledRefresh();
    ASSERT_TRUE(loop.runUntil([&] { return failures >= 2; }, 60)) << "the request was not tried again";
    EXPECT_TRUE(source->isRefreshing());
    ASSERT_TRUE(source->dataItems());
    EXPECT_EQ(*source->dataItems(), reloaded) << "the cards went with the backend";
    EXPECT_TRUE(feed->loadingView()->isHidden()) << "the loading animation took the cards' place";

    standIn().restart();
    ASSERT_TRUE(loop.runUntil([&] { return !source->isRefreshing(); }, 90)) << "the refresh never ended";
    ASSERT_TRUE(source->dataItems());
    EXPECT_EQ(source->dataItems()->size(), reloaded.size());
    EXPECT_NE(source->dataItems()->front(), reloaded.front());
}

// A listening session found by a search opens as one feed of all its songs: the session's card, then each of
// its plays, none of them folded away (the session's period holds its last play too).
TEST_F(FeedIntegrationTest, ListeningSessionFromSearchListsAllItsSongs) {
    auto& loop = base::RunLoop::main();
    auto search = DentFilter::withDictionary(
        base::Json::parse(R"({"operation":"inSearchTokens","tokens":[)"
                          R"({"name":"artist","value":"Lumen Quartet","displayValue":"Lumen Quartet"}]})")
            ->dictionary());
    auto found = std::make_shared<CollectionDataSource>();
    found->loadDataWithFilter(search);
    ASSERT_TRUE(loop.runUntil([&] { return found->dataItems() != nullptr; }, 60));
    ASSERT_EQ(found->dataItems()->size(), 1u) << "the three songs fold into one session card";
    auto session = found->dataItems()->front()->sessionItem;
    ASSERT_TRUE(session);
    EXPECT_EQ(session->count, 3);

    // As the feed opens a session: the session's period within the search, with the session expanded.
    auto filter = search->dentFilterByMergingFilter(session->dentFilter())->copy();
    filter->addExpandedMusicSession(session->sessionId());
    auto opened = std::make_shared<CollectionDataSource>();
    opened->loadDataWithFilter(filter);
    ASSERT_TRUE(loop.runUntil([&] { return opened->dataItems() != nullptr; }, 60));
    const auto& cards = *opened->dataItems();
    ASSERT_EQ(cards.size(), 4u);
    EXPECT_TRUE(cards[0]->sessionItem && cards[0]->isPartOfOpenSession);
    EXPECT_EQ(cards[0]->sessionItem->count, 3);
    std::set<std::string> songs;
    for (size_t i = 1; i < cards.size(); ++i) {
        EXPECT_FALSE(cards[i]->sessionItem);
        EXPECT_TRUE(cards[i]->isPartOfOpenSession);
        if (const auto* title = cards[i]->dent->values().getString("title")) songs.insert(*title);
    }
    EXPECT_EQ(songs, (std::set<std::string>{"Harbour at Dusk", "Lanterns", "Last Ferry"}));
}

}  // namespace
}  // namespace murvel
