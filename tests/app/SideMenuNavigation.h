// The application's controller tree from the main storyboard in a test's window, driven as a person drives
// it: the side menu opened by its container, its entries and the screens' controls tapped where they are.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "AppDelegate.h"
#include "PrimaryViewStandIns.h"
#include "ViewControllers/onboarding/OnboardingV3SupervisorViewController.h"
#include "model/CheckPointSupervisor.h"
#include "shell/KpRevealViewController.h"
#include "shell/MainStoryboard.h"
#include "support/FakeTransport.h"
#include "views/Button.h"
#include "views/Label.h"
#include "views/Storyboard.h"
#include "views/TestDriver.h"
#include "views/Window.h"

namespace murvel::test {

class SideMenuNavigation {
public:
    // Shows the main storyboard's tree in `window` at the stored onboarding stage `stage` (after onboarding
    // by default), with no start-up routing under way (no checkpoint reached), so that nothing but the
    // person's taps changes the screens. Primary views not registered are stand-ins.
    void start(const std::shared_ptr<views::Window>& shown, const std::string& stage = "onboardingDone") {
        window = shown;
        OnboardingV3SupervisorViewController::setOnboardStage(stage);
        CheckPointSupervisor::getSingletonInstance().reset();
        MainStoryboard::registerScenes();
        registerPrimaryViewStandIns();
        outer = std::dynamic_pointer_cast<KpRevealViewController>(
            views::Storyboard(MainStoryboard::Name).instantiateInitial());
        ASSERT_TRUE(outer);
        window->setRootViewController(outer);
        driver = views::TestDriver(window);
        views::TestDriver::advance(1);
        // Becoming active sizes the menus to the window, as the application delegate does at start.
        std::make_shared<AppDelegate>()->applicationDidBecomeActive();
        views::TestDriver::advance(1);
    }
    // What the shell asks the backend for by itself while the screens are driven: the preferences, the
    // provider lists and the messages (all empty).
    static void answerBackgroundRequests(support::FakeTransport& fake) {
        for (const char* path : {"/Vello/preferences/", "/Vello/getallprovidertypes/", "/Vello/getproviders/",
                                 "/Vello/messages/"})
            fake.respond("GET", path, 200, "[]", {}, true);
        fake.respond("GET", "/Vello/clientidsandscopes", 200, "{}", {}, true);
    }
    void stop() {
        outer.reset();
        CheckPointSupervisor::getSingletonInstance().reset();
    }

    // Taps the middle of `target` in the window (laid out as a frame would lay it out), then lets a second
    // pass.
    void tap(const views::View& target) {
        window->layoutIfNeeded();
        driver.tap(target.convertPointTo(target.bounds().center(), window.get()));
        views::TestDriver::advance(1);
    }
    // The side menu opened, then its entry titled `title` tapped; the screen it opens is the outer
    // container's rear child.
    std::shared_ptr<views::ViewController> openFromSideMenu(const std::string& title) {
        auto inner = std::dynamic_pointer_cast<KpRevealViewController>(outer->frontViewController());
        if (!inner) return nullptr;
        inner->revealToggleAnimated(true);
        views::TestDriver::advance(1);
        auto button = buttonTitled(*inner->rearViewController()->view(), title);
        EXPECT_TRUE(button) << title;
        if (!button) return nullptr;
        tap(*button);
        views::TestDriver::advance(1);
        window->layoutIfNeeded();
        EXPECT_EQ(outer->frontViewPosition(), KpFrontRightFar);
        return outer->rearViewController();
    }
    // The first label of the tree under `root` that shows `text`.
    static std::shared_ptr<views::Label> labelShowing(views::View& root, const std::string& text) {
        for (const auto& view : root.subviews()) {
            auto label = std::dynamic_pointer_cast<views::Label>(view);
            if (label && label->text() == text) return label;
            if (auto inside = labelShowing(*view, text)) return inside;
        }
        return nullptr;
    }
    static std::shared_ptr<views::Button> buttonTitled(views::View& root, const std::string& title) {
        for (const auto& view : root.subviews()) {
            auto button = std::dynamic_pointer_cast<views::Button>(view);
            if (button && button->titleForState(views::ControlState::Normal) == title) return button;
            if (auto inside = buttonTitled(*view, title)) return inside;
        }
        return nullptr;
    }

    std::shared_ptr<views::Window> window;
    std::shared_ptr<KpRevealViewController> outer;
    views::TestDriver driver;
};

}  // namespace murvel::test
