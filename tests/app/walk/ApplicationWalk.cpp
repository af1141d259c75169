#include "ApplicationWalk.h"

#include <cxxabi.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>
#include <sstream>
#include <typeinfo>

#include "AppDelegate.h"
#include "InProcessTransport.h"
#include "base/Log.h"
#include "base/ManualClock.h"
#include "gfx/BitmapMemory.h"
#include "base/UserDefaults.h"
#include "services/PinCodeInformationManager.h"
#include "support/ManualClockFixture.h"
#include "support/SampleArchiveCopy.h"
#include "support/TempAppFolder.h"
#include "Vello/BackendURL.h"
#include "views/AnimationEngine.h"
#include "views/Application.h"
#include "views/ApplicationMain.h"
#include "views/Button.h"
#include "views/CollectionView.h"
#include "views/CollectionViewCell.h"
#include "views/Control.h"
#include "views/Label.h"
#include "views/LayoutRequests.h"
#include "views/LongPressGestureRecognizer.h"
#include "views/Renderer.h"
#include "views/Storyboard.h"
#include "views/TableView.h"
#include "views/TableViewCell.h"
#include "views/TapGestureRecognizer.h"
#include "views/TestDriver.h"
#include "views/TextField.h"
#include "views/ViewController.h"
#include "views/Window.h"

namespace walk {

namespace {

constexpr double Frame = 1.0 / 60;
// A long press holds the finger this long; "away" keeps the application in the background past the PIN
// lock's due time.
constexpr double LongPressSeconds = 0.8;
constexpr int WalkPin = 135790;
// More views of one class than this under one parent are taken as a list: only the first few are tried.
constexpr size_t ManyOfAKind = 6;

// The class of an object without the project's namespaces.
template <class T>
std::string className(const T& object) {
    int status = 0;
    const char* mangled = typeid(object).name();
    char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    std::string name = status == 0 && demangled ? demangled : mangled;
    std::free(demangled);
    for (const char* prefix : {"murvel::", "views::"}) {
        for (auto at = name.find(prefix); at != std::string::npos; at = name.find(prefix))
            name.erase(at, std::string(prefix).size());
    }
    return name;
}

// Text that fits on one line of the walk's messages.
std::string oneLine(std::string text, size_t limit = 40) {
    for (char& c : text)
        if (c == '\t' || c == '\n' || c == '\r') c = ' ';
    if (text.size() > limit) {
        size_t cut = limit;
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;  // whole characters
        text = text.substr(0, cut) + "...";
    }
    return text;
}

std::vector<std::string> split(const std::string& line, char separator) {
    std::vector<std::string> fields;
    std::string field;
    std::istringstream in(line);
    while (std::getline(in, field, separator)) fields.push_back(field);
    if (!line.empty() && line.back() == separator) fields.emplace_back();
    return fields;
}

bool shown(const views::View& view) { return !view.isHidden() && view.alpha() > 0.01; }

// Shown itself and through every ancestor.
bool shownInWindow(const views::View& view) {
    for (auto v = view.shared_from_this(); v; v = v->superview())
        if (!shown(*v)) return false;
    return view.window() != nullptr;
}

// The first text a person reads on a view: a button's title, a label's or a field's text, depth first.
std::string textOf(const views::View& view, int depth = 0) {
    if (!shown(view) || depth > 6) return {};
    if (auto button = dynamic_cast<const views::Button*>(&view))
        if (auto title = button->currentTitle(); title && !title->empty()) return *title;
    if (auto label = dynamic_cast<const views::Label*>(&view)) {
        if (!label->text().empty()) return label->text();
        if (label->attributedText() && !label->attributedText()->string().empty()) return label->attributedText()->string();
    }
    if (auto field = dynamic_cast<const views::TextField*>(&view))
        if (!field->text().empty()) return field->text();
    for (const auto& child : view.subviews())
        if (auto text = textOf(*child, depth + 1); !text.empty()) return text;
    return {};
}

template <class Recognizer>
bool hasRecognizer(const views::View& view) {
    for (const auto& recognizer : view.gestureRecognizers())
        if (recognizer->isEnabled() && dynamic_cast<const Recognizer*>(recognizer.get())) return true;
    return false;
}

bool isCell(const views::View& view) {
    return dynamic_cast<const views::TableViewCell*>(&view) || dynamic_cast<const views::CollectionViewCell*>(&view);
}

// A view a person can act on by itself.
bool actsOnTouch(const views::View& view) {
    return dynamic_cast<const views::Control*>(&view) || isCell(view) || hasRecognizer<views::TapGestureRecognizer>(view) ||
           hasRecognizer<views::LongPressGestureRecognizer>(view);
}

// The window touches go to: the last one shown that has a root.
std::shared_ptr<views::Window> frontWindow() {
    std::shared_ptr<views::Window> front;
    for (const auto& window : views::Application::shared().windows())
        if (window->rootViewController() && shown(*window)) front = window;
    return front;
}

void layoutAll() {
    for (const auto& window : views::Application::shared().windows()) window->layoutIfNeeded();
}

// The walk's clock (set while it runs).
base::ManualClock* walkClock = nullptr;

// Moves the clock on by `seconds` as the window host would see it: a frame at a time, the windows laid out
// before each (at half the display's rate: animations end at their time all the same), while something moves
// or asks for layout; straight on to the next thing due when the screen is at rest.
void settle(double seconds) {
    uint64_t layouts = views::layoutRequestCounter() - 1;
    for (double left = seconds; left > 1e-9;) {
        layoutAll();
        double step = 2 * Frame;
        const uint64_t now = views::layoutRequestCounter();
        if (now == layouts && walkClock) {
            if (auto due = walkClock->nextDueIn()) step = std::max(step, *due);
            else step = left;
        }
        layouts = now;
        step = std::min(step, left);
        views::TestDriver::advance(step);
        left -= step;
    }
    layoutAll();
}

uint64_t mix(uint64_t hash, uint64_t value) { return (hash ^ value) * 1099511628211ULL; }
uint64_t mix(uint64_t hash, const std::string& text) {
    for (unsigned char c : text) hash = mix(hash, c);
    return mix(hash, 0xFF);
}

// What the screen shows, as far as a person could tell: the views shown, where they are, their texts and
// states.
uint64_t signatureOf(const views::View& view, const views::View& window, uint64_t hash) {
    if (!shown(view)) return hash;
    hash = mix(hash, className(view));
    auto frame = view.convertRectTo(view.bounds(), &window);
    for (double v : {frame.x(), frame.y(), frame.width(), frame.height()}) hash = mix(hash, static_cast<uint64_t>(std::lround(v) + 100000));
    if (auto control = dynamic_cast<const views::Control*>(&view)) hash = mix(hash, control->state());
    if (auto label = dynamic_cast<const views::Label*>(&view)) {
        hash = mix(hash, label->text());
        if (label->attributedText()) hash = mix(hash, label->attributedText()->string());
    }
    if (auto field = dynamic_cast<const views::TextField*>(&view)) hash = mix(hash, field->text());
    if (auto button = dynamic_cast<const views::Button*>(&view)) hash = mix(hash, button->currentTitle().value_or(""));
    if (auto colour = view.backgroundColor()) hash = mix(hash, colour->toPremultipliedARGB32());
    uint64_t index = 0;
    for (const auto& child : view.subviews()) hash = signatureOf(*child, window, mix(hash, ++index));
    return hash;
}

}  // namespace

std::string describe(const Path& path) {
    if (path.empty()) return "start";
    std::string text;
    for (const auto& step : path) text += (text.empty() ? "" : " > ") + step.label;
    return text;
}

struct ApplicationWalk::Context {
    support::TempAppFolderScope folder;
    support::ManualClockScope clock;
    base::Log::Capture log;
    std::shared_ptr<backend::InProcessTransport> transport;
    std::shared_ptr<murvel::AppDelegate> delegate;
    // The scenes each controller was made from.
    struct Made {
        std::weak_ptr<views::ViewController> controller;
        std::vector<std::string> scenes;
    };
    std::map<const views::ViewController*, Made> made;

    // The controllers shown now, the scenes they were made from, and the screen they make.
    struct Look {
        std::string screen;
        std::set<std::string> scenes;
        uint64_t signature = 0;
    };

    void visit(const std::shared_ptr<views::ViewController>& controller, std::set<std::string>& classes,
               std::set<std::string>& scenes) {
        if (!controller || !controller->isViewLoaded()) return;
        auto view = controller->view();
        if (controller->isVisible() && shownInWindow(*view)) {
            classes.insert(className(*controller));
            auto found = made.find(controller.get());
            if (found != made.end() && found->second.controller.lock() == controller)
                scenes.insert(found->second.scenes.begin(), found->second.scenes.end());
        }
        for (const auto& child : controller->children()) visit(child, classes, scenes);
        visit(controller->presentedViewController(), classes, scenes);
    }

    // The controllers whose views a touch reaches, on a grid over the front window: the screen in front,
    // without what it covers.
    static std::set<std::string> touchable() {
        std::set<std::string> classes;
        auto window = frontWindow();
        if (!window) return classes;
        const auto bounds = window->bounds();
        for (double y = 20; y < bounds.height(); y += 40) {
            for (double x = 15; x < bounds.width(); x += 45) {
                for (auto v = window->hitTest({x, y}, nullptr); v; v = v->superview()) {
                    if (auto* controller = v->viewController(); controller && controller->view().get() == v.get()) {
                        classes.insert(className(*controller));
                        break;
                    }
                }
            }
        }
        return classes;
    }

    Look look() {
        Look result;
        std::set<std::string> classes;
        for (const auto& window : views::Application::shared().windows()) {
            if (!shown(*window)) continue;
            visit(window->rootViewController(), classes, result.scenes);
            result.signature = signatureOf(*window, *window, result.signature);
        }
        for (const auto& name : touchable()) result.screen += (result.screen.empty() ? "" : ", ") + name;
        result.signature = mix(result.signature, result.screen);
        auto& app = views::Application::shared();
        result.signature = mix(result.signature, app.openedURLs().size());
        result.signature = mix(result.signature, app.isKeyboardVisible() ? 1 : 0);
        return result;
    }

    // The controls of the front window, each with a point where a touch reaches it.
    std::vector<Step> controls(const Limits& limits) {
        std::vector<Step> steps;
        auto window = frontWindow();
        if (!window) return steps;
        const gfx::Rect screen = window->bounds();
        struct Found {
            const views::View* view;
            gfx::Rect frame;
        };
        std::vector<Found> found;
        std::function<void(const views::View&)> collect = [&](const views::View& view) {
            if (!shown(view)) return;
            if (actsOnTouch(view) && &view != window.get()) {
                auto frame = view.convertRectTo(view.bounds(), window.get()).intersection(screen);
                if (frame.width() >= 2 && frame.height() >= 2) found.push_back({&view, frame});
            }
            for (const auto& child : view.subviews()) collect(*child);
        };
        collect(*window);
        // The first cells of each list, in reading order.
        std::map<const views::View*, std::vector<Found>> cellsByList;
        std::vector<Found> chosen;
        // Many views of one kind side by side (the discs of a timeline, the pins of a map) are items of a list
        // too (the keys of a pad alike); controls that each say in words what they do (the rows of the side
        // menu) are not.
        auto ownControl = [](const views::View& view) {
            if (!dynamic_cast<const views::Control*>(&view)) return false;
            const std::string text = textOf(view);
            return std::count_if(text.begin(), text.end(), [](unsigned char c) { return std::isalpha(c); }) >= 2;
        };
        std::map<std::pair<const views::View*, std::string>, size_t> kinds;
        for (const auto& item : found)
            if (!isCell(*item.view) && !ownControl(*item.view)) ++kinds[{item.view->superview().get(), className(*item.view)}];
        for (const auto& item : found) {
            if (!isCell(*item.view)) {
                if (ownControl(*item.view) || kinds[{item.view->superview().get(), className(*item.view)}] <= ManyOfAKind) {
                    chosen.push_back(item);
                    continue;
                }
                cellsByList[item.view->superview().get()].push_back(item);
                continue;
            }
            auto list = item.view->superview();
            while (list && !dynamic_cast<const views::ListView*>(list.get())) list = list->superview();
            cellsByList[list.get()].push_back(item);
        }
        for (auto& [list, cells] : cellsByList) {
            std::sort(cells.begin(), cells.end(), [](const Found& a, const Found& b) {
                return std::make_pair(a.frame.y(), a.frame.x()) < std::make_pair(b.frame.y(), b.frame.x());
            });
            for (size_t i = 0; i < cells.size() && i < limits.cellsPerList; ++i) chosen.push_back(cells[i]);
        }
        for (const auto& item : chosen) {
            // A spot where the hit test lands on the view itself, or on something inside it that does not
            // act on touches of its own.
            std::optional<gfx::Point> spot;
            std::shared_ptr<views::View> hit;
            for (double fy : {0.5, 0.25, 0.75, 0.1, 0.9}) {
                for (double fx : {0.5, 0.25, 0.75, 0.1, 0.9}) {
                    gfx::Point p{item.frame.x() + item.frame.width() * fx, item.frame.y() + item.frame.height() * fy};
                    auto h = window->hitTest(p, nullptr);
                    bool reaches = false;
                    for (auto v = h; v; v = v->superview()) {
                        if (v.get() == item.view) {
                            reaches = true;
                            break;
                        }
                        if (actsOnTouch(*v)) break;
                    }
                    if (reaches) {
                        spot = p;
                        hit = h;
                        break;
                    }
                }
                if (spot) break;
            }
            if (!spot) continue;
            std::string text = oneLine(textOf(*item.view), 24);
            if (text.empty()) text = oneLine(item.view->accessibilityIdentifier(), 24);
            std::string where = "@" + std::to_string(std::lround(spot->x)) + "," + std::to_string(std::lround(spot->y));
            Step step;
            step.point = *spot;
            step.hitClass = className(*hit);
            step.label = className(*item.view) + (text.empty() ? "" : " \"" + text + "\"") + " " + where;
            steps.push_back(step);
            if (isCell(*item.view) || hasRecognizer<views::LongPressGestureRecognizer>(*item.view)) {
                step.kind = Step::LongPress;
                step.label = "long press on " + step.label;
                steps.push_back(step);
            }
        }
        if (steps.size() > limits.maxControlsPerScreen) steps.resize(limits.maxControlsPerScreen);
        return steps;
    }

    // What the controls of the front window are, whatever their place: their classes and texts.
    std::string controlsKey(const Limits& limits) {
        uint64_t hash = 0;
        for (const auto& step : controls(limits)) hash = mix(mix(hash, step.label.substr(0, step.label.rfind(" @"))), step.kind);
        return std::to_string(hash);
    }

    // Sets a PIN as the account screen does, then leaves the application in the background until its lock is
    // due and comes back.
    void goAway() {
        bool answered = false;
        auto pins = murvel::PinCodeInformationManager::create();
        pins->hashAndRegisterPinCode(WalkPin, [&](bool) { answered = true; });
        for (int i = 0; i < 600 && !answered; ++i) settle(Frame);
        auto& app = views::Application::shared();
        app.setApplicationState(views::ApplicationState::Inactive);
        app.setApplicationState(views::ApplicationState::Background);
        for (double left = murvel::PinCodeInformationManager::LockAfterSeconds + 1; left > 0; left -= 1) views::TestDriver::advance(1);
        app.setApplicationState(views::ApplicationState::Inactive);
        app.setApplicationState(views::ApplicationState::Active);
    }

    // Takes the step; false when the touch would not land where it did when the step was found.
    bool take(const Step& step, double settleSeconds) {
        if (step.kind == Step::Away) {
            goAway();
            settle(settleSeconds);
            return true;
        }
        auto window = frontWindow();
        if (!window) return false;
        auto hit = window->hitTest(step.point, nullptr);
        if (!hit || className(*hit) != step.hitClass) return false;
        views::TestDriver driver(window);
        if (step.kind == Step::Tap) {
            driver.tap(step.point);
        } else {
            auto touch = driver.touchDown(step.point);
            settle(LongPressSeconds);
            driver.touchUp(touch, Frame);
        }
        settle(settleSeconds);
        return true;
    }

    // Warnings and errors logged since entry `from`.
    std::vector<std::string> loggedSince(size_t from) const {
        std::vector<std::string> texts;
        auto entries = log.entries();
        for (size_t i = from; i < entries.size(); ++i)
            if (entries[i].level >= base::Log::Warning) texts.push_back(oneLine(entries[i].text, 300));
        return texts;
    }

    static void picture(const std::string& folder, const Path& path) {
        auto window = frontWindow();
        if (folder.empty() || !window) return;
        std::string name = describe(path);
        for (char& c : name)
            if (c == '/' || c == '"' || c == '\'') c = '_';
        if (name.size() > 200) name = name.substr(name.size() - 200);
        // The number of steps first, so that the pictures sort as the walk reached them.
        std::string prefix = std::to_string(path.size()) + " ";
        std::error_code ignored;
        std::filesystem::create_directories(folder, ignored);
        views::Renderer::renderToPNG(*window, std::filesystem::path(folder) / (prefix + name + ".png"), 1);
    }
};

namespace {

struct ChildOutput {
    std::string text;
    std::string crash;  // how the child ended, when not normally
};

struct RunningChild {
    pid_t pid = -1;
    int output = -1;
    unsigned limitSeconds = 0;
    std::string problem;
};

// Starts `body` in a child process forked from this one; what it returns comes back through finish().
RunningChild startChild(const std::function<std::string()>& body, unsigned limitSeconds) {
    RunningChild running;
    running.limitSeconds = limitSeconds;
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0) {
        running.problem = "no pipe";
        return running;
    }
    std::fflush(nullptr);
    pid_t child = ::fork();
    if (child < 0) {
        ::close(pipeEnds[0]);
        ::close(pipeEnds[1]);
        running.problem = "no fork";
        return running;
    }
    if (child == 0) {
        ::close(pipeEnds[0]);
        // Ends with the walk, and within its time.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        ::alarm(limitSeconds);
        // Pixel memory kept from the parent's bitmaps is not reused here.
        gfx::BitmapMemory::releaseKept();
        std::string text;
        try {
            text = body();
        } catch (const std::exception& e) {
            text = std::string("E\t") + oneLine(e.what(), 300) + "\n";
        }
        for (size_t written = 0; written < text.size();) {
            ssize_t n = ::write(pipeEnds[1], text.data() + written, text.size() - written);
            if (n <= 0) break;
            written += static_cast<size_t>(n);
        }
        std::fflush(nullptr);
        ::_exit(0);
    }
    ::close(pipeEnds[1]);
    running.pid = child;
    running.output = pipeEnds[0];
    return running;
}

// What the child wrote; a child that ended other than by returning (a crash, a sanitizer's report, the time
// limit) is reported with how it ended.
ChildOutput finish(RunningChild& running) {
    ChildOutput output;
    if (running.pid < 0) {
        output.crash = running.problem;
        return output;
    }
    char buffer[4096];
    for (ssize_t n; (n = ::read(running.output, buffer, sizeof buffer)) != 0;) {
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        output.text.append(buffer, static_cast<size_t>(n));
    }
    ::close(running.output);
    int status = 0;
    while (::waitpid(running.pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFSIGNALED(status)) {
        output.crash = WTERMSIG(status) == SIGALRM ? "no end within " + std::to_string(running.limitSeconds) + " s"
                                                   : std::string("signal ") + strsignal(WTERMSIG(status));
    } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        output.crash = "exit status " + std::to_string(WEXITSTATUS(status));
    }
    return output;
}

ChildOutput inChild(const std::function<std::string()>& body, unsigned limitSeconds) {
    auto running = startChild(body, limitSeconds);
    return finish(running);
}

std::string kindName(Step::Kind kind) { return kind == Step::Tap ? "T" : kind == Step::LongPress ? "L" : "A"; }
Step::Kind kindOf(const std::string& name) { return name == "L" ? Step::LongPress : name == "A" ? Step::Away : Step::Tap; }

}  // namespace

ApplicationWalk::ApplicationWalk(Limits limits) : limits_(limits) {}
ApplicationWalk::~ApplicationWalk() {
    views::Storyboard::setInstantiationObserver(nullptr);
    if (context_) {
        views::Application::shared().reset();
        views::AnimationEngine::shared().reset();
        net::Transport::setDefault(nullptr);
        murvel::BackendURL::load("");
    }
}

Findings ApplicationWalk::run(const std::string& pictures) {
    const auto began = std::chrono::steady_clock::now();
    Findings findings;
    context_ = std::make_unique<Context>();
    auto& c = *context_;
    walkClock = &c.clock.clock();
    auto dataDir = c.folder.root() / "backend";
    support::copySampleArchive(dataDir);
    c.transport = std::make_shared<backend::InProcessTransport>(dataDir.string());
    c.transport->commands().setAttachSampleAccount(true);
    net::Transport::setDefault(c.transport);
    murvel::BackendURL::load(std::string(backend::InProcessTransport::Origin) + "/Vello/");
    // Onboarding is behind this person: the application starts on its main screen.
    base::UserDefaults::standard().setString("OnboardStage", "onboardingDone");
    views::Storyboard::setInstantiationObserver([&c](const std::string& storyboard, const std::string& identifier,
                                                     views::ViewController& controller) {
        auto& made = c.made[&controller];
        auto owner = controller.weak_from_this().lock();
        if (made.controller.lock() != owner) made = {owner, {}};
        made.scenes.push_back(storyboard + "/" + identifier);
    });
    views::AnimationEngine::shared().reset();
    views::Application::shared().reset();
    c.delegate = std::make_shared<murvel::AppDelegate>();
    views::ApplicationLaunch(c.delegate, "Main");
    // The launch screen, the sign-in, the first screen's data and the first look for new topics (5 s after the
    // application became active): what every path starts from.
    settle(8);

    for (const auto& [storyboard, identifier] : views::Storyboard::registeredScenes())
        findings.registeredScenes.insert(storyboard + "/" + identifier);
    for (const auto& text : c.loggedSince(0)) findings.logged.push_back({text, {}});
    auto start = c.look();
    std::set<std::string> seenScreens{start.screen};
    findings.screens[start.screen] = {};
    for (const auto& scene : start.scenes) findings.scenes.emplace(scene, Path{});
    Context::picture(pictures, {});

    // Screens with controls of their own go first; the same screen with other controls (a hint closed, a
    // panel opened) after them.
    std::deque<Path> newScreens{Path{}}, otherControls;
    std::set<std::string> seenStates{start.screen + "#" + c.controlsKey(limits_)};
    std::set<std::pair<std::string, std::string>> unchangedSeen;
    std::set<std::string> loggedSeen;
    for (const auto& entry : findings.logged) loggedSeen.insert(entry.text);
    size_t explored = 0;
    std::map<std::string, size_t> variants;
    const Limits limits = limits_;

    auto elapsed = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count(); };
    while ((!newScreens.empty() || !otherControls.empty()) && explored < limits.maxScreens &&
           elapsed() < limits.maxSeconds) {
        auto& queue = newScreens.empty() ? otherControls : newScreens;
        Path node = std::move(queue.front());
        queue.pop_front();
        ++explored;
        // In a child: replay the path, find the controls, try each in a child of its own, a few at a time.
        auto explore = [&]() -> std::string {
            std::ostringstream out;
            for (const auto& step : node) {
                if (!c.take(step, limits.settleSeconds)) {
                    out << "P\t" << oneLine(describe(node), 400) << ": \"" << step.label << "\" no longer there\n";
                    return out.str();
                }
            }
            auto before = c.look();
            const size_t logMark = c.log.entries().size();
            for (const auto& text : c.loggedSince(0)) out << "L\t-1\t" << text << "\n";
            std::vector<Step> steps = c.controls(limits);
            if (node.empty()) steps.push_back(Step{Step::Away, {}, "", "set a PIN, leave for five minutes and come back"});
            // What settling alone changes (a clock, a loader): a step that changes no more changed nothing.
            auto idle = inChild([&] {
                settle(limits.settleSeconds + Frame * 2);
                return std::to_string(c.look().signature);
            }, limits.stepSeconds);
            uint64_t idleSignature = idle.crash.empty() ? std::strtoull(idle.text.c_str(), nullptr, 10) : 0;
            for (size_t i = 0; i < steps.size(); ++i)
                out << "S\t" << i << "\t" << kindName(steps[i].kind) << "\t" << steps[i].point.x << "\t" << steps[i].point.y
                    << "\t" << steps[i].hitClass << "\t" << steps[i].label << "\n";
            for (size_t first = 0; first < steps.size(); first += limits.parallel) {
                std::vector<RunningChild> running;
                for (size_t i = first; i < steps.size() && i < first + limits.parallel; ++i) {
                    running.push_back(startChild([&, i] {
                        std::ostringstream result;
                        const auto stepBegan = std::chrono::steady_clock::now();
                        c.take(steps[i], limits.settleSeconds);
                        result << "T\t" << i << "\t"
                               << std::chrono::duration<double>(std::chrono::steady_clock::now() - stepBegan).count() << "\n";
                        auto after = c.look();
                        bool changed = after.signature != before.signature && after.signature != idleSignature;
                        result << "R\t" << i << "\t" << (changed ? 1 : 0) << "\t" << after.screen << "\t"
                               << c.controlsKey(limits) << "\t";
                        bool firstScene = true;
                        for (const auto& scene : after.scenes) result << (firstScene ? "" : "|") << scene, firstScene = false;
                        result << "\n";
                        for (const auto& text : c.loggedSince(logMark)) result << "L\t" << i << "\t" << text << "\n";
                        if (!seenScreens.count(after.screen)) {
                            Path path = node;
                            path.push_back(steps[i]);
                            Context::picture(pictures, path);
                        }
                        return result.str();
                    }, limits.stepSeconds));
                }
                for (size_t k = 0; k < running.size(); ++k) {
                    auto tried = finish(running[k]);
                    out << tried.text;
                    if (!tried.crash.empty()) out << "X\t" << first + k << "\t" << tried.crash << "\n";
                }
            }
            return out.str();
        };
        const auto nodeBegan = std::chrono::steady_clock::now();
        auto output = inChild(explore, 400);
        if (std::getenv("MURVEL_WALK_TRACE"))
            std::fprintf(stderr, "walk: %.1f s for %s%s\n",
                         std::chrono::duration<double>(std::chrono::steady_clock::now() - nodeBegan).count(),
                         describe(node).c_str(), output.crash.empty() ? "" : (" (" + output.crash + ")").c_str());
        if (!output.crash.empty()) findings.crashes.push_back({output.crash + " (while replaying the path)", node});
        std::map<size_t, Step> steps;
        auto pathTo = [&](const std::string& index) {
            Path path = node;
            long i = std::stol(index);
            if (i >= 0 && steps.count(static_cast<size_t>(i))) path.push_back(steps[static_cast<size_t>(i)]);
            return path;
        };
        for (const auto& line : split(output.text, '\n')) {
            auto fields = split(line, '\t');
            if (fields.empty()) continue;
            const std::string& type = fields[0];
            if (type == "P" && fields.size() >= 2) {
                findings.replayProblems.push_back(fields[1]);
            } else if (type == "E" && fields.size() >= 2) {
                findings.crashes.push_back({"exception: " + fields[1], node});
            } else if (type == "S" && fields.size() >= 7) {
                Step step;
                step.kind = kindOf(fields[2]);
                step.point = {std::strtod(fields[3].c_str(), nullptr), std::strtod(fields[4].c_str(), nullptr)};
                step.hitClass = fields[5];
                step.label = fields[6];
                steps[std::stoul(fields[1])] = step;
                ++findings.stepsTried;
            } else if (type == "L" && fields.size() >= 3) {
                if (loggedSeen.insert(fields[2]).second) findings.logged.push_back({fields[2], pathTo(fields[1])});
            } else if (type == "T" && fields.size() >= 3) {
                if (std::getenv("MURVEL_WALK_TRACE"))
                    std::fprintf(stderr, "walk:   %s s for %s\n", fields[2].c_str(), describe(pathTo(fields[1])).c_str());
            } else if (type == "X" && fields.size() >= 3) {
                findings.crashes.push_back({fields[2], pathTo(fields[1])});
            } else if (type == "R" && fields.size() >= 5) {
                Path path = pathTo(fields[1]);
                const std::string& screen = fields[3];
                if (fields[2] == "0") {
                    if (unchangedSeen.insert({screen, path.back().label}).second) findings.unchanged.push_back({screen, path});
                    continue;
                }
                if (fields.size() >= 6)
                    for (const auto& scene : split(fields[5], '|'))
                        if (!scene.empty()) findings.scenes.emplace(scene, path);
                if (path.size() > limits.maxDepth || !seenStates.insert(screen + "#" + fields[4]).second) continue;
                if (seenScreens.insert(screen).second) {
                    findings.screens[screen] = path;
                    newScreens.push_back(path);
                } else if (++variants[screen] <= limits.variantsPerScreen) {
                    otherControls.push_back(path);
                }
            }
        }
    }
    findings.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    walkClock = nullptr;
    return findings;
}

}  // namespace walk
