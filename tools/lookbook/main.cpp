// murvel-lookbook [--out FOLDER] [--only NAME...] [--list]
// Renders every registered page (see LookBook.h) to FOLDER/<name>.png (default: lookbook/ in the current
// folder). Exits non-zero when a page fails to render.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "ApplicationHooks.h"
#include "Archive.h"
#include "Commands.h"
#include "Filter.h"
#include "LookBook.h"
#include "SampleArchive.h"
#include "ViewControllers/onboarding/OnboardingV3SupervisorViewController.h"
#include "base/AppPaths.h"
#include "base/Clock.h"
#include "base/DispatchQueue.h"
#include "base/Json.h"
#include "base/ManualClock.h"
#include "base/UserDefaults.h"
#include "model/FilterManager.h"
#include "model/ProviderType.h"
#include "shell/ApplicationHints.h"
#include "shell/WheelsMenuViewController.h"
#include "ui/AlertController.h"
#include "views/AnimationEngine.h"
#include "views/Application.h"
#include "views/Renderer.h"
#include "views/Screen.h"

namespace lookbook {

namespace {

std::vector<Entry>& registry() {
    static std::vector<Entry> entries;
    return entries;
}

std::shared_ptr<base::ManualClock>& clock() {
    static std::shared_ptr<base::ManualClock> c;
    return c;
}

// The sample archive of the local backend, made in a temporary folder and read in-process, with the
// provider types the backend lists.
std::vector<murvel::DentPtr> sampleRecords(std::map<std::string, std::string>& contents,
                                           std::vector<murvel::ProviderTypePtr>& types) {
    auto folder = std::filesystem::temp_directory_path() / ("murvel-lookbook-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    std::vector<murvel::DentPtr> records;
    {
        backend::Archive archive(folder.string());
        backend::Commands commands(archive);
        backend::SampleArchive::fill(commands, 1, static_cast<std::int64_t>(lookbook::kPageTime));
        for (const auto& record : archive.select(backend::Filter())) {
            auto value = base::Json::parse(record->json);
            if (value && value->getDictionary())
                records.push_back(std::make_shared<murvel::Dent>(*value->getDictionary()));
            if (!record->digest.empty())
                if (auto plain = archive.plainContent(record->digest)) contents[record->digest] = *plain;
        }
        auto listed = archive.db().prepare("SELECT json FROM provider_types ORDER BY id");
        while (listed.step()) {
            auto value = base::Json::parse(listed.text(0));
            if (value && value->getDictionary())
                types.push_back(murvel::ProviderType::withDictionary(*value->getDictionary()));
        }
    }
    std::filesystem::remove_all(folder);
    return records;
}

// After its picture, a page's screens are left as a person leaves them: what is presented over the window's
// root (or the stage's, when the page put another root in the window) is dismissed. A screen that lets go of
// something as it goes (the location screen, which is its own map's annotation, leaves the map) is not
// dropped with the window still holding it.
void closePresented(const Stage& stage) {
    for (const auto& root : {stage.window->rootViewController(), stage.root})
        if (root && root->presentedViewController()) root->dismiss(false);
    stage.runUntilIdle();
}

int usage() {
    std::fprintf(stderr, "usage: murvel-lookbook [--out FOLDER] [--only NAME...] [--list]\n");
    return 2;
}

}  // namespace

Page::Page(std::string name, std::string description, Build build) {
    registry().push_back({std::move(name), std::move(description), std::move(build)});
}

const std::vector<Entry>& pages() {
    return registry();
}

// Without a folder of its own the look-book would draw on in the person's own folders: the folder's
// constructor throws, and the program ends.
AppFolder::AppFolder(const std::string& purpose)
    : folder_("murvel-lookbook-" + purpose), previous_(base::AppPaths::root()) {
    base::AppPaths::setRoot(folder_.path());
}

AppFolder::~AppFolder() {
    base::AppPaths::setRoot(previous_);
}

void Stage::advance(double seconds) const {
    // In frame-sized steps, so that display links and animation completions run in order.
    for (double left = seconds; left > 1e-9; left -= 1.0 / 60) clock()->advance(std::min(left, 1.0 / 60));
    clock()->runUntilIdle();
}

bool Stage::advanceUntil(const std::function<bool()>& ready, double limit) const {
    for (double waited = 0; !ready(); waited += 0.1) {
        if (waited >= limit) {
            std::fprintf(stderr, "murvel-lookbook: what the page waits for did not come within %.0f s\n",
                         limit);
            return false;
        }
        advance(0.1);
    }
    return true;
}

void Stage::runUntilIdle() const {
    clock()->runUntilIdle();
}

std::vector<murvel::DentPtr> Stage::recordsOf(const std::string& category, size_t limit) const {
    std::vector<murvel::DentPtr> found;
    for (const auto& record : records)
        if (record->category() == category && found.size() < limit) found.push_back(record);
    return found;
}

std::vector<murvel::DentPtr> Stage::variedRecords(size_t limit) const {
    std::map<std::string, std::vector<murvel::DentPtr>> byKind;
    std::vector<std::string> kinds;
    for (const auto& record : records) {
        auto& list = byKind[record->extendedCategory()];
        if (list.empty()) kinds.push_back(record->extendedCategory());
        list.push_back(record);
    }
    std::vector<murvel::DentPtr> found;
    for (size_t round = 0; found.size() < limit && found.size() < records.size(); ++round)
        for (const auto& kind : kinds)
            if (round < byKind[kind].size() && found.size() < limit) found.push_back(byKind[kind][round]);
    return found;
}

std::optional<std::string> Stage::content(const murvel::Dent& record) const {
    auto digest = record.digest();
    if (!digest) return std::nullopt;
    auto found = contents.find(*digest);
    if (found == contents.end()) return std::nullopt;
    return found->second;
}

}  // namespace lookbook

int main(int argc, char** argv) {
    std::filesystem::path out = "lookbook";
    std::set<std::string> only;
    bool list = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--out" && i + 1 < argc)
            out = argv[++i];
        else if (arg == "--only" && i + 1 < argc)
            only.insert(argv[++i]);
        else if (arg == "--list")
            list = true;
        else
            return lookbook::usage();
    }
    auto entries = lookbook::pages();
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    if (list) {
        for (const auto& e : entries) std::printf("%-28s %s\n", e.name.c_str(), e.description.c_str());
        return 0;
    }
    std::error_code ec;
    std::filesystem::create_directories(out, ec);

    // The keychain keeps its items as files in each page's own folder, never in the desktop's keyring.
    ::setenv("MURVEL_KEYCHAIN", "files", 1);
    murvel::startUp({});
    // The pages show the screens as they are once start-up is over; the launch screen has pages of its own.
    murvel::ShellHooks::installed().launchScreenFirstTime = [] { return false; };
    // Time stands still unless a page moves it; queued work runs on this thread.
    lookbook::clock() = std::make_shared<base::ManualClock>(lookbook::kPageTime);
    base::DispatchQueue::setDeterministicForTesting(true);
    base::Clock::install(lookbook::clock());
    views::Screen::main().setScale(3);
    std::map<std::string, std::string> contents;
    std::vector<murvel::ProviderTypePtr> types;
    auto records = lookbook::sampleRecords(contents, types);
    // The pages show the application once its provider types are listed: records show their services' marks.
    murvel::ModelHooks::installed().providerTypeOf = [types](const murvel::DentPtr& dent,
                                                             murvel::Dent::ProviderTypeAnswer answer) {
        answer(murvel::ProviderType::ofDent(types, *dent));
    };

    int failed = 0, written = 0;
    for (const auto& entry : entries) {
        if (!only.empty() && !only.count(entry.name)) continue;
        views::AnimationEngine::shared().reset();
        views::Application::shared().reset();
        // Each page starts from the same state, whatever the pages before it left: settings of its own in
        // memory (nothing reaches the person's own), the application after onboarding, and no current
        // filter (a search or drill-down that an earlier page made does not narrow the next page's views).
        base::UserDefaults::install(base::UserDefaults::inMemory());
        murvel::OnboardingV3SupervisorViewController::setOnboardStage("onboardingDone");
        // The long-press hint of the first entry into the feed has a page of its own; elsewhere it is seen
        // already.
        murvel::ApplicationHints::getSingletonInstance().didLongPressInViewWithName("Feed");
        murvel::FilterManager::manager().setDentFilter(nullptr);
        auto window = std::make_shared<views::Window>(gfx::Rect{0, 0, 390, 844});
        auto root = std::make_shared<views::ViewController>();
        window->setRootViewController(root);
        window->makeKeyAndVisible();
        root->view()->setBackgroundColor(gfx::Color::white());
        {
            lookbook::AppFolder folder("page");
            lookbook::Stage stage{window, root, records, contents};
            entry.build(stage);
            stage.runUntilIdle();
            window->layoutIfNeeded();
            auto file = out / (entry.name + ".png");
            if (views::Renderer::renderToPNG(*window, file, 3)) {
                ++written;
                std::printf("%s\n", file.c_str());
            } else {
                ++failed;
                std::fprintf(stderr, "murvel-lookbook: %s did not render\n", entry.name.c_str());
            }
            lookbook::closePresented(stage);
            window.reset();
            root.reset();
            views::AnimationEngine::shared().reset();
            views::Application::shared().reset();
            base::DispatchQueue::discardPendingForTesting();
        }
        // An alert a page left open would hold back the next page's alerts.
        murvel::AlertController::resetForTesting();
    }
    base::Clock::install(nullptr);
    base::DispatchQueue::setDeterministicForTesting(false);
    std::printf("%d pictures in %s\n", written, out.c_str());
    return failed ? 1 : 0;
}
