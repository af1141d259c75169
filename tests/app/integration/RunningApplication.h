// The whole application started as the program starts it (its delegate, storyboards and start-up hooks),
// signed in to the sample account whose archive the stand-in backend serves in this process (a copy in
// memory), on a manual clock; driven by touches through its window as a person drives it. Tests reach a
// screen from where a person starts, by the controls a person sees:
//
//   tap(*find<views::Button>(titled("Select")));
//   EXPECT_TRUE(sceneShown("PeopleView/MergeContactViewController"));
//
// A touch goes to the middle of the control, and only when the window's hit test lands on it there: a control
// covered by another view, or whose touches another view takes, is not reached (the test fails there).
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "AppDelegate.h"
#include "InProcessTransport.h"
#include "Vello/BackendURL.h"
#include "base/ManualClock.h"
#include "base/UserDefaults.h"
#include "device/AlertPresenter.h"
#include "support/ManualClockFixture.h"
#include "support/SampleArchiveCopy.h"
#include "support/TempAppFolder.h"
#include "ui/HintBoxView.h"
#include "views/AnimationEngine.h"
#include "views/Application.h"
#include "views/ApplicationMain.h"
#include "views/Button.h"
#include "views/Label.h"
#include "views/LayoutRequests.h"
#include "views/Renderer.h"
#include "views/Storyboard.h"
#include "views/TestDriver.h"
#include "views/ViewController.h"
#include "views/Window.h"

namespace murvel::test {

class RunningApplication : public ::testing::Test {
public:
    void SetUp() override {
        const auto dataDir = folder_.root() / "backend";
        support::copySampleArchive(dataDir);
        transport_ = std::make_shared<backend::InProcessTransport>(dataDir.string(),
                                                                   backend::Sqlite::Storage::MemoryCopy);
        transport_->commands().setAttachSampleAccount(true);
        net::Transport::setDefault(transport_);
        BackendURL::load(std::string(backend::InProcessTransport::Origin) + "/Vello/");
        views::Storyboard::setInstantiationObserver([this](const std::string& storyboard,
                                                           const std::string& identifier,
                                                           views::ViewController& made) {
            made_[&made].push_back({made.weak_from_this(), storyboard + "/" + identifier});
        });
        base::UserDefaults::standard().setString("OnboardStage", "onboardingDone");
        device::AlertPresenter::shared().reset();
        views::AnimationEngine::shared().reset();
        views::Application::shared().reset();
        delegate_ = std::make_shared<AppDelegate>();
        views::ApplicationLaunch(delegate_, "Main");
        // The launch screen, the first primary view with its data, the first look for new topics.
        settle(8);
        putHintsAway();
    }

    void TearDown() override {
        views::Storyboard::setInstantiationObserver(nullptr);
        device::AlertPresenter::shared().reset();
        views::Application::shared().reset();
        views::AnimationEngine::shared().reset();
        delegate_.reset();
        net::Transport::setDefault(nullptr);
        BackendURL::load("");
    }

    // Time passes as the window host lets it pass: a frame at a time while something moves or asks for
    // layout, straight on to what is due next while the screen is at rest.
    void settle(double seconds = 2) {
        constexpr double Frame = 1.0 / 30;
        uint64_t layouts = views::layoutRequestCounter() - 1;
        for (double left = seconds; left > 1e-9;) {
            layoutAll();
            double step = Frame;
            const uint64_t now = views::layoutRequestCounter();
            if (now == layouts) {
                auto due = clock_.clock().nextDueIn();
                step = due ? std::max(step, *due) : left;
            }
            layouts = now;
            step = std::min(step, left);
            views::TestDriver::advance(step);
            left -= step;
        }
        layoutAll();
    }

    // The window touches go to: the last one shown that has a root.
    static std::shared_ptr<views::Window> frontWindow() {
        std::shared_ptr<views::Window> front;
        for (const auto& window : views::Application::shared().windows())
            if (window->rootViewController() && !window->isHidden()) front = window;
        return front;
    }

    // Whether `view` shows in its window: there, not hidden, not see-through, and not outside the window.
    static bool onScreen(const views::View& view) {
        auto* window = view.window();
        if (!window) return false;
        for (const views::View* v = &view; v; v = v->superview().get())
            if (v->isHidden() || v->alpha() < 0.05) return false;
        auto frame = view.convertRectTo(view.bounds(), window);
        return frame.intersects(window->bounds());
    }

    // The first view of class V in the front window, in drawing order, that shows and that a touch in its
    // middle reaches, and that `accepts`.
    template <class V>
    std::shared_ptr<V> find(const std::function<bool(const V&)>& accepts = nullptr) {
        auto window = frontWindow();
        if (!window) return nullptr;
        layoutAll();
        std::shared_ptr<V> found;
        std::function<void(const std::shared_ptr<views::View>&)> look = [&](const auto& view) {
            if (found || view->isHidden() || view->alpha() < 0.05) return;
            if (auto candidate = std::dynamic_pointer_cast<V>(view);
                candidate && (!accepts || accepts(*candidate)) && reachable(*view, *window))
                found = candidate;
            for (const auto& child : view->subviews()) look(child);
        };
        look(window);
        return found;
    }

    // The same, waiting for it as a person waits for what a screen is still loading (up to `seconds`).
    template <class V>
    std::shared_ptr<V> findSoon(const std::function<bool(const V&)>& accepts = nullptr, double seconds = 15) {
        for (double waited = 0;; waited += 0.5) {
            if (auto found = find<V>(accepts)) return found;
            if (waited >= seconds) return nullptr;
            settle(0.5);
        }
    }

    // The same, after reading on down the list under the middle of the window as far as it takes to show.
    template <class V>
    std::shared_ptr<V> findFurtherDown(const std::function<bool(const V&)>& accepts) {
        for (int drags = 0; drags < 8; ++drags) {
            if (auto found = drags ? find<V>(accepts) : findSoon<V>(accepts)) return found;
            auto window = frontWindow();
            if (!window) return nullptr;
            const auto middle = window->bounds().center();
            views::TestDriver(window).drag({middle.x, middle.y + 150}, {middle.x, middle.y - 150}, 0.5);
            settle(1.5);
        }
        return find<V>(accepts);
    }

    // A view that shows `title`: a button's title, or a label inside it.
    static auto titled(std::string title) {
        return [title](const views::View& view) { return shows(view, title); };
    }
    static bool shows(const views::View& view, const std::string& text) {
        if (auto button = dynamic_cast<const views::Button*>(&view))
            if (auto title = button->currentTitle(); title && *title == text) return true;
        if (auto label = dynamic_cast<const views::Label*>(&view); label && label->text() == text)
            return true;
        for (const auto& child : view.subviews())
            if (!child->isHidden() && shows(*child, text)) return true;
        return false;
    }

    // A touch in the middle of `target`, then time for what it starts.
    void tap(const views::View& target, double settleSeconds = 2) {
        auto window = frontWindow();
        ASSERT_TRUE(window);
        ASSERT_TRUE(reachable(target, *window)) << "a touch in the middle of the control does not reach it";
        views::TestDriver(window).tap(middleOf(target, *window));
        settle(settleSeconds);
    }
    void longPress(const views::View& target, double settleSeconds = 2) {
        auto window = frontWindow();
        ASSERT_TRUE(window);
        ASSERT_TRUE(reachable(target, *window)) << "a touch in the middle of the view does not reach it";
        views::TestDriver driver(window);
        auto touch = driver.touchDown(middleOf(target, *window));
        settle(1);
        driver.touchUp(touch, 1.0 / 30);
        settle(settleSeconds);
    }

    // Whether a controller made from `scene` ("storyboard/identifier") shows on the screen now.
    bool sceneShown(const std::string& scene) {
        layoutAll();
        for (const auto& [address, made] : made_)
            for (const auto& [controller, name] : made) {
                auto shown = controller.lock();
                if (name == scene && shown && shown.get() == address && shown->isViewLoaded() &&
                    shown->isVisible() && onScreen(*shown->view()))
                    return true;
            }
        return false;
    }

    // A picture of the window as it is now, into the folder MURVEL_TEST_PICTURES names (when it is set).
    void picture(const std::string& name) {
        const char* folder = std::getenv("MURVEL_TEST_PICTURES");
        auto window = frontWindow();
        if (!folder || !window) return;
        std::filesystem::create_directories(folder);
        views::Renderer::renderToPNG(*window, std::filesystem::path(folder) / (name + ".png"), 1);
    }

    // The first-use hints that the primary views show over themselves, each put away by its close button
    // (or its first button).
    void putHintsAway() {
        for (int i = 0; i < 4; ++i) {
            auto hint = find<HintBoxView>();
            if (!hint) return;
            auto button = hint->viewWithTag(HintBoxView::CloseButtonTag);
            if (!button) button = hint->viewWithTag(HintBoxView::FirstButtonTag);
            if (!button) return;
            tap(*button);
        }
    }

private:
    static gfx::Point middleOf(const views::View& view, views::Window& window) {
        return view.convertPointTo(view.bounds().center(), &window);
    }
    static bool reachable(const views::View& target, views::Window& window) {
        if (!onScreen(target)) return false;
        for (auto hit = window.hitTest(middleOf(target, window), nullptr); hit; hit = hit->superview())
            if (hit.get() == &target) return true;
        return false;
    }
    static void layoutAll() {
        for (const auto& window : views::Application::shared().windows()) window->layoutIfNeeded();
    }

    support::TempAppFolderScope folder_;
    support::ManualClockScope clock_;
    std::shared_ptr<backend::InProcessTransport> transport_;
    std::shared_ptr<AppDelegate> delegate_;
    struct Made {
        std::weak_ptr<views::ViewController> controller;
        std::string scene;
    };
    std::map<const views::ViewController*, std::vector<Made>> made_;
};

}  // namespace murvel::test
