// The main content until the top-bar controller and the root content container exist: a dark top bar with
// the burger button and the product's name, over a plain page.
#pragma once

#include <memory>

#include "views/ViewController.h"

namespace murvel {

class AnimatedBurgerButton;

class FrontPlaceholderViewController : public views::ViewController {
public:
    void loadView() override;
    views::StatusBarStyle preferredStatusBarStyle() const override { return views::StatusBarStyle::LightContent; }
    const std::shared_ptr<AnimatedBurgerButton>& burgerButton() const { return burger_; }

private:
    std::shared_ptr<AnimatedBurgerButton> burger_;
};

}  // namespace murvel
