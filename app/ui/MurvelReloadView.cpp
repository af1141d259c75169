/*
 * Sizes the view to the gap above a scrolled list and derives the image's height, place and
 * opacity from the same pull distance. The owner passes each scroll to controlDidScroll and calls
 * startAnimation when reloading begins.
 */
#include "ui/MurvelReloadView.h"

#include <algorithm>

#include "ui/Theme.h"

namespace murvel {

MurvelReloadView::MurvelReloadView(const gfx::Rect& frame)
    : views::View(frame),
      superEllipseImageView_(std::make_shared<views::ImageView>(gfx::Image::imageNamed("super_elipse"))) {
    superEllipseImageView_->setAlpha(0);
    superEllipseImageView_->setContentMode(views::ContentMode::ScaleAspectFit);
    setBackgroundColor(Theme::color(ColorRole::refreshBackground));
    setOpaque(true);
}

std::shared_ptr<MurvelReloadView> MurvelReloadView::create(const gfx::Rect& frame) {
    auto view = std::make_shared<MurvelReloadView>(frame);
    view->addSubview(view->superEllipseImageView_);
    return view;
}

void MurvelReloadView::controlDidScroll(const views::ScrollView& scrollView) {
    double pull = -scrollView.contentOffset().y;
    double width = scrollView.bounds().width();
    // Sizes never go below 0 (a small pull leaves the image invisible anyway).
    setFrame({0, 0, width, std::max(pull, 0.0)});
    // Grows from 0 at a pull of 30 to 50 at 80, where both branches agree; a pull of 60 gives 30,
    // placed 15 from the top.
    double height = pull < 80 ? std::max(pull - 30, 0.0) : 50;
    superEllipseImageView_->setFrame({0, (pull - height) / 2, width, height});
    // Invisible up to a pull of 40, half opaque at 45 and fully opaque from 50.
    superEllipseImageView_->setAlpha(std::clamp((pull - 40) / 10, 0.0, 1.0));
}

void MurvelReloadView::startAnimation() {
    superEllipseImageView_->setImage(gfx::Image::imageNamed("splash_screen_logo"));
    auto parent = superview();
    // Expects the scroll view two levels up; otherwise the image is swapped but does not pop.
    auto scrollView = std::dynamic_pointer_cast<views::ScrollView>(parent ? parent->superview() : nullptr);
    if (!scrollView) return;
    double pull = -scrollView->contentOffset().y;
    double width = scrollView->bounds().width();
    std::weak_ptr<views::ImageView> image = superEllipseImageView_;
    views::View::animate(
        0.2,
        [&] {
            // Both steps keep the image's middle at half the pull: at 100 it goes to y 15 with
            // height 70, then y 25 with height 50.
            superEllipseImageView_->setFrame({0, (pull - 70) / 2, width, 70});
        },
        [image, pull, width](bool) {
            views::View::animate(0.2, [&] {
                if (auto view = image.lock()) view->setFrame({0, (pull - 50) / 2, width, 50});
            });
        });
}

}  // namespace murvel
