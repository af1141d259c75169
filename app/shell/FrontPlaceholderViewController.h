// The main content until the top-bar controller exists: it hosts the root container of the primary views,
// filling the page.
#pragma once

#include <memory>

#include "views/ViewController.h"

namespace murvel {

class AnimatedBurgerButton;
class WheelsMenuViewController;

class FrontPlaceholderViewController : public views::ViewController {
public:
    void loadView() override;
    views::StatusBarStyle preferredStatusBarStyle() const override { return views::StatusBarStyle::LightContent; }
    const std::shared_ptr<AnimatedBurgerButton>& burgerButton() const;
    const std::shared_ptr<WheelsMenuViewController>& wheelsMenu() const { return wheelsMenu_; }

private:
    std::shared_ptr<WheelsMenuViewController> wheelsMenu_;
};

}  // namespace murvel
