/*
 * Builds the wait screen in code and registers it as the storyboard's initial scene, so
 * createInstance gets its controller from the storyboard. loadView puts down an empty picture view
 * and the indicator; the picture is filled in later by viewWillAppear, from the presenting
 * controller's view. The appearance flag has to be set before the screen appears, because that is
 * when the tint is read.
 */
#include "ui/MurvelWaitViewController.h"

#include "ui/MurvelActivityIndicator.h"
#include "ui/UIImageEffects.h"
#include "views/Storyboard.h"

namespace murvel {

namespace {
constexpr const char* kScene = "WaitViewController";
}

void MurvelWaitViewController::registerScene() {
    views::Storyboard::registerScene(kStoryboard, kScene,
                                     [] { return std::make_shared<MurvelWaitViewController>(); });
    views::Storyboard::setInitialScene(kStoryboard, kScene);
}

std::shared_ptr<MurvelWaitViewController> MurvelWaitViewController::createInstance() {
    // Registration happens on first use, so no start-up call is needed; later calls find the scene
    // and skip it.
    if (!views::Storyboard::hasScene(kStoryboard, kScene)) registerScene();
    // The cast gives null when the initial scene is of another type, so the two variants below
    // test the result before setting the flag.
    return std::dynamic_pointer_cast<MurvelWaitViewController>(
        views::Storyboard(kStoryboard).instantiateInitial());
}

std::shared_ptr<MurvelWaitViewController> MurvelWaitViewController::createInstanceForDarkAppearance() {
    auto controller = createInstance();
    if (controller) controller->forDarkAppearance = true;
    return controller;
}

std::shared_ptr<MurvelWaitViewController> MurvelWaitViewController::createInstanceForLightAppearance() {
    auto controller = createInstance();
    if (controller) controller->forDarkAppearance = false;
    return controller;
}

gfx::Color MurvelWaitViewController::blurTintColor() const {
    double white = forDarkAppearance ? 1.0 : 0.0;
    return gfx::Color{white, white, white, 0.15};
}

// The scene: the blurred picture over the whole screen, and the wait indicator in its middle.
void MurvelWaitViewController::loadView() {
    ModalFadeViewController::loadView();
    auto root = view();
    gfx::Rect b = root->bounds();
    auto image = std::make_shared<views::ImageView>(b);
    image->setContentMode(views::ContentMode::ScaleAspectFill);
    image->setAutoresizingMask(views::Autoresizing::FlexibleWidth | views::Autoresizing::FlexibleHeight);
    root->addSubview(image);
    // The outlets are weak: after this method returns, it is the root's subview list that keeps
    // the picture and the indicator alive.
    blurredImageView = image;
    // 22.5 is half the side of 45, which centres the indicator: bounds of 320 x 480 at the origin
    // give (137.5, 217.5). The four flexible margins keep it centred when the root is resized.
    auto indicator = MurvelActivityIndicator::create({b.midX() - 22.5, b.midY() - 22.5, 45, 45});
    indicator->setAutoresizingMask(
        views::Autoresizing::FlexibleLeftMargin | views::Autoresizing::FlexibleRightMargin |
        views::Autoresizing::FlexibleTopMargin | views::Autoresizing::FlexibleBottomMargin);
    root->addSubview(indicator);
    indicator->awakeFromNib();
    activityIndicator = indicator;
}

void MurvelWaitViewController::viewWillAppear(bool animated) {
    ModalFadeViewController::viewWillAppear(animated);
    auto presenting = presentingViewController();
    auto image = blurredImageView.lock();
    // With no presenter there is nothing to take a picture of, and the screen appears without the
    // blurred background.
    if (!presenting || !image) return;
    auto snapshot = UIImageEffects::takeSnapshotOfView(*presenting->view());
    image->setImage(UIImageEffects::imageByApplyingBlurToImage(snapshot, 15, blurTintColor(), 1, nullptr));
}

}  // namespace murvel
