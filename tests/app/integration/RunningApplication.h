// The whole application started as the program starts it (its delegate, storyboards and start-up hooks),
// signed in to the sample account whose archive the stand-in backend serves in this process (a copy in
// memory), on a manual clock; driven by touches through its window as a person drives it. Tests reach a
// screen from where a person starts, by the controls a person sees:
//
//   tap(*find<views::Button>(titled("Select")));
//   expectScene("PeopleView/MergeContactViewController");
//
// A touch goes to the middle of the control, and only when the window's hit test lands on it there: a control
// covered by another view, or whose touches another view takes, is not reached (the test fails there). A
// first-use hint over the screen takes every touch: it is closed first, as a person closes it to go on.
// A test class whose constructor sets `firstStart_` starts the application on a device where nothing is
// stored yet, with no account (the onboarding's first page).
// MURVEL_TEST_PICTURES=DIR keeps the pictures a test takes (picture()) under DIR/navigation.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "AppDelegate.h"
#include "InProcessTransport.h"
#include "LoginController.h"
#include "Vello/BackendURL.h"
#include "app/DeepScenes.h"
#include "app/FrontScreen.h"
#include "base/ManualClock.h"
#include "base/UserDefaults.h"
#include "device/AlertPresenter.h"
#include "device/DesktopFolders.h"
#include "model/FilterManager.h"
#include "net/Transport.h"
#include "services/PinCodeInformationManager.h"
#include "shell/KpRevealViewController.h"
#include "shell/WheelsMenuViewController.h"
#include "shell/WindowController.h"
#include "support/ManualClockFixture.h"
#include "support/SampleArchiveCopy.h"
#include "support/SourceTree.h"
#include "support/TempAppFolder.h"
#include "support/TestPictures.h"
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
#include "views/TextField.h"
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
        transport_->commands().setAttachSampleAccount(!firstStart_);
        net::Transport::setDefault(transport_);
        BackendURL::load(std::string(backend::InProcessTransport::Origin) + "/Vello/");
        views::Storyboard::setInstantiationObserver([this](const std::string& storyboard,
                                                           const std::string& identifier,
                                                           views::ViewController& made) {
            made_[&made].push_back({made.weak_from_this(), storyboard + "/" + identifier});
        });
        if (firstStart_) {
            // A device where nothing is stored yet, with no account, whose desktop has a pictures folder
            // with six photos (the onboarding's last page waits for five records).
            const auto home = folder_.root() / "home";
            std::filesystem::create_directories(home / "Pictures");
            const auto photos = support::sourceTree() / "resources" / "samples" / "photos";
            for (const char* name : {"IMG_0102.jpg", "IMG_0103.jpg", "IMG_0106.jpg", "IMG_0107.jpg",
                                     "IMG_0108.jpg", "IMG_0111.jpg"})
                std::filesystem::copy_file(photos / name, home / "Pictures" / name);
            device::DesktopFolders::setHomeForTesting(home);
        } else {
            base::UserDefaults::standard().setString("OnboardStage", "onboardingDone");
        }
        // The filter is the process's: each start begins with none, as the program does.
        FilterManager::manager().setDentFilter(nullptr);
        device::AlertPresenter::shared().reset();
        views::AnimationEngine::shared().reset();
        views::Application::shared().reset();
        // Each start as in a process of its own: the sign-in and the PIN lock's record of the process's
        // activations begin afresh (a sign-in still waiting for the backend of the start before would
        // hold back every sign-in of this one).
        LoginController::controller().reset();
        PinCodeInformationManager::resetProcessState();
        delegate_ = std::make_shared<AppDelegate>();
        views::ApplicationLaunch(delegate_, "Main");
        // The launch screen, the first primary view with its data, the first look for new topics.
        settle(8);
        putHintsAway();
    }

    void TearDown() override {
        checkDeepScenesShown();
        views::Storyboard::setInstantiationObserver(nullptr);
        FilterManager::manager().setDentFilter(nullptr);
        device::AlertPresenter::shared().reset();
        views::Application::shared().reset();
        views::AnimationEngine::shared().reset();
        delegate_.reset();
        if (firstStart_) device::DesktopFolders::setHomeForTesting(std::nullopt);
        net::Transport::setDefault(nullptr);
        BackendURL::load("");
        // What this start's requests still ask, it asks a backend that is gone (as it would be with the
        // process), not the next start's backend under a session that backend never gave.
        transport_->stop();
        transport_.reset();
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
                candidate && (!accepts || accepts(*candidate)) && reachedAt(*view, *window))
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

    // A touch in the middle of `target`, or at `point` of the window, then time for what it starts.
    void tap(const views::View& target, double settleSeconds = 2) {
        putHintsAway();
        press(target, settleSeconds);
    }
    void tapAt(gfx::Point point, double settleSeconds = 2) {
        putHintsAway();
        auto window = frontWindow();
        ASSERT_TRUE(window);
        views::TestDriver(window).tap(point);
        settle(settleSeconds);
    }
    void longPress(const views::View& target, double settleSeconds = 2) {
        putHintsAway();
        auto window = frontWindow();
        ASSERT_TRUE(window);
        ASSERT_TRUE(reachedAt(target, *window)) << "a touch in the middle of the view does not reach it";
        longPressAt(middleOf(target, *window), settleSeconds);
    }
    void longPressAt(gfx::Point point, double settleSeconds = 2) {
        putHintsAway();
        auto window = frontWindow();
        ASSERT_TRUE(window);
        views::TestDriver driver(window);
        auto touch = driver.touchDown(point);
        settle(1);
        driver.touchUp(touch, 1.0 / 30);
        settle(settleSeconds);
    }
    // Words written into the field that shows `placeholder`: a touch on it, then the keys.
    void write(const std::string& placeholder, const std::string& text) {
        auto field = findSoon<views::TextField>(
            [&](const views::TextField& f) { return f.placeholder() == placeholder; });
        ASSERT_TRUE(field) << "a field \"" << placeholder << "\"";
        tap(*field, 0.5);
        ASSERT_TRUE(views::TestDriver::typeText(text));
    }
    // Whether a touch in the middle of `target` reaches it (once a first-use hint is closed).
    bool reachable(const views::View& target) {
        putHintsAway();
        auto window = frontWindow();
        return window && reachedAt(target, *window);
    }
    // The middle of `target` in its window.
    static gfx::Point inWindow(const views::View& target) {
        return target.convertPointTo(target.bounds().center(), target.window());
    }

    // The application's window, and the screen in front of it: the controller presented last over its root,
    // or the root itself.
    std::shared_ptr<views::Window> window() const { return delegate_->window(); }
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
    // The root container of the primary views, inside the side menu's two reveal controllers.
    std::shared_ptr<WheelsMenuViewController> container() const {
        auto outer = std::dynamic_pointer_cast<KpRevealViewController>(window()->rootViewController());
        auto inner =
            outer ? std::dynamic_pointer_cast<KpRevealViewController>(outer->frontViewController()) : nullptr;
        auto shown =
            inner ? std::dynamic_pointer_cast<WindowController>(inner->frontViewController()) : nullptr;
        return shown ? shown->wheelsMenu() : nullptr;
    }

    // Whether a controller made from `scene` ("storyboard/identifier") shows on the screen now.
    bool sceneShown(const std::string& scene) {
        layoutAll();
        for (const auto& [address, made] : made_)
            for (const auto& [controller, name] : made) {
                auto shown = controller.lock();
                if (name == scene && shown && shown.get() == address && shown->isViewLoaded() &&
                    shown->isVisible() && onScreen(*shown->view()) && !hiddenByPresented(*shown))
                    return true;
            }
        return false;
    }
    // The test's check that `scene` shows now. A scene of the table of deep scenes is checked by the test the
    // table names for it, and that test must check it.
    void expectScene(const std::string& scene) {
        EXPECT_TRUE(sceneShown(scene)) << scene << " is not on the screen";
        if (auto entry = deepScene(scene)) {
            EXPECT_EQ(entry->test, currentTest())
                << "the table of deep scenes names another test for " << scene;
        }
        expected_.insert(scene);
    }

    // The sample account's password, kept beside its archive.
    std::string sampleAccountPassword() const {
        std::ifstream account(folder_.root() / "backend" / "sample-account.txt");
        for (std::string line; std::getline(account, line);)
            if (line.rfind("password=", 0) == 0) return line.substr(9);
        return {};
    }

    // A picture of the window as it is now, kept when MURVEL_TEST_PICTURES names a folder.
    void picture(const std::string& name) {
        auto window = frontWindow();
        if (!window) return;
        if (auto path = support::keptPicture("navigation", name + ".png"))
            views::Renderer::renderToPNG(*window, *path, 1);
    }

    // The first-use hints that the primary views show over themselves, each put away by its close button
    // (or its first button, or a touch beside it where it has neither).
    void putHintsAway() {
        for (int i = 0; i < 4; ++i) {
            auto hint = find<HintBoxView>();
            if (!hint) return;
            auto button = hint->viewWithTag(HintBoxView::CloseButtonTag);
            if (!button) button = hint->viewWithTag(HintBoxView::FirstButtonTag);
            if (button) {
                press(*button, 1);
            } else {
                views::TestDriver(frontWindow()).tap({4, frontWindow()->bounds().height() / 2});
                settle(1);
            }
        }
    }

protected:
    // Set by a test class's constructor: the application starts for the first time on the device.
    bool firstStart_ = false;
    // The backend the application asks (its archive, to look at what the application did).
    backend::Commands& backendCommands() { return transport_->commands(); }

private:
    void press(const views::View& target, double settleSeconds) {
        auto window = frontWindow();
        ASSERT_TRUE(window);
        ASSERT_TRUE(reachedAt(target, *window)) << "a touch in the middle of the control does not reach it";
        views::TestDriver(window).tap(middleOf(target, *window));
        settle(settleSeconds);
    }
    static std::string currentTest() {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        return info ? std::string(info->test_suite_name()) + "." + info->name() : std::string();
    }
    // A test the table names for a scene checks that scene (unless it failed before it got there).
    // The scenes of the table of deep scenes that this test showed go to the run's record of navigation,
    // once the test has passed.
    void checkDeepScenesShown() {
        if (HasFailure()) return;
        const auto test = currentTest();
        for (const auto& entry : DeepScenes)
            if (entry.test == test) {
                EXPECT_TRUE(expected_.count(std::string(entry.scene)))
                    << "the table of deep scenes names this test for " << entry.scene
                    << ", which it never checks";
            }
        if (HasFailure()) return;
        for (const auto& scene : expected_)
            if (auto entry = deepScene(scene); entry && entry->test == test) recordShown(scene, test);
    }
    static gfx::Point middleOf(const views::View& view, views::Window& window) {
        return view.convertPointTo(view.bounds().center(), &window);
    }
    static bool reachedAt(const views::View& target, views::Window& window) {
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
    std::set<std::string> expected_;
};

}  // namespace murvel::test
