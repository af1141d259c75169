// Asks for an iCloud account: the Apple ID and an application password. Connect hands both over once both
// fields hold text; Cancel hands over nothing.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "ui/CredentialsMessageBoxViewController.h"

namespace murvel {

class ICloudCredentialsViewController : public CredentialsMessageBoxViewController {
public:
    static constexpr const char* kSceneIdentifier = "ICloudCredentialsViewController";
    static constexpr const char* kFailedAppleIdKey = "FailedAppleId";

    using Completion = std::function<void(const std::string& appleId, const std::string& password)>;

    static void registerScene(const std::string& storyboard);

    // Presents the dialog from `presenting`'s storyboard with the Apple ID refused last time (if any), and
    // gives that field the focus. The completion runs on Connect only. Null when the storyboard lacks the
    // scene.
    static std::shared_ptr<ICloudCredentialsViewController> presentCredentialsViewFrom(
        const std::shared_ptr<views::ViewController>& presenting, Completion completion);

    void viewDidLoad() override;
    void connect(views::Responder* sender) override;

    std::shared_ptr<views::TextField> appleIdView() const { return appleIdView_.lock(); }
    std::shared_ptr<views::TextField> passwordView() const { return passwordView_.lock(); }

protected:
    std::shared_ptr<views::TextField> firstField() const override { return appleIdView(); }

private:
    std::weak_ptr<views::TextField> appleIdView_;
    std::weak_ptr<views::TextField> passwordView_;
    Completion completionBlock_;
};

}  // namespace murvel
