// The full-screen photo slideshow of the older record list: a horizontally paging grid of photo cells over
// the whole screen, opened from a card's thumbnail with a zoom from the thumbnail's place, with controls that
// fade, and a one-time hint (a small nudge of the grid) that the photos can be swiped. It is a plain
// controller object whose views live in the list screen's view tree; its photos come from the list.
#pragma once

#include <cstdint>
#include <memory>

#include "ViewControllers/older/DentCells.h"
#include "model/Dent.h"
#include "views/CollectionView.h"
#include "views/CollectionViewFlowLayout.h"

namespace views {
class ImageView;
}

namespace murvel {

class DentsProvider {
public:
    virtual ~DentsProvider() = default;
    virtual std::int64_t numberOfPhotos() = 0;
    virtual DentPtr photoDentAtIndex(std::uint64_t index) = 0;
    // -1 when the record is not among the photos.
    virtual std::int64_t indexForPhotoDent(const DentPtr& dent) = 0;
    // The screen around the slideshow: its navigation bar, the root container's bottom menu and full screen.
    virtual void slidesSetNavigationBarHidden(bool /*hidden*/, bool /*animated*/) {}
    virtual void slidesSetTabBarHidden(bool /*hidden*/) {}
    virtual void slidesSetFullScreen(bool /*on*/) {}
};

class PhotoSlidesController : public views::CollectionViewDataSource,
                              public views::CollectionViewDelegateFlowLayout,
                              public CollectionDentCellDelegate,
                              public std::enable_shared_from_this<PhotoSlidesController> {
public:
    static constexpr const char* HintShownKey = "FeedPhotoPreviewHintShown";

    // Makes the slideshow's views (transparent: closed) to be placed in the list screen's view.
    PhotoSlidesController();
    static std::shared_ptr<PhotoSlidesController> create();

    const std::shared_ptr<views::View>& view() const { return view_; }
    const std::shared_ptr<views::View>& controlsView() const { return controlsView_; }
    const std::shared_ptr<views::CollectionView>& slidesView() const { return slidesView_; }

    void setDentsProvider(std::weak_ptr<DentsProvider> provider) { provider_ = std::move(provider); }
    void showDent(const DentPtr& dent, const std::shared_ptr<views::ImageView>& from);
    void showDent(const DentPtr& dent);
    void hide();
    void toggleFullscreenControls();
    DentPtr visibleDent();
    void deviceRotatedToSize(gfx::Size size);
    // The share button: the list shares the photo shown.
    std::function<void()> onShare;

    bool isOpen() const { return view_->alpha() > 0; }
    bool showHint() const { return showHint_; }
    int swipeCounter() const { return swipeCounter_; }
    gfx::Point initialContentOffset() const { return initialContentOffset_; }
    // Where an image view of `image` ends after the zoom into a grid of `grid`.
    static gfx::Rect openingFrame(gfx::Size image, gfx::Size grid);
    // The hint check (public for the tests).
    void hintSwipeIsPossible();

    // Grid.
    int numberOfItemsInSection(views::CollectionView&, int section) override;
    std::shared_ptr<views::CollectionViewCell> cellForItemAtIndexPath(views::CollectionView& view,
                                                                      views::IndexPath indexPath) override;
    void willDisplayCell(views::CollectionView&, views::CollectionViewCell&, views::IndexPath) override;
    void collectionDentCellHitTestReceived(CollectionDentCell& cell) override;

private:
    void prepareOpening(const DentPtr& dent);
    void scrollToDent(const DentPtr& dent);
    void layoutControls();

    std::shared_ptr<views::View> view_, controlsView_;
    std::shared_ptr<views::CollectionView> slidesView_;
    std::shared_ptr<views::CollectionViewFlowLayout> layout_;
    std::weak_ptr<DentsProvider> provider_;
    gfx::Point initialContentOffset_;
    bool showHint_ = false;
    int swipeCounter_ = 0;
};

}  // namespace murvel
