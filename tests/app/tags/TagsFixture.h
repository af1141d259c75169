// A window with a plain root screen over the scripted transport, for the tag and pinmark screens.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "app/Vello/VelloFixture.h"
#include "base/Json.h"
#include "model/Dent.h"
#include "services/NoticesManager.h"
#include "ui/AlertController.h"
#include "views/AnimationEngine.h"
#include "views/Application.h"
#include "views/TestDriver.h"
#include "views/ViewController.h"
#include "views/Window.h"

namespace murvel {

// Puts a key 390 by 844 window with a bare root controller on top of the base fixture, so a test
// can present a screen, step its frames and read back the request paths and notice texts. The
// animation engine, application and alerts are shared state, so they are reset both before and
// after a test. show() settles by itself; a test calls settle() again after its own actions.
class TagsFixture : public VelloFixture {
protected:
    void SetUp() override {
        VelloFixture::SetUp();
        views::AnimationEngine::shared().reset();
        views::Application::shared().reset();
        AlertController::resetForTesting();
        window = std::make_shared<views::Window>(gfx::Rect{0, 0, 390, 844});
        root = std::make_shared<views::ViewController>();
        window->setRootViewController(root);
        window->makeKeyAndVisible();
    }
    void TearDown() override {
        AlertController::resetForTesting();
        // Notices are cleared only here, so one left standing would turn up in the next test's
        // notices().
        if (auto notices = NoticesManager::manager().notices())
            for (const auto& n : *notices) NoticesManager::manager().suppressNotice(n);
        window.reset();
        root.reset();
        views::AnimationEngine::shared().reset();
        views::Application::shared().reset();
        VelloFixture::TearDown();
    }
    // Steps seconds * 60 frames, cut to a whole number: 60 by default, 15 for 0.25, none for 0.
    // Idle work runs once, after the last frame.
    void settle(double seconds = 1) {
        for (int i = 0; i < static_cast<int>(seconds * 60); ++i) views::TestDriver::stepFrames(1);
        runUntilIdle();
    }
    // Presents the screen from the root, in place of one presented before.
    void show(const std::shared_ptr<views::ViewController>& screen) {
        // The old screen's dismissal is settled before the next is presented, so the two
        // transitions don't overlap.
        if (root->presentedViewController()) {
            root->dismiss(false);
            settle();
        }
        root->present(screen, false);
        settle();
    }
    // The text must parse to a JSON object, because the result is dereferenced unchecked.
    static DentPtr record(const char* json) {
        auto value = base::Json::parse(json);
        return Dent::withDictionary(*value->getDictionary());
    }
    std::vector<std::string> paths() const {
        std::vector<std::string> out;
        for (std::size_t i = 0; i < sent(); ++i) out.push_back(sentPath(i));
        return out;
    }
    // A null list gives an empty vector, the same as no notices.
    std::vector<std::string> notices() const {
        std::vector<std::string> out;
        if (auto list = NoticesManager::manager().notices())
            for (const auto& n : *list) out.push_back(n->message().string());
        return out;
    }

    std::shared_ptr<views::Window> window;
    std::shared_ptr<views::ViewController> root;
};

}  // namespace murvel
