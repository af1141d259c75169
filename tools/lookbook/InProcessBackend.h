// The stand-in backend behind the look-book's HTTP, for pages that show a screen as it loads its data: a
// fresh sample archive in a temporary folder, signed in with the sample account, answering each request on
// the main queue as the network would. `LiveBackend` puts one in place for a page (app folder, transport,
// base URL, session) and takes it away again.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "InProcessTransport.h"
#include "LoginController.h"
#include "LookBook.h"
#include "PrimaryViewStandIns.h"
#include "Providers/ProvidersManager.h"
#include "SampleArchive.h"
#include "Vello/BackendURL.h"
#include "Vello/JSONVelloRetrieverCache.h"
#include "ViewControllers/apps/AppsViewController.h"
#include "ViewControllers/feed/FeedRegularCell.h"
#include "ViewControllers/feed/FeedSetup.h"
#include "ViewControllers/feed/FeedV2ViewController.h"
#include "base/DispatchQueue.h"
#include "base/Json.h"
#include "shell/MainStoryboard.h"
#include "shell/WheelsMenuViewController.h"
#include "views/Storyboard.h"

namespace lookbook {

// The stand-in backend behind the application's HTTP: a fresh sample archive in a temporary folder, signed
// in with the sample account.
class InProcessBackend : public backend::InProcessTransport {
public:
    InProcessBackend() : InProcessBackend(makeFolder()) {}
    ~InProcessBackend() override {
        close();
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    const std::string& session() const { return session_; }

private:
    explicit InProcessBackend(std::filesystem::path folder)
        : backend::InProcessTransport(folder.string()), folder_(std::move(folder)) {
        backend::SampleArchive::fill(commands(), 1, static_cast<std::int64_t>(lookbook::kPageTime));
        commands().setAttachSampleAccount(true);
        const std::string device = "0F8C7A6B-2222-4333-8444-955566667777";
        call({"handshake", "validate", device});
        call({"handshake", "acknowledge", device});
        auto signin = call({"signin", device, "Murvel", "1.0", "1"});
        auto answer = base::Json::parse(signin.answer);
        if (answer && answer->getArray() && answer->array().size() >= 2)
            session_ = answer->array()[1].stringValue();
    }
    static std::filesystem::path makeFolder() {
        auto folder =
            std::filesystem::temp_directory_path() /
            ("murvel-lookbook-timeline-" + std::to_string(::getpid()) + "-" + std::to_string(++instances_));
        std::filesystem::create_directories(folder);
        return folder;
    }
    static inline int instances_ = 0;
    std::filesystem::path folder_;
    std::string session_;
};

struct LiveBackend {
    AppFolder folder{"live"};
    std::shared_ptr<InProcessBackend> backend;

    LiveBackend() {
        backend = std::make_shared<InProcessBackend>();
        net::Transport::setDefault(backend);
        murvel::BackendURL::load(std::string(InProcessBackend::Origin) + "/Vello/");
        murvel::LoginController::controller().setSessionId(backend->session());
        murvel::JSONVelloRetrieverCache::getSingletonInstance().clearCache();
    }
    ~LiveBackend() {
        murvel::JSONVelloRetrieverCache::getSingletonInstance().clearCache();
        net::Transport::setDefault(nullptr);
        murvel::BackendURL::load("");
        murvel::LoginController::controller().reset();
    }
};

// The apps screen on a registry of its own, once its three lists have arrived (a `LiveBackend` in place).
inline std::shared_ptr<murvel::AppsViewController> showAppsScreen(Stage& stage) {
    auto registry = murvel::ProvidersManager::make();
    stage.advance(murvel::ProvidersManager::FirstFetchDelay + 1);
    auto screen = std::make_shared<murvel::AppsViewController>(registry);
    stage.window->setRootViewController(screen);
    stage.runUntilIdle();
    stage.window->layoutIfNeeded();
    stage.advance(1.5);
    return screen;
}

// The application's shell on the stage, signed in to a fresh in-process backend, for the life of the object:
// `install` registers the screens the page needs besides the main storyboard. The first-use hints that
// entering a view or drilling down brings up are off (they have pages of their own). The destructor puts
// everything back.
class BackendShell {
public:
    BackendShell(Stage& stage, const std::function<void()>& install) {
        auto& hooks = murvel::ShellHooks::installed();
        savedHints_ = hooks.hintViewEntered.replace([](const std::string&) {});
        savedDrilldownHint_ = hooks.hintDrilldown.replace([] {});
        views::Storyboard::clearRegistry();
        murvel::MainStoryboard::registerScenes();
        if (install) install();
        murvel::test::registerPrimaryViewStandIns();
        stage.window->setRootViewController(
            views::Storyboard(murvel::MainStoryboard::Name).instantiateInitial());
        stage.runUntilIdle();
        stage.window->layoutIfNeeded();
        stage.advance(2.5);  // the launch screen's time
    }
    ~BackendShell() {
        auto& hooks = murvel::ShellHooks::installed();
        hooks.hintViewEntered = savedHints_;
        hooks.hintDrilldown = savedDrilldownHint_;
        views::Storyboard::clearRegistry();
    }
    BackendShell(const BackendShell&) = delete;
    BackendShell& operator=(const BackendShell&) = delete;

    std::shared_ptr<murvel::WheelsMenuViewController> root() const {
        return murvel::WheelsMenuViewController::getSingletonInstance();
    }
    InProcessBackend& backend() { return *live_.backend; }

private:
    LiveBackend live_;  // in place before the shell is built, taken away after it is gone
    std::function<void(const std::string&)> savedHints_;
    std::function<void()> savedDrilldownHint_;
};

// Moves the clock on until every photo card the shell's feed shows has its picture (each comes from the
// backend's content store after its link), at most `limit` seconds.
inline void waitForFeedPhotos(Stage& stage, murvel::WheelsMenuViewController& shell, double limit = 30) {
    auto feed = std::dynamic_pointer_cast<murvel::FeedV2ViewController>(shell.activeViewController());
    if (!feed) return;
    stage.advanceUntil(
        [&] {
            feed->view()->layoutIfNeeded();
            for (const auto& cell : feed->collectionView()->visibleCells()) {
                auto card = std::dynamic_pointer_cast<murvel::FeedRegularCell>(cell);
                const auto& data = card ? card->dataForCell() : nullptr;
                if (data && data->extendedCategory == "image" && data->images.empty()) return false;
            }
            return true;
        },
        limit);
}

// The shell of the signed-in application on the feed, as a person sees it after the start, for pages that
// show something over it. `container()` is the outer container's view, where banners and hints go.
class FeedShell : public BackendShell {
public:
    explicit FeedShell(Stage& stage) : BackendShell(stage, [] { murvel::installFeed(); }), stage_(stage) {
        if (auto shell = root()) shell->showListView();
        stage.advance(1.5);
    }
    std::shared_ptr<views::View> container() const {
        auto controller = stage_.window->rootViewController();
        return controller ? controller->view() : nullptr;
    }

private:
    Stage& stage_;
};

}  // namespace lookbook
