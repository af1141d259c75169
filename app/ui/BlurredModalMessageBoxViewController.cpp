/*
 * Fills the blur view with a blurred, half-white-tinted snapshot of the presenting controller's
 * view on every appearance, so the backdrop follows the screen's current state.
 */
#include "ui/BlurredModalMessageBoxViewController.h"

#include "ui/UIImageEffects.h"
#include "views/ImageView.h"

namespace murvel {

void BlurredModalMessageBoxViewController::viewWillAppear(bool animated) {
    ModalMessageBoxViewController::viewWillAppear(animated);
    auto presenting = presentingViewController();
    auto target = blurView();
    // With no presenter or blur view, the old image stays; a failed snapshot clears it instead.
    if (!presenting || !target) return;
    auto picture = UIImageEffects::takeSnapshotOfView(*presenting->view());
    target->setImage(picture ? UIImageEffects::imageByApplyingBlurToImage(
                                   picture, 15, gfx::Color::white().withAlpha(0.5), 1, nullptr)
                             : nullptr);
}

}  // namespace murvel
