// A full-screen wait screen over a blurred picture of the screen it covers, lightened for a dark appearance
// or darkened for a light one. It is the initial scene of the storyboard "WaitViewController" and fades in
// and out.
#pragma once

#include <memory>

#include "ui/ModalFadeViewController.h"
#include "views/ImageView.h"

namespace murvel {

class MurvelActivityIndicator;

class MurvelWaitViewController : public ModalFadeViewController {
public:
    static constexpr const char* kStoryboard = "WaitViewController";

    static std::shared_ptr<MurvelWaitViewController> createInstance();
    static std::shared_ptr<MurvelWaitViewController> createInstanceForDarkAppearance();
    static std::shared_ptr<MurvelWaitViewController> createInstanceForLightAppearance();
    // Registers the storyboard's scene (createInstance does it when it is missing).
    static void registerScene();

    bool forDarkAppearance = false;
    // The scene's outlets.
    std::weak_ptr<views::ImageView> blurredImageView;
    std::weak_ptr<MurvelActivityIndicator> activityIndicator;

    // The tint laid over the blurred picture: white for a dark appearance, black for a light one, at 0.15.
    gfx::Color blurTintColor() const;

    void loadView() override;
    void viewWillAppear(bool animated) override;
};

}  // namespace murvel
