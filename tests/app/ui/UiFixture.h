// Toolkit tests run on the manual clock with a fresh animation engine and application, in a phone-sized
// window whose root screen is plain.
#pragma once

#include <memory>

#include "support/ManualClockFixture.h"
#include "views/AnimationEngine.h"
#include "views/Application.h"
#include "views/TestDriver.h"
#include "views/ViewController.h"
#include "views/Window.h"

namespace murvel::test {

class UiTest : public support::ManualClockFixture {
protected:
    std::shared_ptr<views::Window> window;
    std::shared_ptr<views::ViewController> root;
    views::TestDriver driver;

    void SetUp() override {
        resetAll();
        window = std::make_shared<views::Window>(gfx::Rect{0, 0, 390, 844});
        root = std::make_shared<views::ViewController>();
        window->setRootViewController(root);
        window->makeKeyAndVisible();
        driver = views::TestDriver(window);
    }
    void TearDown() override {
        window.reset();
        root.reset();
        resetAll();
    }
    static void stepFrames(int n) { views::TestDriver::stepFrames(n); }

private:
    static void resetAll() {
        views::AnimationEngine::shared().reset();
        views::Application::shared().reset();
    }
};

}  // namespace murvel::test
