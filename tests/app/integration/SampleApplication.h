// The whole application started as the program starts it (its delegate, its storyboards, the hooks of
// start-up), signed in to the sample account with onboarding behind the person, against the stand-in backend
// in this process with a copy of the sample archive, on a manual clock; driven by touches in its window, as a
// person drives it. Navigation tests start here and reach a screen by the application's own controls.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "AppDelegate.h"
#include "InProcessTransport.h"
#include "Vello/BackendURL.h"
#include "base/UserDefaults.h"
#include "model/FilterManager.h"
#include "net/Transport.h"
#include "shell/KpRevealViewController.h"
#include "shell/MurvelRevealViewController.h"
#include "shell/WheelsMenuViewController.h"
#include "shell/WindowController.h"
#include "support/ManualClockFixture.h"
#include "support/SampleArchiveCopy.h"
#include "support/TempAppFolder.h"
#include "ui/HintBoxView.h"
#include "views/AnimationEngine.h"
#include "views/Application.h"
#include "views/ApplicationMain.h"
#include "views/TestDriver.h"
#include "views/Window.h"

namespace murvel::test {

class SampleApplication : public ::testing::Test {
protected:
    void SetUp() override {
        const auto dataDir = folder.root() / "backend";
        support::copySampleArchive(dataDir);
        transport = std::make_shared<backend::InProcessTransport>(dataDir.string());
        transport->commands().setAttachSampleAccount(true);
        net::Transport::setDefault(transport);
        BackendURL::load(std::string(backend::InProcessTransport::Origin) + "/Vello/");
        base::UserDefaults::standard().setString("OnboardStage", "onboardingDone");
        // The filter is the process's: each start begins with none, as the program does.
        FilterManager::manager().setDentFilter(nullptr);
        views::AnimationEngine::shared().reset();
        views::Application::shared().reset();
        delegate = std::make_shared<AppDelegate>();
        views::ApplicationLaunch(delegate, "Main");
        // The launch screen gives way to the start view once its first page has come.
        settle(8);
        closeHint();
    }
    void TearDown() override {
        delegate.reset();
        FilterManager::manager().setDentFilter(nullptr);
        views::Application::shared().reset();
        views::AnimationEngine::shared().reset();
        net::Transport::setDefault(nullptr);
        BackendURL::load("");
        transport.reset();
    }

    std::shared_ptr<views::Window> window() const { return delegate->window(); }
    // The root container of the primary views.
    std::shared_ptr<WheelsMenuViewController> container() const {
        auto outer = std::dynamic_pointer_cast<KpRevealViewController>(window()->rootViewController());
        auto inner =
            outer ? std::dynamic_pointer_cast<KpRevealViewController>(outer->frontViewController()) : nullptr;
        auto front =
            inner ? std::dynamic_pointer_cast<WindowController>(inner->frontViewController()) : nullptr;
        return front ? front->wheelsMenu() : nullptr;
    }
    // The controller presented last over the window's root (the screen in front), or the root itself.
    std::shared_ptr<views::ViewController> front() const {
        auto shown = window()->rootViewController();
        for (std::shared_ptr<views::ViewController> next; shown && (next = shown->presentedViewController());)
            shown = next;
        return shown;
    }
    template <typename Controller>
    std::shared_ptr<Controller> frontAs() const {
        return std::dynamic_pointer_cast<Controller>(front());
    }

    // Time moves on as the window host would see it: a frame at a time, the window laid out before each.
    void settle(double seconds) {
        constexpr double Frame = 1.0 / 30;
        for (double left = seconds; left > 1e-9; left -= Frame) {
            window()->layoutIfNeeded();
            views::TestDriver::advance(std::min(Frame, left));
        }
        window()->layoutIfNeeded();
    }
    // A touch at the middle of `target`, or at `point` of the window. A first-use hint over the screen takes
    // every touch: it is closed first, as a person closes it to go on.
    gfx::Point inWindow(const views::View& target) const {
        return target.convertPointTo(target.bounds().center(), window().get());
    }
    void tap(const views::View& target) { tapAt(inWindow(target)); }
    void tapAt(gfx::Point point) {
        closeHint();
        views::TestDriver(window()).tap(point);
        settle(1);
    }
    void longPressAt(gfx::Point point) {
        closeHint();
        views::TestDriver driver(window());
        auto touch = driver.touchDown(point);
        settle(1);
        driver.touchUp(touch);
        settle(1);
    }
    // The first-use hint over the screen, if one shows, closed by its close button as a person closes it.
    void closeHint() {
        std::function<std::shared_ptr<HintBoxView>(const views::View&)> find = [&](const views::View& root) {
            for (const auto& view : root.subviews()) {
                if (auto hint = std::dynamic_pointer_cast<HintBoxView>(view)) return hint;
                if (auto inside = find(*view)) return inside;
            }
            return std::shared_ptr<HintBoxView>();
        };
        auto hint = find(*window());
        if (!hint) return;
        // Its close button, or a touch anywhere where the box has none.
        auto close = hint->viewWithTag(HintBoxView::CloseButtonTag);
        views::TestDriver(window()).tap(close ? inWindow(*close)
                                              : gfx::Point{4, window()->bounds().height() / 2});
        settle(1);
    }
    // Whether the window's hit test at the middle of `target` lands on it or inside it (once the hint is
    // closed).
    bool reachable(const views::View& target) {
        closeHint();
        for (auto v = window()->hitTest(inWindow(target), nullptr); v; v = v->superview())
            if (v.get() == &target) return true;
        return false;
    }

    support::TempAppFolderScope folder;
    support::ManualClockScope clock;
    std::shared_ptr<backend::InProcessTransport> transport;
    std::shared_ptr<AppDelegate> delegate;
};

}  // namespace murvel::test
