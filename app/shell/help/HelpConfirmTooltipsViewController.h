// The message box that asks whether every first-use tip should show again; yes restarts them all.
#pragma once

#include <memory>
#include <string>

#include "ui/ModalMessageBoxViewController.h"

namespace views {
class Button;
class GradientLayer;
}  // namespace views

namespace murvel {

class HelpConfirmTooltipsViewController : public ModalMessageBoxViewController {
public:
    static constexpr const char* SceneName = "HelpConfirmTooltipsViewController";
    static void registerScene(const std::string& storyboard);

    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;

    void YesButtonPressed();
    void NoButtonPressed();

    const std::shared_ptr<views::View>& topGradientView() const { return topGradientView_; }
    const std::shared_ptr<views::View>& bottomGradientView() const { return bottomGradientView_; }

private:
    std::shared_ptr<views::Button> yesButton_, noButton_;
    std::shared_ptr<views::View> topGradientView_, bottomGradientView_;
    std::shared_ptr<views::GradientLayer> topGradient_, bottomGradient_;
};

}  // namespace murvel
