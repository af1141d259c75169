#include "ViewControllers/viewers/PhotoSlideViewController.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>

#include "base/DispatchQueue.h"
#include "base/SharedSelf.h"
#include "gfx/Font.h"
#include "gfx/Image.h"
#include "ui/MurvelActivityIndicator.h"
#include "ui/Theme.h"
#include "views/Button.h"
#include "views/ImageView.h"
#include "views/Label.h"
#include "views/PanGestureRecognizer.h"
#include "views/TapGestureRecognizer.h"

namespace murvel {

namespace {
constexpr double kSlideHeaderHeight = 64;
constexpr double kIndicatorSide = 40;
}  // namespace

unsigned PhotoSlideViewController::supportedInterfaceOrientations() const {
    return views::InterfaceOrientationMask::AllButUpsideDown;
}

std::shared_ptr<views::ImageView> PhotoSlideViewController::imageView(int page) const {
    return page == 1 ? image1_ : page == 2 ? image2_ : image3_;
}

std::shared_ptr<MurvelActivityIndicator> PhotoSlideViewController::waitIndicator(int page) const {
    return page == 1 ? wait1_ : page == 2 ? wait2_ : wait3_;
}

void PhotoSlideViewController::loadView() {
    auto root = views::View::create(gfx::Rect{0, 0, 390, 844});
    root->setBackgroundColor(gfx::Color::black());
    background_ = views::View::create(root->bounds());
    background_->setBackgroundColor(gfx::Color::black());
    background_->setAutoresizingMask(views::Autoresizing::FlexibleWidth |
                                     views::Autoresizing::FlexibleHeight);
    root->addSubview(background_);

    container_ = views::View::create(root->bounds());
    container_->setAutoresizingMask(views::Autoresizing::FlexibleWidth | views::Autoresizing::FlexibleHeight);
    root->addSubview(container_);
    outer_ = views::ScrollView::create(container_->bounds());
    outer_->setPagingEnabled(true);
    outer_->showsHorizontalScrollIndicator = false;
    outer_->showsVerticalScrollIndicator = false;
    outer_->setContentInsetAdjustmentBehavior(views::ContentInsetAdjustmentBehavior::Never);
    container_->addSubview(outer_);
    inner_ = views::ScrollView::create();
    inner_->showsHorizontalScrollIndicator = false;
    inner_->showsVerticalScrollIndicator = false;
    inner_->bounces = false;
    inner_->setContentInsetAdjustmentBehavior(views::ContentInsetAdjustmentBehavior::Never);
    auto makeImage = [] {
        auto image = std::make_shared<views::ImageView>(std::shared_ptr<gfx::Image>());
        image->setContentMode(views::ContentMode::ScaleAspectFit);
        return image;
    };
    image1_ = makeImage();
    image2_ = makeImage();
    image3_ = makeImage();
    inner_->addSubview(image2_);
    outer_->addSubview(image1_);
    outer_->addSubview(inner_);
    outer_->addSubview(image3_);
    for (auto* indicator : {&wait1_, &wait2_, &wait3_}) {
        *indicator = MurvelActivityIndicator::create(gfx::Rect{0, 0, kIndicatorSide, kIndicatorSide});
        (*indicator)->useSolidColor(gfx::Color::white());
        outer_->addSubview(*indicator);
        (*indicator)->stopAnimating();
    }

    header_ = views::View::create(gfx::Rect{0, 0, root->bounds().width(), kSlideHeaderHeight});
    header_->setBackgroundColor(gfx::Color::black().withAlpha(0.45));
    header_->setAutoresizingMask(views::Autoresizing::FlexibleWidth);
    headerLabel_ = std::make_shared<views::Label>(gfx::Rect{60, 20, root->bounds().width() - 120, 44});
    headerLabel_->setFont(Theme::title());
    headerLabel_->setTextColor(gfx::Color::white());
    headerLabel_->setTextAlignment(gfx::TextAlignment::center);
    headerLabel_->setAutoresizingMask(views::Autoresizing::FlexibleWidth);
    header_->addSubview(headerLabel_);
    auto weak = base::weakSelf(this);
    auto share = views::Button::create();
    share->setImage(gfx::Image::imageNamed("ShareIcon"), views::ControlState::Normal);
    if (!share->currentImage()) {
        share->setTitle("Share", views::ControlState::Normal);
        share->setTitleColor(gfx::Color::white(), views::ControlState::Normal);
    }
    share->setFrame(gfx::Rect{6, 20, 60, 44});
    share->addTarget(
        [weak](views::Control&) {
            if (auto self = weak.lock()) self->shareButtonPressed();
        },
        views::ControlEvent::TouchUpInside);
    header_->addSubview(share);
    // A light close mark: the header lies over a dark photo page.
    auto close = views::Button::create();
    close->setTitle("\u2715", views::ControlState::Normal);
    close->setTitleColor(gfx::Color::white(), views::ControlState::Normal);
    close->titleLabel()->setFont(Theme::closeButton());
    close->addTarget(
        [weak](views::Control&) {
            if (auto self = weak.lock()) self->closeButtonPressed();
        },
        views::ControlEvent::TouchUpInside);
    close->setFrame(gfx::Rect{root->bounds().width() - 50, 20, 44, 44});
    close->setAutoresizingMask(views::Autoresizing::FlexibleLeftMargin);
    header_->addSubview(close);
    root->addSubview(header_);

    doubleTap_ = std::make_shared<views::TapGestureRecognizer>([weak](views::GestureRecognizer& g) {
        if (g.state() != views::GestureState::Ended) return;
        if (auto self = weak.lock()) self->doubleTap();
    });
    doubleTap_->numberOfTapsRequired = 2;
    singleTap_ = std::make_shared<views::TapGestureRecognizer>([weak](views::GestureRecognizer& g) {
        if (g.state() != views::GestureState::Ended) return;
        if (auto self = weak.lock()) self->shortTap();
    });
    container_->addGestureRecognizer(doubleTap_);
    container_->addGestureRecognizer(singleTap_);
    root->addGestureRecognizer(
        std::make_shared<views::PanGestureRecognizer>([weak](views::GestureRecognizer& g) {
            if (auto self = weak.lock()) self->panGesture(g);
        }));
    setView(root);
}

void PhotoSlideViewController::viewDidLoad() {
    DentViewerBaseViewController::viewDidLoad();
    // The pager brings its own swipe to close (it names no fade view for the base's).
    singleTap_->requireGestureRecognizerToFail(doubleTap_);
    imageCache_.clear();
    currentIndex_ = startIndex;
    headerLabel_->setAlpha(0);
    auto weak = base::weakSelf(this);
    dataObserver_ = base::NotificationCenter::defaultCenter().addObserver(
        UpdateNotification, nullptr, base::DispatchQueue::main(), [weak](const base::Notification&) {
            if (auto self = weak.lock()) self->newData();
        });
    outer_->delegate = weak;
    inner_->delegate = weak;
    setupEdgeCases();
    setupImages();
}

void PhotoSlideViewController::viewDidAppear(bool animated) {
    DentViewerBaseViewController::viewDidAppear(animated);
    updateHeaderLabel();
    if (!initialOffsetSet_) {
        layoutPages();
        outer_->setContentOffset({currentIndex_ > 0 ? container_->bounds().width() : 0, 0});
        initialOffsetSet_ = true;
    }
}

void PhotoSlideViewController::viewDidLayoutSubviews() {
    DentViewerBaseViewController::viewDidLayoutSubviews();
    layoutPages();
    if (needResetZoomLevels_) updateMinZoomScale();
    if (!initialOffsetSet_)
        outer_->setContentOffset({currentIndex_ > 0 ? container_->bounds().width() : 0, 0});
}

void PhotoSlideViewController::layoutPages() {
    if (!outer_) return;
    gfx::Size size = container_->bounds().size;
    double w = size.width, h = size.height;
    outer_->setFrame(container_->bounds());
    // The collapsed pages take no room: the current page moves to the start when there is no previous one.
    double x = w + leftEdge_;
    image1_->setFrame(gfx::Rect{x - w, 0, w, h});
    inner_->setFrame(gfx::Rect{x, 0, w, h});
    image3_->setFrame(gfx::Rect{x + w, 0, w, h});
    image1_->setHidden(leftEdge_ != 0);
    image3_->setHidden(rightEdge_ != 0);
    outer_->setContentSize({x + w + (w + rightEdge_), h});
    auto place = [&](MurvelActivityIndicator& indicator, const views::View& page) {
        indicator.setFrame(gfx::Rect{page.frame().midX() - kIndicatorSide / 2, h / 2 - kIndicatorSide / 2,
                                     kIndicatorSide, kIndicatorSide});
    };
    place(*wait1_, *image1_);
    place(*wait2_, *inner_);
    place(*wait3_, *image3_);
    applyImageSize();
}

void PhotoSlideViewController::setupEdgeCasesForWidth(double width) {
    leftEdge_ = currentIndex_ == 0 ? -width : 0;
    auto data = dataDelegate.lock();
    std::int64_t loaded = data ? data->loadedNumberOfPhotos() : 0;
    rightEdge_ = currentIndex_ < loaded - 1 ? 0 : -width;
}

void PhotoSlideViewController::setupEdgeCases() {
    setupEdgeCasesForWidth(container_->bounds().width());
    layoutPages();
}

void PhotoSlideViewController::setupImages() {
    // Only the photos near the current one stay in the pager: one a step further either way than the pages
    // show, so that a page turned back shows at once. The others go (the cards' picture budget may keep
    // them), or paging through a long feed would hold every full-size photo seen.
    std::erase_if(imageCache_, [&](const auto& entry) { return std::abs(entry.first - currentIndex_) > 2; });
    loadPhotoForIndex(currentIndex_);
    loadPhotoForIndex(currentIndex_ - 1);
    loadPhotoForIndex(currentIndex_ + 1);
    updateHeaderLabel();
}

void PhotoSlideViewController::loadPhotoForIndex(std::int64_t index) {
    if (auto cached = imageCache_.find(index); cached != imageCache_.end()) {
        updateVisibleImagesWithImage(cached->second, index);
        return;
    }
    auto data = dataDelegate.lock();
    if (!data) {
        updateVisibleImagesWithImage(nullptr, index);
        return;
    }
    auto weak = base::weakSelf(this);
    auto now = data->photoForIndex(index, [weak](std::shared_ptr<gfx::Image> image, std::int64_t at) {
        auto self = weak.lock();
        if (!self || !image) return;
        self->imageCache_[at] = image;
        self->updateVisibleImagesWithImage(image, at);
    });
    if (imageCache_.count(index)) return;
    if (now) imageCache_[index] = now;
    updateVisibleImagesWithImage(now, index);
}

void PhotoSlideViewController::updateVisibleImagesWithImage(const std::shared_ptr<gfx::Image>& image,
                                                            std::int64_t index) {
    if (index == currentIndex_) {
        if (!image || image != image2_->image()) needResetZoomLevels_ = true;
        setImage(image, *image2_, *wait2_, index);
        if (needResetZoomLevels_ && view()) view()->setNeedsLayout();
    } else if (index == currentIndex_ - 1) {
        setImage(image, *image1_, *wait1_, index);
    } else if (index == currentIndex_ + 1) {
        setImage(image, *image3_, *wait3_, index);
    }
}

void PhotoSlideViewController::setImage(const std::shared_ptr<gfx::Image>& image, views::ImageView& imageView,
                                        MurvelActivityIndicator& indicator, std::int64_t index) {
    auto data = dataDelegate.lock();
    std::int64_t loaded = data ? data->loadedNumberOfPhotos() : 0;
    if (index >= 0 && index < loaded) {
        imageView.setImage(image);
        if (image) {
            indicator.stopAnimating();
        } else {
            indicator.startAnimating();
        }
    } else {
        imageView.setImage(nullptr);
    }
}

std::pair<double, double> PhotoSlideViewController::zoomLimits(gfx::Size view, gfx::Size photo) {
    if (photo.width <= 0 || photo.height <= 0) return {1, 1};
    double minimum = std::min(view.width / photo.width, view.height / photo.height);
    return {minimum, std::max(minimum + 1, 2.0)};
}

void PhotoSlideViewController::updateMinZoomScale() {
    gfx::Size viewSize = view()->bounds().size;
    auto image = image2_->image();
    gfx::Size photo = image ? image->size() : gfx::Size{};
    auto [minimum, maximum] = zoomLimits(viewSize, photo);
    inner_->minimumZoomScale = minimum;
    inner_->maximumZoomScale = maximum;
    if (photo.width > 0 && photo.height > 0) {
        heightConstraint_ = photo.height;
        widthConstraint_ = photo.width;
        inner_->setZoomScale(minimum);
        updateConstraints();
    } else {
        inner_->setZoomScale(1);
        heightConstraint_ = widthConstraint_ = 0;
        applyImageSize();
    }
    needResetZoomLevels_ = false;
}

void PhotoSlideViewController::updateConstraints() {
    gfx::Size viewSize = view()->bounds().size;
    auto image = image2_->image();
    gfx::Size photo = image ? image->size() : gfx::Size{};
    double z = inner_->zoomScale();
    if (photo.width <= 0 || photo.height <= 0 || viewSize.height <= 0 || z <= 0) return;
    if (viewSize.width / viewSize.height < photo.width / photo.height) {
        heightConstraint_ = std::max(photo.height, viewSize.height / z - 1);
        widthConstraint_ = photo.width;
    } else {
        heightConstraint_ = photo.height;
        widthConstraint_ = std::max(photo.width, viewSize.width / z - 1);
    }
    applyImageSize();
}

void PhotoSlideViewController::applyImageSize() {
    // The photo view's size in its own points (the zoom scales it); its frame starts at the content origin.
    double z = inner_->zoomScale();
    image2_->setTransform(gfx::AffineTransform::identity());
    image2_->setFrame(gfx::Rect{0, 0, widthConstraint_, heightConstraint_});
    image2_->setTransform(gfx::AffineTransform::makeScale(z, z));
    gfx::Rect f = image2_->frame();
    image2_->setCenter({image2_->center().x - f.minX(), image2_->center().y - f.minY()});
    inner_->setContentSize(image2_->frame().size);
    // A photo smaller than the page sits in its middle.
    gfx::Size page = inner_->bounds().size;
    gfx::EdgeInsets inset{std::max(0.0, (page.height - f.height()) / 2),
                          std::max(0.0, (page.width - f.width()) / 2), 0, 0};
    inner_->setContentInset(inset);
}

void PhotoSlideViewController::updateHeaderLabel() {
    headerLabel_->setText("");
}

void PhotoSlideViewController::scrollViewDidScroll(views::ScrollView& scrollView) {
    if (&scrollView != outer_.get() || !initialOffsetSet_ || imageReorderInProgress_) return;
    imageReorderInProgress_ = true;
    double x = scrollView.contentOffset().x;
    double width = view()->bounds().width();
    if (x >= width * (currentIndex_ == 0 ? 1 : 2)) {
        currentIndex_ += 1;
        setupImages();
        setupEdgeCases();
        outer_->shiftContentOffset({outer_->bounds().width() - x, 0});
    } else if (x <= 0 && currentIndex_ > 0) {
        currentIndex_ -= 1;
        setupImages();
        setupEdgeCases();
        if (currentIndex_ != 0) outer_->shiftContentOffset({outer_->bounds().width(), 0});
    }
    updateHeaderLabel();
    imageReorderInProgress_ = false;
}

std::shared_ptr<views::View> PhotoSlideViewController::viewForZooming(views::ScrollView& scrollView) {
    return &scrollView == inner_.get() ? image2_ : nullptr;
}

void PhotoSlideViewController::scrollViewDidZoom(views::ScrollView& scrollView) {
    if (&scrollView == inner_.get()) updateConstraints();
}

double PhotoSlideViewController::doubleTapTarget(double zoom, double minimum, double maximum) {
    return zoom > (maximum - minimum) / 2 + minimum ? minimum : maximum;
}

void PhotoSlideViewController::doubleTap() {
    double target = doubleTapTarget(inner_->zoomScale(), inner_->minimumZoomScale, inner_->maximumZoomScale);
    inner_->setZoomScale(target, true);
}

void PhotoSlideViewController::shortTap() {
    auto header = header_;
    double target = 1 - header->alpha();
    views::View::animate(0.5, [header, target] { header->setAlpha(target); });
}

void PhotoSlideViewController::shareButtonPressed() {
    if (auto d = delegate.lock()) d->shareButtonPressed(*this, currentIndex_);
}

void PhotoSlideViewController::closeButtonPressed() {
    if (auto d = delegate.lock()) d->closeButtonPressed(*this);
}

void PhotoSlideViewController::newData() {
    updateHeaderLabel();
    setupEdgeCases();
    // The photo after the current one may have arrived with the page.
    loadPhotoForIndex(currentIndex_ + 1);
}

void PhotoSlideViewController::viewWillTransitionToSize(gfx::Size) {
    needResetZoomLevels_ = true;
    double width = outer_->bounds().width();
    double page = width > 0 ? std::clamp(std::round(outer_->contentOffset().x / width), 0.0, 2.0) : 0;
    double newWidth = outer_->bounds().height();
    setupEdgeCasesForWidth(newWidth);
    auto outer = outer_;
    views::View::animate(0.3, [outer, page, newWidth] { outer->setContentOffset({page * newWidth, 0}); });
}

// The swipe to close.

void PhotoSlideViewController::panGesture(views::GestureRecognizer& recognizer) {
    auto* pan = dynamic_cast<views::PanGestureRecognizer*>(&recognizer);
    if (!pan) return;
    switch (pan->state()) {
        case views::GestureState::Began:
            panningBegan(*pan);
            break;
        case views::GestureState::Changed:
            panningChanged(*pan);
            break;
        case views::GestureState::Ended:
            panningEnded(*pan);
            break;
        case views::GestureState::Cancelled:
        case views::GestureState::Failed:
            if (panMovesPhoto_) panningEndedInBounceBack();
            break;
        default:
            break;
    }
}

void PhotoSlideViewController::panningBegan(views::PanGestureRecognizer& pan) {
    beginSwipeAt(pan.locationInView(view().get()));
}

void PhotoSlideViewController::beginSwipeAt(gfx::Point point) {
    panStart_ = point;
    panStartZoom_ = inner_->zoomScale();
    panMovesPhoto_ = !wait2_->isAnimating() && image2_->image() != nullptr;
    ++panGeneration_;
    if (!panMovesPhoto_) return;
    image2_->setAlpha(0);
    if (auto earlier = view()->viewWithTag(kSwipeCopyTag)) earlier->removeFromSuperview();
    auto copy = std::make_shared<views::ImageView>(image2_->image());
    copy->setFrame(inner_->convertRectTo(image2_->frame(), view().get()));
    copy->setContentMode(views::ContentMode::ScaleAspectFit);
    copy->setTag(kSwipeCopyTag);
    view()->addSubview(copy);
}

void PhotoSlideViewController::panningChanged(views::PanGestureRecognizer& pan) {
    moveSwipeTo(pan.locationInView(view().get()));
}

void PhotoSlideViewController::moveSwipeTo(gfx::Point at) {
    if (!panMovesPhoto_) return;
    auto copy = view()->viewWithTag(kSwipeCopyTag);
    if (!copy) return;
    gfx::Rect home = inner_->convertRectTo(image2_->frame(), view().get());
    copy->setCenter({home.midX() + at.x - panStart_.x, home.midY() + at.y - panStart_.y});
    container_->setAlpha(1 - std::min(1.0, std::fabs(at.y - panStart_.y) / 200));
}

void PhotoSlideViewController::panningEnded(views::PanGestureRecognizer& pan) {
    if (!panMovesPhoto_) return;
    panningEndedWithVelocity(pan.velocityInView(view().get()).y);
}

void PhotoSlideViewController::panningEndedWithVelocity(double verticalVelocity) {
    if (!panMovesPhoto_) return;
    if (std::fabs(verticalVelocity) > SwipeToCloseViewController::kCloseVelocity) {
        panningEndedInSwipeToClose(verticalVelocity);
    } else {
        panningEndedInBounceBack();
    }
}

void PhotoSlideViewController::fall(double duration, bool fromIdentity) {
    auto copy = view()->viewWithTag(kSwipeCopyTag);
    auto container = container_;
    double height = view()->bounds().height();
    auto weak = base::weakSelf(this);
    views::View::animate(
        duration,
        [copy, container, height, fromIdentity] {
            container->setAlpha(0);
            if (!copy) return;
            if (fromIdentity) copy->setTransform(gfx::AffineTransform::identity());
            copy->setTransform(copy->transform()
                                   .translated(0, height - copy->center().y + 200)
                                   .scaled(0.3, 0.3)
                                   .rotated(2 * std::numbers::pi / 3));
        },
        [weak](bool) {
            auto self = weak.lock();
            if (!self) return;
            if (auto d = self->delegate.lock()) d->swipedToClose(*self);
        });
}

void PhotoSlideViewController::panningEndedInSwipeToClose(double verticalVelocity) {
    if (verticalVelocity > 0) {
        fall(0.5, true);
        return;
    }
    auto copy = view()->viewWithTag(kSwipeCopyTag);
    auto weak = base::weakSelf(this);
    views::View::animate(
        0.15,
        [copy] {
            if (copy) copy->setTransform(gfx::AffineTransform::identity().translated(0, -70));
        },
        [weak](bool) {
            if (auto self = weak.lock()) self->fall(0.5, false);
        });
}

void PhotoSlideViewController::panningEndedInBounceBack() {
    panMovesPhoto_ = false;
    auto copy = view()->viewWithTag(kSwipeCopyTag);
    auto container = container_;
    gfx::Rect home = inner_->convertRectTo(image2_->frame(), view().get());
    auto weak = base::weakSelf(this);
    unsigned generation = panGeneration_;
    views::View::animateWithSpring(
        0.7, 0, 0.7, 0.6, views::AnimationOption::None,
        [copy, container, home] {
            if (copy) copy->setCenter({home.midX(), home.midY()});
            container->setAlpha(1);
        },
        [weak, copy, generation](bool) {
            auto self = weak.lock();
            if (!self || generation != self->panGeneration_) return;
            self->image2_->setAlpha(1);
            if (copy) copy->removeFromSuperview();
            self->inner_->setZoomScale(self->panStartZoom_);
        });
}

}  // namespace murvel
