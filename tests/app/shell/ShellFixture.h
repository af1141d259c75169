// Shell tests: the manual clock, a fresh animation engine and application, and controllers that record their
// appearance calls.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "services/DeepLinkManager.h"
#include "shell/KpRevealView.h"
#include "shell/KpRevealViewController.h"
#include "support/ManualClockFixture.h"
#include "ui/AlertController.h"
#include "views/AnimationEngine.h"
#include "views/Application.h"
#include "views/TestDriver.h"
#include "views/ViewController.h"
#include "views/Window.h"

namespace murvel::test {

// A child that writes "will+", "did+", "will-", "did-" into a shared journal, prefixed with its name.
class RecordingController : public views::ViewController {
public:
    RecordingController(std::string name, std::shared_ptr<std::vector<std::string>> journal)
        : name_(std::move(name)), journal_(std::move(journal)) {}
    void viewWillAppear(bool) override { journal_->push_back(name_ + " will+"); }
    void viewDidAppear(bool) override { journal_->push_back(name_ + " did+"); }
    void viewWillDisappear(bool) override { journal_->push_back(name_ + " will-"); }
    void viewDidDisappear(bool) override { journal_->push_back(name_ + " did-"); }

private:
    std::string name_;
    std::shared_ptr<std::vector<std::string>> journal_;
};

// A delegate that writes the position callbacks and child replacements into the same journal.
class RecordingRevealDelegate : public KpRevealViewControllerDelegate {
public:
    explicit RecordingRevealDelegate(std::shared_ptr<std::vector<std::string>> journal)
        : journal_(std::move(journal)) {}
    void revealControllerWillMoveToPosition(KpRevealViewController&, int p) override {
        add("willMove " + std::to_string(p));
    }
    void revealControllerDidMoveToPosition(KpRevealViewController&, int p) override {
        add("didMove " + std::to_string(p));
    }
    void revealControllerWillAddViewController(KpRevealViewController&, views::ViewController*, int op,
                                               bool) override {
        add("willAdd " + std::to_string(op));
    }
    void revealControllerDidAddViewController(KpRevealViewController&, views::ViewController*, int op,
                                              bool) override {
        add("didAdd " + std::to_string(op));
    }
    bool allowPan = true;
    bool revealControllerPanGestureShouldBegin(KpRevealViewController&) override { return allowPan; }

private:
    void add(std::string line) { journal_->push_back(std::move(line)); }
    std::shared_ptr<std::vector<std::string>> journal_;
};

class ShellTest : public support::ManualClockFixture {
protected:
    void SetUp() override { resetAll(); }
    void TearDown() override {
        window.reset();
        resetAll();
        KpRevealViewController::ignoreSwipeToOpenGesture(false);
        KpRevealViewController::allowDeviceRotation(false);
    }

    // Shows `root` in a phone-sized window.
    void show(const std::shared_ptr<views::ViewController>& root) {
        window = std::make_shared<views::Window>(gfx::Rect{0, 0, 390, 844});
        window->setRootViewController(root);
        window->makeKeyAndVisible();
        driver = views::TestDriver(window);
    }
    std::vector<std::string> take() { return std::exchange(*journal, {}); }
    static void advance(double seconds) { views::TestDriver::advance(seconds); }

    std::shared_ptr<std::vector<std::string>> journal = std::make_shared<std::vector<std::string>>();
    std::shared_ptr<views::Window> window;
    views::TestDriver driver;

private:
    static void resetAll() {
        views::AnimationEngine::shared().reset();
        views::Application::shared().reset();
        // An alert left up by one test would stand over the next one's screens and take its own alert's
        // place.
        AlertController::resetForTesting();
        // A URL opened in one test must not choose the start view of the next one's launch.
        DeepLinkManager::getSingletonInstance().resetDeepLink();
    }
};

}  // namespace murvel::test
