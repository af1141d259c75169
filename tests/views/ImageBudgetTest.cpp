// The process's budget of pictures: caches and the bitmaps of layers not shown trimmed together, least
// recently used first, and the relief that lets go of what a view left behind drew.
#include <gtest/gtest.h>

#include "ViewsFixture.h"
#include "gfx/BitmapMemory.h"
#include "gfx/Context.h"
#include "gfx/CountedPictures.h"
#include "gfx/ImageBudget.h"
#include "gfx/ImageCache.h"
#include "views/Compositor.h"
#include "views/View.h"

using namespace views;

namespace {

struct Disc : View {
    using View::View;
    int draws = 0;
    void drawRect(gfx::Context& c, const gfx::Rect& r) override {
        ++draws;
        c.setFillColor(gfx::Color(0.2, 0.4, 0.8, 1));
        c.fillEllipse(r);
    }
};

// Two discs side by side, drawn frame after frame into one frame buffer as a window draws them.
struct TwoDiscs {
    std::shared_ptr<View> root = View::create({0, 0, 120, 90});
    std::shared_ptr<Disc> left = std::make_shared<Disc>(gfx::Rect{0, 0, 60, 90});
    std::shared_ptr<Disc> shown = std::make_shared<Disc>(gfx::Rect{60, 0, 60, 90});
    gfx::BitmapContext target{{120, 90}, 2, true};
    Compositor compositor;

    TwoDiscs() {
        root->addSubview(left);
        root->addSubview(shown);
    }
    void frame() {
        root->layoutIfNeeded();
        compositor.renderFrame(*root->layer(), target, gfx::Color::black());
    }
};

class ImageBudgetTest : public views::test::ViewsTest {
protected:
    void SetUp() override {
        ViewsTest::SetUp();
        saved_ = gfx::ImageBudget::shared().budget();
    }
    void TearDown() override {
        gfx::ImageBudget::shared().setBudget(saved_);
        ViewsTest::TearDown();
    }

    // A picture of 10 x 10 pixels: 400 bytes. The memory of the bitmap it was drawn in is not kept for reuse,
    // so that what the budget holds is the pictures alone.
    static std::shared_ptr<gfx::Image> picture() {
        std::shared_ptr<gfx::Image> image = gfx::BitmapContext({10, 10}, 1, true).makeImage();
        gfx::BitmapMemory::releaseKept();
        return image;
    }

    // What the budget's caches hold, less the memory kept for reuse (which pictures let go of join).
    static std::size_t picturesHeld() {
        return gfx::ImageBudget::shared().heldBytes() - gfx::BitmapMemory::keptBytes();
    }

private:
    std::size_t saved_ = 0;
};

TEST_F(ImageBudgetTest, TheLeastRecentlyUsedPictureOfAnyCacheGoesFirst) {
    gfx::ImageCache timeline(1 << 20, "a"), places(1 << 20, "b");
    // What other caches of the process hold counts too: the budget is what they hold and four pictures more.
    // (The memory kept for reuse, which earlier tests of the process may have left, goes first.)
    auto& budget = gfx::ImageBudget::shared();
    gfx::BitmapMemory::releaseKept();
    budget.setBudget(budget.heldBytes() + 4 * 400);
    timeline.put("t1", picture());
    places.put("p1", picture());
    timeline.put("t2", picture());
    places.put("p2", picture());
    ASSERT_TRUE(timeline.find("t1"));  // used again: now the most recent
    places.put("p3", picture());       // one over: p1 was used longest ago
    EXPECT_FALSE(places.find("p1"));
    timeline.put("t3", picture());  // then t2
    EXPECT_FALSE(timeline.find("t2"));
    EXPECT_TRUE(timeline.find("t1") && timeline.find("t3") && places.find("p2") && places.find("p3"));

    // A cache's own limit holds as before, and a cache that goes leaves the budget.
    budget.setBudget(std::size_t(1) << 30);
    gfx::ImageCache small(400, "c");
    small.put("s1", picture());
    small.put("s2", picture());
    EXPECT_FALSE(small.find("s1"));
    std::size_t held = picturesHeld();
    {
        gfx::ImageCache gone(1 << 20, "d");
        gone.put("g", picture());
        EXPECT_EQ(picturesHeld(), held + 400);
    }
    EXPECT_EQ(picturesHeld(), held);
}

// A view's own pictures, shown and held by it, count in the budget: the caches make room for them, and the
// budget never lets them go, not even under a critical relief; they leave the count when the view lets them
// go.
TEST_F(ImageBudgetTest, CountedPicturesMakeTheCachesRoomAndAreNeverLetGoOfByTheBudget) {
    gfx::ImageCache photos(1 << 20, "photos");
    gfx::CountedPictures discs("discs");
    auto& budget = gfx::ImageBudget::shared();
    gfx::BitmapMemory::releaseKept();
    budget.setBudget(budget.heldBytes() + 3 * 400);
    photos.put("p1", picture());
    photos.put("p2", picture());
    photos.put("p3", picture());

    auto first = discs.count(picture());
    auto copy = first;  // a copy counts once
    auto second = discs.count(picture());
    EXPECT_EQ(discs.bytes(), 800u);
    budget.keepWithin();  // as after the next frame
    EXPECT_FALSE(photos.find("p1") || photos.find("p2")) << "the least recently used pictures made room";
    EXPECT_TRUE(photos.find("p3"));

    auto third = discs.count(picture());  // over the budget with the view's own pictures alone
    budget.keepWithin();
    EXPECT_FALSE(photos.find("p3"));
    EXPECT_TRUE(first && second && third);
    budget.relieve(gfx::ImageBudget::Relief::Critical);
    EXPECT_EQ(discs.bytes(), 1200u) << "the view's pictures stay with it";

    first.reset();
    EXPECT_EQ(discs.bytes(), 1200u) << "a copy still holds it";
    copy.reset();
    third.reset();
    EXPECT_EQ(discs.bytes(), 400u);
    EXPECT_EQ(discs.count(nullptr), nullptr);
    // A picture may outlive what counted it.
    std::shared_ptr<gfx::Image> outlives;
    {
        gfx::CountedPictures gone("gone");
        outlives = gone.count(picture());
    }
    EXPECT_EQ(outlives->pixelWidth(), 10);
}

TEST_F(ImageBudgetTest, ReliefLetsGoOfHiddenLayersBitmapsAndKeptMemoryNotOfWhatIsShown) {
    TwoDiscs discs;
    discs.frame();
    discs.left->setHidden(true);  // the view a person left
    discs.frame();
    EXPECT_GT(discs.compositor.keptBytes().unshown, 0) << "kept while within the budget of hidden layers";
    { gfx::BitmapContext scratch({200, 200}, 1, true); }  // memory kept for reuse
    ASSERT_GT(gfx::BitmapMemory::keptBytes(), 0u);

    gfx::ImageCache photos(1 << 20, "photos");
    photos.put("p", picture());
    gfx::ImageBudget::shared().relieve();
    EXPECT_EQ(gfx::BitmapMemory::keptBytes(), 0u);
    discs.frame();
    EXPECT_EQ(discs.compositor.keptBytes().unshown, 0);
    EXPECT_GT(discs.compositor.keptBytes().shown, 0);
    EXPECT_TRUE(photos.find("p")) << "pictures stay: the next view may show them";
    int leftDrawn = discs.left->draws, shownDrawn = discs.shown->draws;

    // Shown again, the view is drawn again; what stayed shown is not.
    discs.left->setHidden(false);
    discs.frame();
    EXPECT_GT(discs.left->draws, leftDrawn);
    EXPECT_EQ(discs.shown->draws, shownDrawn);

    // Short of memory, the caches are emptied too.
    gfx::ImageBudget::shared().relieve(gfx::ImageBudget::Relief::Critical);
    EXPECT_FALSE(photos.find("p"));
}

// A hidden layer's bitmap takes its turn with the cached pictures: what was used longest ago goes first,
// whichever holds it, and what is shown stays.
TEST_F(ImageBudgetTest, BitmapsOfLayersNotShownShareTheBudgetWithTheCaches) {
    auto& budget = gfx::ImageBudget::shared();
    budget.relieve(gfx::ImageBudget::Relief::Critical);  // nothing older of other caches goes first
    TwoDiscs discs;
    gfx::ImageCache photos(1 << 20, "photos");
    photos.put("old", picture());  // used before the left disc was last shown
    discs.frame();
    discs.left->setHidden(true);
    discs.frame();
    gfx::BitmapMemory::releaseKept();  // what the frames let go of
    const int64_t hidden = discs.compositor.keptBytes().unshown;
    ASSERT_EQ(hidden, 120 * 180 * 4);
    ASSERT_EQ(budget.heldBytes(), std::size_t(hidden) + 400);

    // Room for one picture more than is held, less a byte.
    budget.setBudget(budget.heldBytes() + 399);
    photos.put("new", picture());
    EXPECT_FALSE(photos.find("old"));
    EXPECT_EQ(discs.compositor.keptBytes().unshown, hidden);
    photos.put("newer", picture());  // the disc was shown before the new picture came
    EXPECT_EQ(discs.compositor.keptBytes().unshown, 0);
    EXPECT_TRUE(photos.find("new") && photos.find("newer"));
    EXPECT_GT(discs.compositor.keptBytes().shown, 0);

    // Shown again, the disc is drawn again; what stayed shown is not.
    int leftDrawn = discs.left->draws, shownDrawn = discs.shown->draws;
    discs.left->setHidden(false);
    discs.frame();
    EXPECT_GT(discs.left->draws, leftDrawn);
    EXPECT_EQ(discs.shown->draws, shownDrawn);
}

// Memory kept for reuse that no bitmap took within kKeptFor goes when the budget is next kept (after each
// frame), the longest kept first: it has no more use than fresh pages, and the picture may rest for long.
TEST_F(ImageBudgetTest, MemoryKeptForReuseGoesOnceNoBitmapTookIt) {
    gfx::BitmapMemory::releaseKept();
    { gfx::BitmapContext first({200, 200}, 1, true); }
    std::size_t firstBytes = gfx::BitmapMemory::keptBytes();
    ASSERT_GT(firstBytes, 0u);
    advance(gfx::BitmapMemory::kKeptFor * 0.6);
    { gfx::BitmapContext later({100, 50}, 1, true); }  // too small to take the first's memory
    std::size_t both = gfx::BitmapMemory::keptBytes();
    ASSERT_GT(both, firstBytes);
    gfx::ImageBudget::shared().keepWithin();
    EXPECT_EQ(gfx::BitmapMemory::keptBytes(), both) << "both within their time";
    advance(gfx::BitmapMemory::kKeptFor * 0.6);
    gfx::ImageBudget::shared().keepWithin();
    EXPECT_EQ(gfx::BitmapMemory::keptBytes(), both - firstBytes);
    advance(gfx::BitmapMemory::kKeptFor);
    gfx::ImageBudget::shared().keepWithin();
    EXPECT_EQ(gfx::BitmapMemory::keptBytes(), 0u);
}

// The memory kept for reuse counts in the budget, and goes before any picture when it is over: the picture
// would be drawn or decoded again, the memory only spares fresh pages.
TEST_F(ImageBudgetTest, MemoryKeptForReuseCountsInTheBudgetAndGoesFirst) {
    auto& budget = gfx::ImageBudget::shared();
    budget.relieve(gfx::ImageBudget::Relief::Critical);
    gfx::ImageCache photos(1 << 20, "photos");
    photos.put("old", picture());
    { gfx::BitmapContext scratch({200, 200}, 1, true); }
    const std::size_t kept = gfx::BitmapMemory::keptBytes();
    ASSERT_GT(kept, 0u);
    EXPECT_EQ(budget.heldBytes(), kept + 400);

    budget.setBudget(400);  // room for the picture alone
    EXPECT_EQ(gfx::BitmapMemory::keptBytes(), 0u);
    EXPECT_TRUE(photos.find("old")) << "the picture, used before the memory was let go of, stays";
}

}  // namespace
