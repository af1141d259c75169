// The photo pager: three recycled pages at the edges, photos arriving late, zoom limits and the double tap,
// the fling that closes, and the document preview's "Done".
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include <unistd.h>
#include "ViewControllers/viewers/MurvelQLPreviewController.h"
#include "ViewControllers/viewers/PhotoSlideViewController.h"
#include "base/NotificationCenter.h"
#include "gfx/Image.h"
#include "model/DentPreviewItem.h"
#include "support/ManualClockFixture.h"
#include "ui/MurvelActivityIndicator.h"
#include "views/ImageView.h"
#include "views/Label.h"

namespace murvel {
namespace {

class Photos : public PhotoSlideViewControllerDataDelegate {
public:
    std::int64_t loaded = 5;
    bool late = false;  // photos come only through the final-image block, later
    std::vector<std::function<void()>> pending;
    std::map<std::int64_t, int> asked;  // by index
    std::int64_t loadedNumberOfPhotos() const override { return loaded; }
    std::shared_ptr<gfx::Image> photoForIndex(
        std::int64_t index,
        std::function<void(std::shared_ptr<gfx::Image>, std::int64_t)> finalImage) override {
        if (index < 0 || index >= loaded) return nullptr;
        ++asked[index];
        auto image = gfx::Image::create(400, 300);
        if (late) {
            pending.push_back([finalImage, image, index] { finalImage(image, index); });
            return nullptr;
        }
        return image;
    }
    std::optional<std::string> titleForIndex(std::int64_t) const override { return std::nullopt; }
    std::int64_t actualNumberOfPhotos() const override { return loaded; }
};

class Closer : public PhotoSlideViewControllerDelegate {
public:
    int shared = 0, closed = 0, swiped = 0;
    void shareButtonPressed(PhotoSlideViewController&, std::int64_t) override { ++shared; }
    void closeButtonPressed(PhotoSlideViewController&) override { ++closed; }
    void swipedToClose(PhotoSlideViewController&) override { ++swiped; }
};

class PhotoPagerTest : public support::ManualClockFixture {
protected:
    std::shared_ptr<PhotoSlideViewController> open(std::int64_t start) {
        auto pager = std::make_shared<PhotoSlideViewController>();
        pager->dataDelegate = photos;
        pager->delegate = closer;
        pager->startIndex = start;
        pager->view()->setFrame({0, 0, 390, 844});
        pager->view()->layoutIfNeeded();
        pager->viewDidAppear(false);
        runUntilIdle();
        return pager;
    }
    std::shared_ptr<Photos> photos = std::make_shared<Photos>();
    std::shared_ptr<Closer> closer = std::make_shared<Closer>();
};

TEST_F(PhotoPagerTest, PagesRecycleAtTheEdges) {
    // Photo 0: the previous page is collapsed and the photo sits on the first page.
    auto pager = open(0);
    EXPECT_EQ(pager->leftEdgeConstraint(), -390);
    EXPECT_EQ(pager->rightEdgeConstraint(), 0);
    EXPECT_EQ(pager->outerScrollView()->contentOffset().x, 0);
    EXPECT_EQ(pager->innerScrollView()->frame().origin.x, 0);
    EXPECT_EQ(pager->imageView(1)->image(), nullptr);
    EXPECT_NE(pager->imageView(3)->image(), nullptr);
    // Dragging right at photo 0 changes nothing.
    pager->outerScrollView()->setContentOffset({-40, 0});
    EXPECT_EQ(pager->currentIndex(), 0);
    // A page forward: photo 1 is in the middle page, the offset back on it.
    pager->outerScrollView()->setContentOffset({390, 0});
    EXPECT_EQ(pager->currentIndex(), 1);
    EXPECT_EQ(pager->leftEdgeConstraint(), 0);
    EXPECT_EQ(pager->outerScrollView()->contentOffset().x, 390);
    EXPECT_EQ(pager->innerScrollView()->frame().origin.x, 390);
    // And back to photo 0.
    pager->outerScrollView()->setContentOffset({0, 0});
    EXPECT_EQ(pager->currentIndex(), 0);
    EXPECT_EQ(pager->outerScrollView()->contentOffset().x, 0);

    // The last loaded photo: the next page stays collapsed until a new page of photos arrives.
    auto last = open(4);
    EXPECT_EQ(last->outerScrollView()->contentOffset().x, 390);
    EXPECT_EQ(last->rightEdgeConstraint(), -390);
    photos->loaded = 8;
    base::NotificationCenter::defaultCenter().post(PhotoSlideViewController::UpdateNotification);
    runUntilIdle();
    EXPECT_EQ(last->rightEdgeConstraint(), 0);
    EXPECT_NE(last->imageView(3)->image(), nullptr);
    last->outerScrollView()->setContentOffset({780, 0});
    EXPECT_EQ(last->currentIndex(), 5);
}

TEST_F(PhotoPagerTest, KeepsOnlyThePhotosNearTheCurrentOne) {
    photos->loaded = 8;
    auto pager = open(0);
    pager->outerScrollView()->setContentOffset({390, 0});
    for (int step = 0; step < 4; ++step) pager->outerScrollView()->setContentOffset({780, 0});
    ASSERT_EQ(pager->currentIndex(), 5);
    while (pager->currentIndex() > 0) pager->outerScrollView()->setContentOffset({0, 0});
    // Photos 3 and 4 stayed near while the pages went to 6 and back: asked for once. Photos 0 to 2 fell
    // behind and were asked for again on the way back.
    EXPECT_EQ(photos->asked,
              (std::map<std::int64_t, int>{{0, 2}, {1, 2}, {2, 2}, {3, 1}, {4, 1}, {5, 1}, {6, 1}}));
    EXPECT_NE(pager->imageView(2)->image(), nullptr);
}

TEST_F(PhotoPagerTest, LatePhotosAndTheWaitIndicator) {
    photos->late = true;
    auto pager = open(2);
    // Nothing yet: the indicator runs, and a vertical pan does not take hold of the page.
    EXPECT_TRUE(pager->waitIndicator(2)->isAnimating());
    pager->beginSwipeAt({200, 400});
    EXPECT_FALSE(pager->swipeMovesPhoto());
    EXPECT_EQ(pager->view()->viewWithTag(PhotoSlideViewController::kSwipeCopyTag), nullptr);
    // A final image of none changes nothing; a real one shows and stops the indicator.
    ASSERT_EQ(photos->pending.size(), 3u);
    auto keep = photos->pending;
    pager->loadPhotoForIndex(2);  // asks again: the data delegate answers with nothing at once
    EXPECT_TRUE(pager->waitIndicator(2)->isAnimating());
    keep[0]();
    EXPECT_FALSE(pager->waitIndicator(2)->isAnimating());
    ASSERT_NE(pager->imageView(2)->image(), nullptr);
    pager->view()->layoutIfNeeded();
    // 400 x 300 in 390 x 844: the smaller ratio is the width's.
    EXPECT_DOUBLE_EQ(pager->innerScrollView()->minimumZoomScale, 390.0 / 400);
    EXPECT_DOUBLE_EQ(pager->innerScrollView()->maximumZoomScale, 2);
    EXPECT_DOUBLE_EQ(pager->innerScrollView()->zoomScale(), 390.0 / 400);
}

TEST_F(PhotoPagerTest, ZoomLimitsAndTheDoubleTapTarget) {
    auto limits = PhotoSlideViewController::zoomLimits({390, 844}, {4000, 3000});
    EXPECT_DOUBLE_EQ(limits.first, 0.0975);
    EXPECT_DOUBLE_EQ(limits.second, 2);
    limits = PhotoSlideViewController::zoomLimits({390, 844}, {100, 100});
    EXPECT_DOUBLE_EQ(limits.first, 3.9);
    EXPECT_DOUBLE_EQ(limits.second, 4.9);
    limits = PhotoSlideViewController::zoomLimits({390, 844}, {0, 0});
    EXPECT_EQ(limits, (std::pair<double, double>{1, 1}));
    // At the minimum the double tap goes to the maximum; above the middle of the range, back to the minimum.
    EXPECT_EQ(PhotoSlideViewController::doubleTapTarget(0.5, 0.5, 2), 2);
    EXPECT_EQ(PhotoSlideViewController::doubleTapTarget(1.25, 0.5, 2), 2);
    EXPECT_EQ(PhotoSlideViewController::doubleTapTarget(1.3, 0.5, 2), 0.5);

    auto pager = open(1);
    pager->doubleTap();
    advance(0.5);
    runUntilIdle();
    EXPECT_DOUBLE_EQ(pager->innerScrollView()->zoomScale(), 2);
    // Zoomed in, the photo's frame covers the page, less a point where the photo is smaller.
    EXPECT_DOUBLE_EQ(pager->heightConstraint(), 844 / 2.0 - 1);
    EXPECT_DOUBLE_EQ(pager->widthConstraint(), 400);
    pager->doubleTap();
    advance(0.5);
    runUntilIdle();
    EXPECT_DOUBLE_EQ(pager->innerScrollView()->zoomScale(), 390.0 / 400);
}

TEST_F(PhotoPagerTest, AFastFlingClosesASlowOneSpringsBack) {
    auto pager = open(1);
    // Slow: springs back, the photo shows again, nothing closes.
    pager->beginSwipeAt({200, 400});
    ASSERT_TRUE(pager->swipeMovesPhoto());
    pager->moveSwipeTo({200, 500});
    EXPECT_DOUBLE_EQ(pager->containerView()->alpha(), 0.5);
    pager->panningEndedWithVelocity(1000);
    advance(1);
    runUntilIdle();
    EXPECT_EQ(closer->swiped, 0);
    EXPECT_EQ(pager->imageView(2)->alpha(), 1);
    EXPECT_EQ(pager->view()->viewWithTag(PhotoSlideViewController::kSwipeCopyTag), nullptr);
    EXPECT_DOUBLE_EQ(pager->containerView()->alpha(), 1);
    // Fast, up or down: thrown away, then the delegate closes.
    for (double velocity : {1200.0, -1500.0}) {
        pager->beginSwipeAt({200, 400});
        pager->moveSwipeTo({200, 300});
        pager->panningEndedWithVelocity(velocity);
        advance(1);
        runUntilIdle();
    }
    EXPECT_EQ(closer->swiped, 2);
    pager->closeButtonPressed();
    pager->shareButtonPressed();
    EXPECT_EQ(closer->closed, 1);
    EXPECT_EQ(closer->shared, 1);
}

TEST_F(PhotoPagerTest, DoneClosesTheDocumentPreview) {
    auto folder = std::filesystem::temp_directory_path() / ("murvel-preview-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    auto path = folder / "notes.txt";
    std::ofstream(path) << "first line\nsecond line\n";
    auto presenter = std::make_shared<views::ViewController>();
    presenter->view()->setFrame({0, 0, 390, 844});
    auto preview = std::make_shared<MurvelQLPreviewController>();
    preview->setItem(std::make_shared<DentPreviewItem>(path, std::string("Notes")));
    int closed = 0;
    preview->onDismissed = [&] { ++closed; };
    presenter->present(preview, false);
    runUntilIdle();
    preview->view()->layoutIfNeeded();
    EXPECT_EQ(preview->kind(), device::PreviewController::Kind::Text);
    EXPECT_EQ(preview->titleLabel()->text(), "Notes");
    ASSERT_TRUE(preview->doneButton());
    EXPECT_EQ(preview->doneButton()->superview(), preview->barView());
    preview->doneButtonPressed();
    advance(1);
    runUntilIdle();
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(presenter->presentedViewController(), nullptr);
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace murvel
