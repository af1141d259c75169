/*
 * Runs a full-screen pager of photos on top of a list screen, taking the photos from a weakly held
 * provider and asking that provider to hide or show the bars around it. Both ways of opening go
 * through prepareOpening, then chain animations that end by recording the resting offset and
 * scheduling the swipe hint. hide brings the bars back and fades the view out. Alpha is the open
 * state that visibleDent and the owner test. Objects must come from create, which wires the self
 * references the constructor cannot have yet.
 */
#include "ViewControllers/older/PhotoSlidesController.h"

#include <algorithm>

#include "ViewControllers/viewers/DentViewerBaseViewController.h"
#include "base/DispatchQueue.h"
#include "base/Log.h"
#include "base/SharedSelf.h"
#include "base/UserDefaults.h"
#include "gfx/Font.h"
#include "gfx/Image.h"
#include "ui/Theme.h"
#include "views/Button.h"
#include "views/ImageView.h"
#include "views/TapGestureRecognizer.h"
#include "views/ViewController.h"

namespace murvel {

namespace {
constexpr double kSlidesControlsHeight = 64;
// The controls the layout finds again by tag.
constexpr int kSlidesCloseTag = 1, kSlidesShareTag = 2;
}  // namespace

PhotoSlidesController::PhotoSlidesController() {
    view_ = views::View::create({0, 0, 390, 844});
    view_->setBackgroundColor(gfx::Color::black());
    view_->setAlpha(0);
    view_->setHidden(true);
    layout_ = std::make_shared<views::CollectionViewFlowLayout>();
    layout_->scrollDirection = views::CollectionViewScrollDirection::Horizontal;
    // No gaps and an item as large as the view make one photo exactly one page, so paging stops on
    // whole photos.
    layout_->minimumLineSpacing = 0;
    layout_->minimumInteritemSpacing = 0;
    layout_->itemSize = view_->bounds().size;
    slidesView_ = views::CollectionView::create(view_->bounds(), layout_);
    slidesView_->setPagingEnabled(true);
    slidesView_->showsHorizontalScrollIndicator = false;
    slidesView_->setBackgroundColor(gfx::Color::black());
    slidesView_->setContentInsetAdjustmentBehavior(views::ContentInsetAdjustmentBehavior::Never);
    slidesView_->registerClass<SlideDentCell>(CollectionDentCell::SlideCellIdentifier);
    view_->addSubview(slidesView_);
    controlsView_ = views::View::create({0, 0, 390, kSlidesControlsHeight});
    controlsView_->setBackgroundColor(gfx::Color::black().withAlpha(0.45));
    view_->addSubview(controlsView_);
}

std::shared_ptr<PhotoSlidesController> PhotoSlidesController::create() {
    auto controller = std::make_shared<PhotoSlidesController>();
    // weak_from_this is still empty inside a constructor, so the wiring waits until a shared_ptr
    // owns the object. The handlers hold it weakly because the controller owns the views that own
    // them; a strong capture would be a cycle and neither side would be freed.
    std::weak_ptr<PhotoSlidesController> weak = controller;
    controller->slidesView_->dataSource = weak;
    controller->slidesView_->delegate = weak;
    auto close = views::Button::create();
    close->setTitle("\u2715", views::ControlState::Normal);
    close->setTitleColor(gfx::Color::white(), views::ControlState::Normal);
    close->titleLabel()->setFont(Theme::closeButton());
    close->addTarget(
        [weak](views::Control&) {
            if (auto self = weak.lock()) self->hide();
        },
        views::ControlEvent::TouchUpInside);
    close->setTag(kSlidesCloseTag);
    controller->controlsView_->addSubview(close);
    auto share = views::Button::create();
    share->setTitle("Share", views::ControlState::Normal);
    share->setTitleColor(gfx::Color::white(), views::ControlState::Normal);
    share->titleLabel()->setFont(Theme::button());
    share->addTarget(
        [weak](views::Control&) {
            auto self = weak.lock();
            if (self && self->onShare) self->onShare();
        },
        views::ControlEvent::TouchUpInside);
    share->setTag(kSlidesShareTag);
    controller->controlsView_->addSubview(share);
    controller->view_->addGestureRecognizer(
        std::make_shared<views::TapGestureRecognizer>([weak](views::GestureRecognizer& g) {
            auto self = weak.lock();
            if (self && g.state() == views::GestureState::Ended) self->toggleFullscreenControls();
        }));
    return controller;
}

void PhotoSlidesController::layoutControls() {
    gfx::Size size = view_->bounds().size;
    double top = view_->safeAreaInsets().top;
    // The bar covers the inset plus 44 points, the height of the buttons: with an inset of 47 it
    // is 47 + 64 - 20 = 91 high.
    controlsView_->setFrame({0, 0, size.width, top + kSlidesControlsHeight - 20});
    if (auto close = controlsView_->viewWithTag(kSlidesCloseTag))
        close->setFrame({size.width - 50, top, 44, 44});
    if (auto share = controlsView_->viewWithTag(kSlidesShareTag)) share->setFrame({8, top, 70, 44});
}

// Fits by the smaller of the two scales and centers the result: 100 x 50 in 390 x 844 gives f =
// min(3.9, 16.88) = 3.9, so 390 x 195 at y = 324.5. An empty size would divide by zero, so it
// yields the whole grid.
gfx::Rect PhotoSlidesController::openingFrame(gfx::Size image, gfx::Size grid) {
    if (image.width <= 0 || image.height <= 0) return {0, 0, grid.width, grid.height};
    double f = std::min(grid.width / image.width, grid.height / image.height);
    return {(grid.width - f * image.width) / 2, (grid.height - f * image.height) / 2, f * image.width,
            f * image.height};
}

// First half of both showDent methods. The order matters: the frame comes from the superview, the
// page size from the frame, and the scroll needs the grid reloaded with its final page size.
// Without a superview the old frame stays.
void PhotoSlidesController::prepareOpening(const DentPtr& dent) {
    DentViewerBaseViewController::allowDeviceRotation(true);
    // Walks from the grid up to the topmost ancestor, since one clipping view on the way is enough
    // to cut the slideshow to its bounds.
    for (views::View* v = slidesView_.get(); v; v = v->superview().get()) v->setClipsToBounds(false);
    swipeCounter_ = 0;
    // Read again at each opening, so a hint dropped by hide or by a touch can come back until the
    // flag is stored.
    showHint_ = !base::UserDefaults::standard().boolForKey(HintShownKey);
    if (auto parent = view_->superview()) view_->setFrame(parent->bounds());
    slidesView_->setFrame(view_->bounds());
    layout_->itemSize = slidesView_->bounds().size;
    layout_->invalidateLayout();
    slidesView_->reloadData();
    view_->setHidden(false);
    layoutControls();
    scrollToDent(dent);
}

void PhotoSlidesController::scrollToDent(const DentPtr& dent) {
    auto provider = provider_.lock();
    if (!provider || !dent) return;
    auto index = provider->indexForPhotoDent(dent);
    if (index < 0) return;
    slidesView_->layoutIfNeeded();
    slidesView_->scrollToItemAtIndexPath(views::IndexPath(0, static_cast<int>(index)),
                                         views::CollectionViewScrollPosition::CenteredHorizontally, false);
}

// Opens without a zoom: a fade in, then the controls fade, then the hint check. Each completion
// locks self again, as the controller may be gone by then.
void PhotoSlidesController::showDent(const DentPtr& dent) {
    prepareOpening(dent);
    controlsView_->setAlpha(1);
    auto provider = provider_.lock();
    if (provider) {
        provider->slidesSetNavigationBarHidden(true, views::NotAnimated);
        provider->slidesSetTabBarHidden(true);
    }
    auto weak = base::weakSelf(this);
    auto view = view_;
    views::View::animate(
        0.3,
        [view] {
            view->setAlpha(1);
            DentViewerBaseViewController::setStatusBarVisible(false);
        },
        [weak](bool) {
            auto self = weak.lock();
            if (!self) return;
            auto controls = self->controlsView_;
            views::View::animate(
                0.5, [controls] { controls->setAlpha(0); },
                [weak](bool) {
                    auto self = weak.lock();
                    if (!self) return;
                    // Taken once the opening has settled; hintSwipeIsPossible compares with it to
                    // see whether the grid has been scrolled since.
                    self->initialContentOffset_ = self->slidesView_->contentOffset();
                    base::DispatchQueue::main()->asyncAfter(0.5, [weak] {
                        if (auto self = weak.lock()) self->hintSwipeIsPossible();
                    });
                });
        });
}

// Opens with a zoom in four chained steps: the slideshow fades in with a copy of the thumbnail at
// its old place, the copy moves to its fitted frame, the black backdrop fades to uncover the grid,
// and the controls fade out. The hint check comes last.
void PhotoSlidesController::showDent(const DentPtr& dent, const std::shared_ptr<views::ImageView>& from) {
    auto provider = provider_.lock();
    if (provider) provider->slidesSetFullScreen(true);
    prepareOpening(dent);
    controlsView_->setAlpha(1);
    view_->setAlpha(0);
    auto backdrop = views::View::create(view_->bounds());
    backdrop->setBackgroundColor(gfx::Color::black());
    auto copy = std::make_shared<views::ImageView>(from ? from->image() : nullptr);
    copy->setContentMode(views::ContentMode::ScaleAspectFill);
    copy->setClipsToBounds(true);
    // The conversion needs the frame prepareOpening gave view_. With no source view the rectangle
    // is empty, and openingFrame then makes the target the whole grid.
    gfx::Rect source = from ? from->convertRectTo(from->bounds(), view_.get()) : gfx::Rect{};
    copy->setFrame(source);
    backdrop->addSubview(copy);
    // Added last, it lies above the grid and the controls and covers both until its fade.
    view_->addSubview(backdrop);
    if (provider) provider->slidesSetTabBarHidden(true);
    auto weak = base::weakSelf(this);
    auto view = view_;
    gfx::Rect target = openingFrame(source.size, slidesView_->bounds().size);
    views::View::animate(
        0.3, [view] { view->setAlpha(1); },
        [weak, copy, backdrop, target](bool) {
            auto self = weak.lock();
            if (!self) return;
            if (auto provider = self->provider_.lock())
                provider->slidesSetNavigationBarHidden(true, views::Animated);
            views::View::animate(
                0.3,
                [copy, target] {
                    copy->setFrame(target);
                    DentViewerBaseViewController::setStatusBarVisible(false);
                },
                [weak, backdrop](bool) {
                    views::View::animate(
                        0.3, [backdrop] { backdrop->setAlpha(0); },
                        [weak, backdrop](bool) {
                            // Comes before the check of self so that the backdrop goes even when
                            // the controller has been released.
                            backdrop->removeFromSuperview();
                            auto self = weak.lock();
                            if (!self) return;
                            auto controls = self->controlsView_;
                            views::View::animate(
                                1.0, [controls] { controls->setAlpha(0); },
                                [weak](bool) {
                                    auto self = weak.lock();
                                    if (!self) return;
                                    self->initialContentOffset_ = self->slidesView_->contentOffset();
                                    base::DispatchQueue::main()->asyncAfter(0.1, [weak] {
                                        if (auto self = weak.lock()) self->hintSwipeIsPossible();
                                    });
                                });
                        });
                });
        });
}

// Nudges the grid to show that it can be swiped, unless the hint is off or the grid has been
// scrolled. The counter restarts here, so cells displayed while opening do not count as swipes.
void PhotoSlidesController::hintSwipeIsPossible() {
    if (!showHint_) return;
    swipeCounter_ = 0;
    if (slidesView_->contentOffset().x != initialContentOffset_.x) return;
    auto weak = base::weakSelf(this);
    base::DispatchQueue::main()->asyncAfter(1.0, [weak] {
        auto self = weak.lock();
        if (!self) return;
        auto slides = self->slidesView_;
        gfx::Point start = self->initialContentOffset_;
        views::View::animate(
            0.3,
            [slides, start] {
                // On the third photo of a 390 wide grid the offset goes 780, 840, 780.6 and then
                // exactly 780, so the grid comes to rest on a page boundary.
                slides->setContentOffset({start.x + 60, start.y});
            },
            [weak, slides, start](bool) {
                views::View::animateWithSpring(
                    0.55, 0.1, 0.45, 0.3, views::AnimationOption::None,
                    [slides, start] {
                        slides->setContentOffset({start.x + 0.6, start.y});
                    },
                    [slides, start](bool) { slides->setContentOffset(start); });
            });
    });
}

// Clearing showHint_ makes a hint check still waiting in the queue return early. The bars are
// asked back at once, the status bar follows, and then the view fades.
void PhotoSlidesController::hide() {
    DentViewerBaseViewController::allowDeviceRotation(false);
    auto provider = provider_.lock();
    if (provider) provider->slidesSetFullScreen(false);
    showHint_ = false;
    if (provider) {
        provider->slidesSetNavigationBarHidden(false, views::NotAnimated);
        provider->slidesSetTabBarHidden(false);
    }
    auto view = view_;
    views::View::animate(
        0.3, [] { DentViewerBaseViewController::setStatusBarVisible(true); },
        [view](bool) {
            views::View::animate(
                0.6, [view] { view->setAlpha(0); },
                [view](bool) {
                    // An opening during the fade raises alpha again; the test keeps this late
                    // completion from hiding the new slideshow.
                    if (view->alpha() == 0) view->setHidden(true);
                });
        });
}

void PhotoSlidesController::toggleFullscreenControls() {
    auto controls = controlsView_;
    double target = controls->alpha() > 0 ? 0 : 1;
    views::View::animate(0.3, [controls, target] { controls->setAlpha(target); });
}

DentPtr PhotoSlidesController::visibleDent() {
    if (!isOpen()) return nullptr;
    auto paths = slidesView_->indexPathsForVisibleItems();
    if (paths.empty()) return nullptr;
    // Sorted because the middle item is taken as the one shown: of items 3, 4, 5 it is 4, and of
    // 4, 5 it is 5.
    std::sort(paths.begin(), paths.end(),
              [](const views::IndexPath& a, const views::IndexPath& b) { return a.item() < b.item(); });
    auto provider = provider_.lock();
    if (!provider) return nullptr;
    return provider->photoDentAtIndex(static_cast<std::uint64_t>(paths[paths.size() / 2].item()));
}

// Finds the shown photo before invalidating the layout, as the old offset means another page at
// the new width: 780 is page 2 at 390 but lies just before page 1 at 844. The scroll back to it
// follows 0.1 seconds after the reload.
void PhotoSlidesController::deviceRotatedToSize(gfx::Size size) {
    base::Log::info("device rotated: %g, %g", size.width, size.height);
    layout_->itemSize = size;
    auto dent = visibleDent();
    layout_->invalidateLayout();
    slidesView_->reloadData();
    auto weak = base::weakSelf(this);
    base::DispatchQueue::main()->asyncAfter(0.1, [weak, dent] {
        if (auto self = weak.lock()) self->scrollToDent(dent);
    });
}

int PhotoSlidesController::numberOfItemsInSection(views::CollectionView&, int) {
    auto provider = provider_.lock();
    return provider ? static_cast<int>(std::max<std::int64_t>(0, provider->numberOfPhotos())) : 0;
}

std::shared_ptr<views::CollectionViewCell> PhotoSlidesController::cellForItemAtIndexPath(
    views::CollectionView& view, views::IndexPath indexPath) {
    auto cell = std::dynamic_pointer_cast<CollectionDentCell>(
        view.dequeueReusableCell(CollectionDentCell::SlideCellIdentifier, indexPath));
    auto provider = provider_.lock();
    if (cell && provider)
        cell->setDent(provider->photoDentAtIndex(static_cast<std::uint64_t>(indexPath.item())),
                      base::weakSelf(this));
    return cell;
}

void PhotoSlidesController::willDisplayCell(views::CollectionView&, views::CollectionViewCell&,
                                            views::IndexPath) {
    ++swipeCounter_;
    // The third cell displayed since the last reset stores the hint as seen; the exact comparison
    // keeps later cells from writing it again.
    if (swipeCounter_ == 3) base::UserDefaults::standard().setBool(HintShownKey, true);
}

void PhotoSlidesController::collectionDentCellHitTestReceived(CollectionDentCell&) {
    showHint_ = false;
}

}  // namespace murvel
