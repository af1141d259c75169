// session_memory [--times N] [--cards N] [--viewers N] [--passes N] [--budget MB] [--allocator]
//
// The application's resident memory over a long session. A child process serves a sample archive N times the
// usual size (default 10) on loopback; this process signs in as the application does and shows the root
// container in a 390 x 844 window at scale 3, drawing every step as the display would. One pass visits the
// six primary views (each paged ten screens down and back where it scrolls), scrolls the feed down through
// the first 2,000 cards and back to the top, opening and closing 50 viewers (mail, notes, contacts, music,
// the photo pager) from cards along the way, and opens and closes the editors of a record's tags, of a
// selection's tags and of a record's place. Two identical passes run (--passes); the resident size is read
// after every step, and the program prints it at the start, the peak and the end of each pass (and at the end
// once the allocator has returned the memory it holds free), with what the caches held at the peak, and the
// highest in each part with the bitmaps alive then (and, with --allocator, the allocator's own figures). Run
// by hand (it takes minutes), not by ctest.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>

#if MURVEL_USES_MIMALLOC
#include <mimalloc.h>
#endif

#include "ApplicationHooks.h"
#include "LoginController.h"
#include "SampleArchive.h"
#include "Service.h"
#include "Vello/BackendURL.h"
#include "Vello/JSONVelloRetriever.h"
#include "Vello/StringVelloRetriever.h"
#include "ViewControllers/feed/FeedRegularCell.h"
#include "ViewControllers/feed/FeedV2ViewController.h"
#include "ViewControllers/tags/EditMultiTagsViewController.h"
#include "base/AppPaths.h"
#include "base/KeptMemory.h"
#include "base/Log.h"
#include "base/RunLoop.h"
#include "base/TemporaryFolder.h"
#include "base/UserDefaults.h"
#include "gfx/BitmapMemory.h"
#include "gfx/Context.h"
#include "gfx/ImageBudget.h"
#include "net/HttpSession.h"
#include "shell/MainStoryboard.h"
#include "shell/WheelsMenuViewController.h"
#include "shell/WindowController.h"
#include "views/Compositor.h"
#include "views/Screen.h"
#include "views/ScrollView.h"
#include "views/Storyboard.h"
#include "views/Window.h"

namespace {

struct Options {
    int times = 10;
    std::size_t cards = 2000;
    int viewers = 50;
    int passes = 2;
    int budgetMegabytes = 0;  // the shared budget of pictures (0: the application's own)
};

// A figure of /proc/self/status in MB ("VmRSS", "RssAnon", "RssFile"...).
double statusMegabytes(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field + ":", 0) == 0)
            return std::strtod(line.c_str() + field.size() + 1, nullptr) / 1024.0;
    return 0;
}

double residentMegabytes() {
    return statusMegabytes("VmRSS");
}

// What the allocator has taken from the system and not given back (0 where it cannot tell).
double heapMegabytes() {
#if MURVEL_USES_MIMALLOC
    std::size_t elapsed, user, system, rss, peakRss, commit, peakCommit, faults;
    mi_process_info(&elapsed, &user, &system, &rss, &peakRss, &commit, &peakCommit, &faults);
    return double(commit) / (1 << 20);
#else
    return 0;
#endif
}

// The backend in a process of its own, so that only the application's memory is measured: seeds the archive,
// writes "URL CA" to the pipe and serves until the pipe's other end closes.
[[noreturn]] void serveBackend(const std::filesystem::path& folder, int times, int report, int hold) {
    try {
        backend::Service service(folder.string());
        backend::SampleArchive::fill(service.commands(), times);
        service.commands().setAttachSampleAccount(true);
        service.start(0);
        std::string line =
            service.baseUrl() + " " + std::filesystem::absolute(service.caFile()).string() + "\n";
        if (::write(report, line.data(), line.size()) < 0) std::_Exit(1);
        ::close(report);
        char byte;
        while (::read(hold, &byte, 1) > 0) {
        }
        service.stop();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "session_memory: backend: %s\n", e.what());
        std::_Exit(1);
    }
    std::_Exit(0);
}

bool runUntil(const std::function<bool()>& done, double seconds) {
    return base::RunLoop::main().runUntil(done, seconds);
}

// Lets the answers, content and animations that are under way arrive for `seconds` of real time.
void settle(double seconds) {
    base::RunLoop::main().runUntil([] { return false; }, seconds);
}

bool signIn() {
    const std::string device = "0F8C7A6B-3333-4444-8555-966677778888";
    for (const char* step : {"validate", "acknowledge"}) {
        auto handshake = murvel::StringVelloRetriever::withQuery({"handshake", step, device});
        handshake->fetch();
        if (!runUntil([&] { return handshake->response().has_value(); }, 60)) return false;
    }
    auto signin = murvel::JSONVelloRetriever::withQuery({"signin", device, "Murvel", "1.0", "1"});
    signin->fetch();
    if (!runUntil([&] { return signin->response().has_value(); }, 60)) return false;
    auto answer = signin->response();
    if (!answer || !answer->isArray() || answer->array().size() < 2) return false;
    murvel::LoginController::controller().setSessionId(answer->array()[1].stringValue());
    return true;
}

class Session {
public:
    explicit Session(const Options& options) : options_(options) {
        window_ = std::make_shared<views::Window>(gfx::Rect{0, 0, 390, 844});
        root_ = std::make_shared<murvel::WindowController>();
        window_->setRootViewController(root_);
        window_->makeKeyAndVisible();
        root_->wheelsMenu()->showPrimaryViewWithId("feed");
        feed_ = std::dynamic_pointer_cast<murvel::FeedV2ViewController>(
            root_->wheelsMenu()->primaryViewController("feed"));
        // The whole archive, as the application's start asks once signed in.
        if (feed_) feed_->updateWithFilter(nullptr, false);
    }

    bool loaded() {
        return feed_ && runUntil([&] { return feed_->dataSource()->dataItems() != nullptr; }, 120);
    }

    // What the caches hold, in MB.
    struct Caches {
        double shownLayers = 0, unshownLayers = 0, keptBitmaps = 0, keptDocuments = 0;
        // The resident size split: the process's own memory, and pages of mapped files (the program, its
        // libraries, fonts), which other processes mapping the same files share.
        double anonymous = 0, files = 0, bitmaps = 0, heap = 0;
        std::vector<std::pair<std::string, double>> pictures;  // the picture budget's members
    };
    struct Figures {
        double start = 0, peak = 0, end = 0, endCollected = 0;
        Caches atPeak;
        std::string peakAt;  // the step that reached the peak
        // The highest resident size in each phase of the pass, with the pixels of the bitmaps alive and the
        // allocator's committed memory at that moment.
        struct Phase {
            double resident = 0, bitmaps = 0, heap = 0;
        };
        std::map<std::string, Phase> highest;
    };

    Figures pass() {
        Figures figures;
        sample(figures);
        figures.start = figures.peak;
        visitViews(figures);
        feedAndViewers(figures);
        openEditors(figures);
        step(0, figures);
        figures.end = residentMegabytes();
        sample(figures);
        // What of the end is memory let go of that the allocator still holds.
#if MURVEL_USES_MIMALLOC
        mi_collect(true);
#endif
        figures.endCollected = residentMegabytes();
        return figures;
    }

    int viewersOpened() const {
        return viewersOpened_;
    }
    std::size_t cards() const {
        return feed_->dataSource()->dataItems() ? feed_->dataSource()->dataItems()->size() : 0;
    }

private:
    // Each primary view: shown, loaded and drawn, and where it scrolls, paged ten screens down and back.
    void visitViews(Figures& figures) {
        auto& menu = *root_->wheelsMenu();
        for (const char* id : {"timeline", "places", "topics", "people", "tags", "feed"}) {
            where_ = id;
            menu.showPrimaryViewWithId(id);
            settle(2);  // the slide, the first answers and their pictures
            draw();
            sample(figures);
            auto controller = menu.primaryViewController(id);
            auto* scroll = controller ? largestScrollView(*controller->view()) : nullptr;
            if (!scroll || std::string(id) == "feed") continue;
            for (int page = 1; page <= 20; ++page) {
                double limit = std::max(0.0, scroll->contentSize().height - scroll->bounds().height());
                double y = std::min(limit, (page <= 10 ? page : 20 - page) * 700.0);
                scroll->setContentOffset({0, y});
                settle(0.1);
                draw();
                sample(figures);
            }
        }
    }

    static views::ScrollView* largestScrollView(views::View& view) {
        views::ScrollView* best = dynamic_cast<views::ScrollView*>(&view);
        for (const auto& sub : view.subviews()) {
            auto* found = largestScrollView(*sub);
            if (found && (!best || found->bounds().width() * found->bounds().height() >
                                       best->bounds().width() * best->bounds().height()))
                best = found;
        }
        return best;
    }

    std::shared_ptr<views::ViewController> presented() const {
        auto shown = root_->presentedViewController();
        return shown ? shown : feed_->presentedViewController();
    }

    // Shows the screen that `open` presents, lets it slide in, load and draw for `seconds`, and closes it.
    bool showAndClose(Figures& figures, const std::function<void()>& open, double seconds = 1) {
        open();
        if (!runUntil([&] { return presented() != nullptr; }, 5)) return false;
        settle(seconds);
        draw();
        sample(figures);
        presented()->dismiss(true);
        runUntil([&] { return presented() == nullptr; }, 5);
        settle(0.4);
        draw();
        sample(figures);
        return true;
    }

    // The editors of the first cards' records: their tags, their place, and the tags of them all.
    void openEditors(Figures& figures) {
        where_ = "editors";
        std::vector<murvel::DentPtr> dents;
        for (const auto& cell : feed_->collectionView()->visibleCells()) {
            auto regular = std::dynamic_pointer_cast<murvel::FeedRegularCell>(cell);
            auto card = regular ? regular->dataForCell() : nullptr;
            if (!card || !card->dent) continue;
            dents.push_back(card->dent);
            showAndClose(figures, [&] { feed_->tagEditButtonPressed(*regular); });
            showAndClose(figures, [&] { feed_->locationButtonPressed(*regular); });
            if (dents.size() >= 3) break;
        }
        using Editor = murvel::EditMultiTagsViewController;
        showAndClose(figures, [&] {
            auto editor = std::dynamic_pointer_cast<Editor>(
                views::Storyboard(Editor::kStoryboard).instantiate(Editor::kSceneIdentifier));
            if (!editor) return;
            editor->setSelection(dents);
            feed_->present(editor, true);
        });
    }

    void feedAndViewers(Figures& figures) {
        where_ = "feed scrolled, viewers";
        auto& collection = *feed_->collectionView();
        auto source = feed_->dataSource();
        // Down through the cards: on the first pass until the feed holds as many as asked for, on the later
        // ones to the same place.
        double y = 0;
        for (;;) {
            bool far = bottom_ > 0 ? y >= bottom_
                                   : source->dataItems() && source->dataItems()->size() >= options_.cards;
            if (far) break;
            double limit = std::max(0.0, collection.contentSize().height - 844);
            if (y >= limit && !source->prefetchInProgress() && bottom_ == 0 && stalled_++ > 50) break;
            y = std::min(y + 300, limit);
            step(y, figures);
            runUntil([&] { return !source->prefetchInProgress(); }, 60);
        }
        if (bottom_ == 0) bottom_ = y;
        // Back to the top, opening a viewer every so often.
        int opened = 0;
        double every = bottom_ / std::max(1, options_.viewers);
        double nextViewer = bottom_;
        while (y > 0) {
            y = std::max(0.0, y - 300);
            step(y, figures);
            while (opened < options_.viewers && y <= nextViewer) {
                if (openViewer(figures)) ++opened;
                nextViewer -= every;
                if (!opened && y == 0) break;
            }
        }
        for (int spare = 0; opened < options_.viewers && spare < options_.viewers * 4; ++spare) {
            step(std::min(spare * 300.0, bottom_), figures);
            if (openViewer(figures)) ++opened;
        }
        step(0, figures);
        viewersOpened_ = opened;
    }

    // Reads the resident size into `figures`, with what the caches hold when it is a new peak.
    void sample(Figures& figures) {
        double now = residentMegabytes();
        constexpr double mb = 1 << 20;
        auto& highest = figures.highest[where_];
        if (now > highest.resident)
            highest = {now, double(gfx::BitmapMemory::liveBytes()) / mb, heapMegabytes()};
        if (now <= figures.peak) return;
        figures.peak = now;
        figures.peakAt = where_;
        auto kept = compositor_.keptBytes();
        figures.atPeak = {double(kept.shown) / mb,
                          double(kept.unshown) / mb,
                          double(gfx::BitmapMemory::keptBytes()) / mb,
                          double(base::KeptMemory::forDocuments().bytes()) / mb,
                          statusMegabytes("RssAnon"),
                          statusMegabytes("RssFile") + statusMegabytes("RssShmem"),
                          double(gfx::BitmapMemory::liveBytes()) / mb,
                          heapMegabytes(),
                          {}};
        for (const auto& [name, bytes] : gfx::ImageBudget::shared().held())
            figures.atPeak.pictures.emplace_back(name, double(bytes) / mb);
    }

    // A frame as the window shows it: only what changed is drawn again, onto the same frame buffer.
    void draw() {
        window_->layoutIfNeeded();
        compositor_.renderFrame(*window_->layer(), bitmap_, gfx::Color::black());
    }

    void step(double y, Figures& figures) {
        feed_->collectionView()->setContentOffset({0, y});
        feed_->view()->layoutIfNeeded();
        settle(0.02);
        draw();
        sample(figures);
    }

    // Taps the first visible card that opens a viewer, lets the viewer load and draw, and closes it.
    bool openViewer(Figures& figures) {
        using Route = murvel::FeedV2ViewController::Route;
        auto& collection = *feed_->collectionView();
        for (const auto& cell : collection.visibleCells()) {
            auto regular = std::dynamic_pointer_cast<murvel::FeedRegularCell>(cell);
            auto card = regular ? regular->dataForCell() : nullptr;
            if (!card) continue;
            Route route = murvel::FeedV2ViewController::routeForCard(*card);
            if (route != Route::MailViewer && route != Route::NoteViewer && route != Route::ContactViewer &&
                route != Route::MusicViewer && route != Route::PhotoPager)
                continue;
            // A viewer of the same kind just before this one is passed over, so that the kinds take turns.
            if (route == lastRoute_ && ++sameRoute_ < 3) continue;
            sameRoute_ = 0;
            lastRoute_ = route;
            gfx::Rect frame = cell->frame();
            return showAndClose(
                figures,
                [&] {
                    feed_->onShortPress({frame.midX(), frame.midY()});
                },
                0.6);
        }
        return false;
    }

    Options options_;
    std::shared_ptr<views::Window> window_;
    std::shared_ptr<murvel::WindowController> root_;
    std::shared_ptr<murvel::FeedV2ViewController> feed_;
    views::Compositor compositor_;
    gfx::BitmapContext bitmap_{{390, 844}, 3, true};
    double bottom_ = 0;
    int stalled_ = 0;
    std::string where_ = "start";
    int viewersOpened_ = 0;
    murvel::FeedV2ViewController::Route lastRoute_{};
    int sameRoute_ = 0;
};

int usage() {
    std::fprintf(stderr,
                 "usage: session_memory [--times N] [--cards N] [--viewers N] [--passes N] [--budget MB] "
                 "[--allocator]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    bool details = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--allocator") {
            details = true;
            continue;
        }
        if (i + 1 >= argc) return usage();
        long value = std::strtol(argv[++i], nullptr, 10);
        if (value < 1) return usage();
        if (arg == "--times")
            options.times = static_cast<int>(value);
        else if (arg == "--cards")
            options.cards = static_cast<std::size_t>(value);
        else if (arg == "--viewers")
            options.viewers = static_cast<int>(value);
        else if (arg == "--passes")
            options.passes = static_cast<int>(value);
        else if (arg == "--budget")
            options.budgetMegabytes = static_cast<int>(value);
        else
            return usage();
    }

    // Removed before the program's quick exit at the end, which runs no destructors.
    std::optional<base::TemporaryFolder> scratch;
    scratch.emplace("murvel-session-memory");
    const std::filesystem::path folder = scratch->path();
    int report[2], hold[2];
    if (::pipe(report) != 0 || ::pipe(hold) != 0) return 1;
    std::fflush(nullptr);
    pid_t child = ::fork();
    if (child < 0) return 1;
    if (child == 0) {
        ::close(report[0]);
        ::close(hold[1]);
        serveBackend(folder / "backend", options.times, report[1], hold[0]);
    }
    ::close(report[1]);
    ::close(hold[0]);
    std::string line;
    for (char c; ::read(report[0], &c, 1) == 1 && c != '\n';) line += c;
    ::close(report[0]);
    auto space = line.find(' ');
    if (space == std::string::npos) {
        std::fprintf(stderr, "session_memory: the backend did not start\n");
        return 1;
    }

    base::RunLoop::main().attachToCurrentThread();
    base::Log::setMinimumLevel(base::Log::Warning);  // the figures, not the feed's chatter
    base::AppPaths::setRoot(folder / "app");
    ::setenv("MURVEL_KEYCHAIN", "files", 1);
    base::UserDefaults::install(base::UserDefaults::inMemory());
    // A person past the onboarding: the root container keeps the session's credentials.
    base::UserDefaults::standard().setString("OnboardStage", "onboardingDone");
    murvel::startUp({});
    murvel::MainStoryboard::registerScenes();
    views::Screen::main().setScale(3);
    if (options.budgetMegabytes > 0)
        gfx::ImageBudget::shared().setBudget(std::size_t(options.budgetMegabytes) << 20);
    net::HttpSession::setExtraCAFile(line.substr(space + 1));
    murvel::BackendURL::load(line.substr(0, space));

    int status = 0;
    if (!signIn()) {
        std::fprintf(stderr, "session_memory: sign-in failed\n");
        status = 1;
    } else {
        Session session(options);
        if (!session.loaded()) {
            std::fprintf(stderr, "session_memory: the feed did not load\n");
            status = 1;
        } else {
            std::printf("archive x%d; resident memory in MB\n", options.times);
            double firstEnd = 0, firstPeak = 0;
            for (int pass = 1; pass <= options.passes; ++pass) {
                auto figures = session.pass();
                std::printf(
                    "pass %d: start %.1f  peak %.1f  end %.1f, %.1f once the allocator has returned what it "
                    "holds free  (%zu cards in the feed, %d viewers)\n",
                    pass, figures.start, figures.peak, figures.end, figures.endCollected, session.cards(),
                    session.viewersOpened());
                const auto& c = figures.atPeak;
                std::printf(
                    "  at the peak (%s): layer bitmaps %.1f shown + %.1f unshown, kept bitmap memory %.1f, "
                    "kept document memory %.1f; pictures:",
                    figures.peakAt.c_str(), c.shownLayers, c.unshownLayers, c.keptBitmaps, c.keptDocuments);
                for (const auto& [name, mb] : c.pictures) std::printf(" %s %.1f;", name.c_str(), mb);
                std::printf("\n");
                std::printf(
                    "  resident at the peak: %.1f anonymous (bitmaps alive %.1f, allocator's committed "
                    "memory %.1f), %.1f of mapped files\n",
                    c.anonymous, c.bitmaps, c.heap, c.files);
                std::printf("  highest in each part (bitmaps alive, allocator's committed memory):\n");
                for (const auto& [part, at] : figures.highest)
                    std::printf("    %-24s %6.1f  (%.1f, %.1f)\n", part.c_str(), at.resident, at.bitmaps,
                                at.heap);
                if (details) {
#if MURVEL_USES_MIMALLOC
                    mi_stats_print_out(nullptr, nullptr);
#endif
                }
                std::fflush(stdout);
                if (pass == 1) {
                    firstEnd = figures.end;
                    firstPeak = figures.peak;
                } else {
                    std::printf("second pass: end %+.1f%%, peak %+.1f%% of the first\n",
                                100 * (figures.end - firstEnd) / firstEnd,
                                100 * (figures.peak - firstPeak) / firstPeak);
                }
            }
        }
    }
    std::fflush(nullptr);
    ::close(hold[1]);
    int childStatus = 0;
    ::waitpid(child, &childStatus, 0);
    scratch.reset();
    std::_Exit(status);
}
