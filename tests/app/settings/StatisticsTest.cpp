// Statistics and storage: the short byte texts, the storage sentence with and without a limit, the header's
// bar and label, and the rows per source as the screen loads them from a scripted backend.
#include "app/account/AccountFixture.h"

#include "ui/MurvelActivityIndicator.h"

#include "ViewControllers/settings/StatisticsViewController.h"
#include "ViewControllers/settings/StorageIndicatorView.h"
#include "views/Label.h"

namespace murvel::test {
namespace {

TEST(StorageIndicatorTest, ByteTextsAndTheStorageSentence) {
    // Units are steps of 1024 with at most one decimal, and a zero decimal is dropped. 1023 is
    // still below the first step and stays in bytes; 1536 / 1024 is 1.5; 5000000000 / 1024³ is
    // about 4.66 and is rounded to 4.7.
    const std::pair<std::int64_t, const char*> texts[] = {
        {0, "0 B"},        {1023, "1023 B"},       {1024, "1 KB"},      {1536, "1.5 KB"},
        {1048576, "1 MB"}, {5000000000, "4.7 GB"}, {1LL << 40, "1 TB"}, {1099511627776LL * 3 / 2, "1.5 TB"}};
    for (const auto& [bytes, text] : texts)
        EXPECT_EQ(StorageIndicatorView::shortNumberStringFromNumber(bytes), text) << bytes;

    // Returns the sentence together with the part of the bar to fill, here 1536 / 1048576, about
    // 0.0015.
    auto [limited, fraction] =
        StorageIndicatorView::describeStorage(base::Dictionary{{"used", 1536}, {"limit", 1048576}});
    EXPECT_EQ(limited, "1.5 KB of 1 MB used");
    EXPECT_NEAR(fraction, 1536.0 / 1048576, 1e-12);
    // 3000 / 1024 is about 2.93, so the text says 2.9 KB, while the fraction is capped at 1.0
    // instead of passing the end of the track.
    EXPECT_EQ(StorageIndicatorView::describeStorage(base::Dictionary{{"used", 3000}, {"limit", 1024}}),
              (std::pair<std::string, double>{"2.9 KB of 1 KB used", 1.0}));  // over the limit: a full bar
    // A missing, zero or negative limit all count as no limit. The sentence then names only the
    // used amount, and the bar is set to a fixed half, since there is nothing to divide by.
    for (const base::Value& limit : {base::Value(), base::Value(0), base::Value(-5)}) {
        base::Dictionary answer{{"used", 1024}};
        // A null in the list means that the key is left out of the answer altogether.
        if (!limit.isNull()) answer.set("limit", limit);
        EXPECT_EQ(StorageIndicatorView::describeStorage(answer),
                  (std::pair<std::string, double>{"1 KB used", 0.5}));
    }
}

TEST(StorageIndicatorTest, TheLabelFollowsTheUsedPartButNeverStartsBeforeTheTrack) {
    auto header = StorageIndicatorView::create({0, 0, 390, 60});
    header->limitString = "1 KB of 1 MB used";
    // 0.001 of the track is 0.33 points. A label ending there would begin far to the left of the
    // track, so its x is held at 30.
    header->limitPercentageValue = 0.001;
    // While this is true, the bar and the label are hidden, so it has to be cleared before their
    // frames mean anything.
    header->calculating = false;
    header->updateAppearance();
    header->layoutIfNeeded();
    EXPECT_DOUBLE_EQ(header->totalBarView()->frame().x(), 30);
    // The track leaves 30 points free on each side: 390 - 2 * 30 = 330.
    EXPECT_DOUBLE_EQ(header->totalBarView()->frame().width(), 330);
    EXPECT_DOUBLE_EQ(header->totalBarView()->frame().height(), 4);
    EXPECT_DOUBLE_EQ(header->limitLabel()->frame().x(), 30);
    header->limitPercentageValue = 0.9;
    header->updateAppearance();
    header->layoutIfNeeded();
    // With enough room, the label ends where the used part ends: 30 + 297 = 327.
    EXPECT_NEAR(header->limitLabel()->frame().maxX(), 30 + 330 * 0.9, 1e-9);
    EXPECT_NEAR(header->limitBarView()->frame().width(), 297, 1e-9);
    header->calculating = true;
    header->updateAppearance();
    header->layoutIfNeeded();
    EXPECT_TRUE(header->limitBarView()->isHidden() && header->limitLabel()->isHidden());
}

class StatisticsScreenTest : public AccountFixture {};

TEST_F(StatisticsScreenTest, RowsShowEachSourcesFiguresAndTheHeaderTheStorage) {
    // The answers are scripted before the screen is presented, because it asks for them as it
    // loads. The second source has a text among its figures and the third has only one figure.
    fake->respond("GET", "/Vello/getstatistics/", 200,
                  R"([{"displayName":"Mail","statistics":[120,7,1]},
                      {"displayName":"Photos","statistics":[3,"x",1]},
                      {"displayName":"Notes","statistics":[5]}])");
    fake->respond("GET", "/Vello/storage/", 200, R"({"used":5000000000,"limit":10737418240})");
    auto screen = std::make_shared<StatisticsRootViewController>();
    root->present(screen, false);
    runUntilIdle();
    advance(1);
    EXPECT_FALSE(screen->storageIndicatorView->calculating);
    // The limit is exactly 10 * 1024³ bytes, hence "10 GB" without a decimal.
    EXPECT_EQ(screen->storageIndicatorView->limitString, "4.7 GB of 10 GB used");
    auto& list = *screen->list;
    ASSERT_EQ(list.statisticsRows.size(), 3u);
    // The cells exist only after a layout.
    list.statisticsTableView->layoutIfNeeded();
    auto cells = list.statisticsTableView->visibleCells();
    ASSERT_EQ(cells.size(), 3u);
    // The cast is unchecked, so it relies on the table holding nothing but StatisticsCell rows.
    auto row = [&](std::size_t i) { return std::static_pointer_cast<StatisticsCell>(cells[i]); };
    EXPECT_EQ(row(0)->nameView->text(), "Mail");
    EXPECT_EQ(row(0)->totalView->text() + "/" + row(0)->weekView->text() + "/" + row(0)->dayView->text(),
              "120/7/1");
    // The figures are total, week and day, in that order. Here the total is a valid 3, yet it
    // stays empty too: one bad figure blanks the row.
    EXPECT_EQ(row(1)->totalView->text(), "");  // a figure that is no number: none is shown
    EXPECT_EQ(row(2)->dayView->text(), "");

    // A reused row never keeps the figures of the row it showed before.
    row(0)->setStatisticsRow(
        base::Value(base::Dictionary{{"displayName", "Short"}, {"statistics", base::Array{1}}}));
    EXPECT_EQ(row(0)->totalView->text(), "");
}

TEST_F(StatisticsScreenTest, AStorageAnswerThatIsNoDictionaryLeavesTheHeaderCalculating) {
    // The two requests fail in different ways: the statistics get a server error, the storage gets
    // a 200 whose JSON is an array. Neither may leave the activity indicator turning.
    fake->respond("GET", "/Vello/getstatistics/", 500, "down");
    fake->respond("GET", "/Vello/storage/", 200, "[1,2]");
    auto screen = std::make_shared<StatisticsRootViewController>();
    root->present(screen, false);
    runUntilIdle();
    advance(1);
    EXPECT_TRUE(screen->storageIndicatorView->calculating);
    EXPECT_TRUE(screen->list->statisticsRows.empty());
    EXPECT_TRUE(screen->list->activityIndicator->isHidden());  // stopped
}

}  // namespace
}  // namespace murvel::test
