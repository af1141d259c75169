// The scene "FacebookConnectFailed" of the storyboard "Account": a message box saying that Facebook could not
// be connected for the moment (the backend answered "temporaryFailure" to the attach) and that a later try
// may work, with an "OK" button that closes it.
#pragma once

#include <memory>
#include <string>

#include "ui/CloseableModalMessageBoxViewController.h"

namespace murvel {

class FacebookConnectFailedViewController : public CloseableModalMessageBoxViewController {
public:
    static constexpr const char* kStoryboard = "Account";
    static constexpr const char* kSceneIdentifier = "FacebookConnectFailed";

    static void registerScene();
    // Instantiates the scene (registering it when needed) and presents it, animated, from `presenting`.
    static std::shared_ptr<FacebookConnectFailedViewController> presentFrom(
        const std::shared_ptr<views::ViewController>& presenting);

    void viewDidLoad() override;

    static std::string title();
    static std::string message();
};

}  // namespace murvel
