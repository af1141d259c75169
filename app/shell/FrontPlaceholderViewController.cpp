/*
 * Fills the page with the wheels menu as a child controller and makes that same page the parent
 * view for the application's hints.
 */
#include "shell/FrontPlaceholderViewController.h"

#include "shell/AnimatedBurgerButton.h"
#include "shell/ApplicationHints.h"
#include "shell/WheelsMenuViewController.h"
#include "views/Screen.h"
#include "views/Storyboard.h"

namespace murvel {

void FrontPlaceholderViewController::loadView() {
    auto root = views::View::create(views::Screen::main().bounds());
    // The scenes are registered before the storyboard is asked for one by name.
    WheelsMenuViewController::registerScenes();
    wheelsMenu_ = std::dynamic_pointer_cast<WheelsMenuViewController>(
        views::Storyboard(WheelsMenuViewController::StoryboardName).instantiate(WheelsMenuViewController::SceneName));
    addChild(wheelsMenu_);
    auto content = wheelsMenu_->view();
    content->setFrame(root->bounds());
    content->setAutoresizingMask(views::Autoresizing::FlexibleWidth | views::Autoresizing::FlexibleHeight);
    root->addSubview(content);
    // Closes the containment that addChild() opened, once the child's view is in place.
    wheelsMenu_->didMoveToParent(this);
    setView(root);
    // The first-use hints appear over this page, as they will over the top bar's.
    ApplicationHints::getSingletonInstance().setParentView(root);
}

// The button belongs to the wheels menu, which loadView() creates, so the view must be loaded
// first.
const std::shared_ptr<AnimatedBurgerButton>& FrontPlaceholderViewController::burgerButton() const {
    return wheelsMenu_->burgerButton();
}

}  // namespace murvel
