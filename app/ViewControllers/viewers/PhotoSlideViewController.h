// The full-screen photo pager: pages sideways through the photos its data delegate has loaded over three
// recycled pages (previous, current, next), zooms the current photo by pinching and by a double tap, shows
// and hides its header with a single tap, and closes by a fast vertical fling that throws the photo away.
// It never dismisses itself: share, close and the fling go to its delegate.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "ViewControllers/viewers/DentViewerBaseViewController.h"
#include "base/NotificationCenter.h"
#include "views/ScrollView.h"

namespace gfx {
class Image;
}

namespace views {
class Button;
class ImageView;
class Label;
class PanGestureRecognizer;
class TapGestureRecognizer;
}  // namespace views

namespace murvel {

class MurvelActivityIndicator;
class PhotoSlideViewController;

class PhotoSlideViewControllerDataDelegate {
public:
    virtual ~PhotoSlideViewControllerDataDelegate() = default;
    virtual std::int64_t loadedNumberOfPhotos() const = 0;
    // An image to show at once, or none; `finalImage` may be called with (image, index) later, on the main
    // queue, any number of times (also before this returns).
    virtual std::shared_ptr<gfx::Image> photoForIndex(
        std::int64_t index, std::function<void(std::shared_ptr<gfx::Image>, std::int64_t)> finalImage) = 0;
    virtual std::optional<std::string> titleForIndex(std::int64_t index) const = 0;
    virtual std::int64_t actualNumberOfPhotos() const = 0;
};

class PhotoSlideViewControllerDelegate {
public:
    virtual ~PhotoSlideViewControllerDelegate() = default;
    virtual void shareButtonPressed(PhotoSlideViewController& pager, std::int64_t index) = 0;
    virtual void closeButtonPressed(PhotoSlideViewController& pager) = 0;
    virtual void swipedToClose(PhotoSlideViewController& pager) = 0;
};

class PhotoSlideViewController : public DentViewerBaseViewController, public views::ScrollViewDelegate {
public:
    static constexpr const char* kStoryboardName = "PhotoSlideViewer";
    static constexpr const char* kSceneIdentifier = "PhotoSlideViewer";
    static constexpr const char* UpdateNotification = "PhotoSlideViewUpdateNotification";
    static constexpr int kSwipeCopyTag = 1001;

    std::weak_ptr<PhotoSlideViewControllerDataDelegate> dataDelegate;
    std::weak_ptr<PhotoSlideViewControllerDelegate> delegate;
    std::int64_t startIndex = 0;

    std::int64_t currentIndex() const { return currentIndex_; }
    bool initialOffsetSet() const { return initialOffsetSet_; }
    double leftEdgeConstraint() const { return leftEdge_; }
    double rightEdgeConstraint() const { return rightEdge_; }
    double widthConstraint() const { return widthConstraint_; }
    double heightConstraint() const { return heightConstraint_; }

    // Its pieces, for the tests and the look-book.
    const std::shared_ptr<views::ScrollView>& outerScrollView() const { return outer_; }
    const std::shared_ptr<views::ScrollView>& innerScrollView() const { return inner_; }
    std::shared_ptr<views::ImageView> imageView(int page) const;  // 1, 2 or 3
    std::shared_ptr<MurvelActivityIndicator> waitIndicator(int page) const;
    const std::shared_ptr<views::View>& containerView() const { return container_; }
    const std::shared_ptr<views::View>& headerView() const { return header_; }
    const std::shared_ptr<views::Label>& headerLabel() const { return headerLabel_; }

    bool prefersStatusBarHidden() const override { return true; }
    bool shouldAutorotate() const override { return true; }
    unsigned supportedInterfaceOrientations() const override;

    void loadView() override;
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewDidLayoutSubviews() override;

    // Actions.
    void shareButtonPressed();
    void closeButtonPressed() override;
    void shortTap();
    void doubleTap();
    // The double tap's zoom target: the minimum above the middle of the range, else the maximum.
    static double doubleTapTarget(double zoom, double minimum, double maximum);
    void panGesture(views::GestureRecognizer& recognizer);
    void panningBegan(views::PanGestureRecognizer& pan) override;
    void panningChanged(views::PanGestureRecognizer& pan) override;
    void panningEnded(views::PanGestureRecognizer& pan) override;
    // The pan's steps by point in the pager's view.
    void beginSwipeAt(gfx::Point point);
    void moveSwipeTo(gfx::Point point);
    bool swipeMovesPhoto() const { return panMovesPhoto_; }
    void panningEndedWithVelocity(double verticalVelocity);
    void panningEndedInSwipeToClose(double verticalVelocity) override;
    void panningEndedInBounceBack() override;

    // Scroll view delegate.
    void scrollViewDidScroll(views::ScrollView& scrollView) override;
    std::shared_ptr<views::View> viewForZooming(views::ScrollView& scrollView) override;
    void scrollViewDidZoom(views::ScrollView& scrollView) override;

    // A rotation to `size`: the current page stays in place.
    void viewWillTransitionToSize(gfx::Size size);

    // Internal steps, public for the tests.
    void setupImages();
    void loadPhotoForIndex(std::int64_t index);
    void setupEdgeCases();
    void setupEdgeCasesForWidth(double width);
    void updateMinZoomScale();
    void updateConstraints();
    void updateHeaderLabel();
    // The zoom limits for a view of `view` showing a photo of `photo` points: {minimum, maximum}.
    static std::pair<double, double> zoomLimits(gfx::Size view, gfx::Size photo);

private:
    void updateVisibleImagesWithImage(const std::shared_ptr<gfx::Image>& image, std::int64_t index);
    void setImage(const std::shared_ptr<gfx::Image>& image, views::ImageView& imageView,
                  MurvelActivityIndicator& indicator, std::int64_t index);
    void layoutPages();
    void applyImageSize();
    void newData();
    void fall(double duration, bool fromIdentity);

    std::int64_t currentIndex_ = 0;
    std::map<std::int64_t, std::shared_ptr<gfx::Image>> imageCache_;
    bool initialOffsetSet_ = false;
    bool imageReorderInProgress_ = false;
    bool needResetZoomLevels_ = false;
    base::ObserverToken dataObserver_;
    double leftEdge_ = 0, rightEdge_ = 0;
    double widthConstraint_ = 0, heightConstraint_ = 0;

    std::shared_ptr<views::View> container_, header_, background_;
    std::shared_ptr<views::Label> headerLabel_;
    std::shared_ptr<views::ScrollView> outer_, inner_;
    std::shared_ptr<views::ImageView> image1_, image2_, image3_;
    std::shared_ptr<MurvelActivityIndicator> wait1_, wait2_, wait3_;
    std::shared_ptr<views::TapGestureRecognizer> singleTap_, doubleTap_;

    // The swipe to close.
    gfx::Point panStart_;
    double panStartZoom_ = 1;
    bool panMovesPhoto_ = false;
    unsigned panGeneration_ = 0;
};

}  // namespace murvel
