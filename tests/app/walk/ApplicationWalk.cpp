#include "ApplicationWalk.h"

#include <cxxabi.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>
#include <typeinfo>

#include <cairo.h>

#include "AppDelegate.h"
#include "InProcessTransport.h"
#include "Vello/BackendURL.h"
#include "app/FrontScreen.h"
#include "base/AppPaths.h"
#include "base/Log.h"
#include "base/ManualClock.h"
#include "base/UserDefaults.h"
#include "device/AlertPresenter.h"
#include "device/DesktopFolders.h"
#include "device/ShareSheet.h"
#include "gfx/BitmapMemory.h"
#include "services/PinCodeInformationManager.h"
#include "support/ManualClockFixture.h"
#include "support/SampleArchiveCopy.h"
#include "support/SourceTree.h"
#include "support/TempAppFolder.h"
#include "ui/MurvelActivityIndicator.h"
#include "views/ActivityIndicator.h"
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
#include "views/MapView.h"
#include "views/Renderer.h"
#include "views/ScrollView.h"
#include "views/Storyboard.h"
#include "views/Switch.h"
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
// The tour follows the application's navigation this many steps from the start at most (a first-use hint put
// away, the menu button, a side-menu row, a control of that screen).
constexpr size_t TourDepth = 4;
// A long press holds the finger this long; "away" keeps the application in the background past the PIN
// lock's due time.
constexpr double LongPressSeconds = 0.8;
// More views of one class than this under one parent are taken as a list: only the first few are tried.
constexpr size_t ManyOfAKind = 6;
// How much less the first start's processes count when the processors are busy.
constexpr int FirstStartNiceness = 5;
// How long the walk waits at most for a screen that shows it waits (the time the application gives a
// request before it gives up is longer: a screen still waiting after this is taken as it is).
constexpr double WaitingSeconds = 12;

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

uint64_t mix(uint64_t hash, uint64_t value) {
    return (hash ^ value) * 1099511628211ULL;
}
uint64_t mix(uint64_t hash, const std::string& text) {
    for (unsigned char c : text) hash = mix(hash, c);
    return mix(hash, 0xFF);
}

bool shown(const views::View& view) {
    return !view.isHidden() && view.alpha() > 0.01;
}

// Shown itself and through every ancestor.
bool shownInWindow(const views::View& view) {
    for (auto v = view.shared_from_this(); v; v = v->superview())
        if (!shown(*v)) return false;
    return view.window() != nullptr;
}

// Within its window's bounds, at least in part (not a page of a pager scrolled off to the side).
bool onScreen(const views::View& view) {
    auto window = view.window();
    if (!window) return false;
    const auto frame = view.convertRectTo(view.bounds(), window).intersection(window->bounds());
    return frame.width() >= 1 && frame.height() >= 1;
}

// The person's own account, which they write where they are asked for it: the sample account on the device
// that has been set up, the account the walk makes on the way in a first start.
struct Person {
    std::string email = "walker@example.com";
    std::string password = "Walk-secret-7";
};
Person person;

// The first text a person reads on a view: a button's title, a label's or a field's text (the person's
// password as dots; an empty field's placeholder), depth first.
std::string textOf(const views::View& view, int depth = 0) {
    if (!shown(view) || depth > 6) return {};
    if (auto button = dynamic_cast<const views::Button*>(&view))
        if (auto title = button->currentTitle(); title && !title->empty()) return *title;
    if (auto label = dynamic_cast<const views::Label*>(&view)) {
        if (!label->text().empty()) return label->text();
        if (label->attributedText() && !label->attributedText()->string().empty())
            return label->attributedText()->string();
    }
    if (auto field = dynamic_cast<const views::TextField*>(&view)) {
        if (!field->text().empty())
            return field->text() == person.password ? "\u2022\u2022\u2022" : field->text();
        if (!field->placeholder().empty()) return field->placeholder();  // an empty field by what it asks
    }
    for (const auto& child : view.subviews())
        if (auto text = textOf(*child, depth + 1); !text.empty()) return text;
    return {};
}

// What a person writes into a field, by what the field asks for.
std::string wordsFor(const views::TextField& field) {
    std::string asked = field.placeholder();
    std::transform(asked.begin(), asked.end(), asked.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    auto asks = [&](const char* word) { return asked.find(word) != std::string::npos; };
    if (field.isSecureTextEntry() || asks("password")) return person.password;
    if (field.keyboardType == views::KeyboardType::EmailAddress || asks("mail")) return person.email;
    if (field.keyboardType == views::KeyboardType::NumberPad) return "1234";
    if (asks("search") || field.returnKeyType == views::ReturnKeyType::Search) return "beach";
    if (asks("name")) return "Anna Berg";
    return "Lisbon";
}

// The message box of the system on screen, if any.
std::optional<device::Alert> systemAlert() {
    return device::AlertPresenter::shared().current();
}

template <class Recognizer>
bool hasRecognizer(const views::View& view) {
    for (const auto& recognizer : view.gestureRecognizers())
        if (recognizer->isEnabled() && dynamic_cast<const Recognizer*>(recognizer.get())) return true;
    return false;
}

bool isCell(const views::View& view) {
    return dynamic_cast<const views::TableViewCell*>(&view) ||
           dynamic_cast<const views::CollectionViewCell*>(&view);
}

// A control that says it leads back: "‹ Back", "Back", "Cancel".
bool goesBack(const Step& step) {
    const auto quote = step.label.find('"');
    if (quote == std::string::npos) return false;
    const std::string text = step.label.substr(quote + 1);
    for (const char* back : {"\u2039", "Back\"", "Cancel\""})
        if (text.rfind(back, 0) == 0) return true;
    return false;
}

// What a control shows of its state (ticked, switched on, not available; the views shown inside a button,
// such as a tick): a screen whose box is ticked is in another state than with the box empty, although its
// controls are the same.
uint64_t shownState(const views::View& view) {
    auto control = dynamic_cast<const views::Control*>(&view);
    if (!control) return 0;
    uint64_t shows = control->state() & (views::ControlState::Selected | views::ControlState::Disabled);
    if (auto toggle = dynamic_cast<const views::Switch*>(control); toggle && toggle->isOn()) shows |= 1u << 8;
    if (!dynamic_cast<const views::Button*>(control)) return shows;
    std::function<void(const views::View&, int)> inside = [&](const views::View& parent, int depth) {
        for (const auto& child : parent.subviews()) {
            shows = mix(shows, shown(*child) ? 3 : 5);
            if (depth < 3 && shown(*child)) inside(*child, depth + 1);
        }
    };
    inside(view, 0);
    return shows;
}

// A view a person can act on by itself.
bool actsOnTouch(const views::View& view) {
    return dynamic_cast<const views::Control*>(&view) || isCell(view) ||
           hasRecognizer<views::TapGestureRecognizer>(view) ||
           hasRecognizer<views::LongPressGestureRecognizer>(view);
}

// What kind of item a cell (or one of many like views) is, as its classes tell: its own class and the
// application's own classes of the views inside it that do not act on touches themselves (a feed card's
// content area tells a mail from a note, a contact or a piece of music; the buttons on a card are alike on
// every card).
std::string itemKind(const views::View& item) {
    std::set<std::string> inside;
    std::function<void(const views::View&, int)> look = [&](const views::View& view, int depth) {
        if (!shown(view) || depth > 6) return;
        if (depth > 0 && actsOnTouch(view)) return;
        if (std::string_view(typeid(view).name()).find("murvel") != std::string_view::npos)
            inside.insert(className(view));
        for (const auto& child : view.subviews()) look(*child, depth + 1);
    };
    look(item, 0);
    std::string kind = className(item);
    for (const auto& name : inside) kind += " " + name;
    return kind;
}

// The class of the controller whose view holds `view`: a control is the same wherever that part shows (the
// side menu's rows over any screen, a feed's cards in any feed), but a "Done" of one screen is not another's.
std::string ownerOf(const views::View& view) {
    for (auto v = view.shared_from_this(); v; v = v->superview())
        if (auto* controller = v->viewController(); controller && controller->view().get() == v.get())
            return className(*controller);
    return {};
}

// Whether a step of this identity has been taken on any screen of the walk (defined with what the
// processes share).
bool triedAnywhere(const std::string& identity);
// Whether some process has claimed the step away from a PIN-protected application (to its lock).
bool pinLockTried();

// Whether a step is one that neither another screen nor an earlier step of this screen (in `seen`) has
// offered: a control not tried anywhere, or the first item of its kind.
bool isFresh(const Step& step, std::set<std::string>& seen) {
    if (step.identity.empty()) return true;
    return seen.insert(step.identity).second && !triedAnywhere(step.identity);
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

// The fields this process has written into: one that stays empty after it (a field that makes its text
// into tokens, or refuses it) is not written into again. (Held weakly, by owner: a new field is never taken
// for one gone.)
std::set<std::weak_ptr<views::TextField>, std::owner_less<>> fieldsFilled;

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
            if (auto due = walkClock->nextDueIn())
                step = std::max(step, *due);
            else
                step = left;
        }
        layouts = now;
        step = std::min(step, left);
        views::TestDriver::advance(step);
        left -= step;
    }
    layoutAll();
}

// Whether the front window shows that it waits for something (a spinner turning where a touch reaches it):
// a person waits for the screen's content before touching it.
bool showsWaiting() {
    auto window = frontWindow();
    if (!window) return false;
    std::function<bool(const views::View&)> look = [&](const views::View& view) {
        if (!shown(view)) return false;
        const auto* plain = dynamic_cast<const views::ActivityIndicator*>(&view);
        if ((plain && plain->isAnimating()) || dynamic_cast<const murvel::MurvelActivityIndicator*>(&view))
            return onScreen(view);
        for (const auto& child : view.subviews())
            if (look(*child)) return true;
        return false;
    };
    return look(*window);
}

// Lets time pass while the screen shows that it waits, a second at a time, `seconds` at most.
void waitWhileWaiting(double seconds) {
    for (double waited = 0; waited < seconds && showsWaiting(); waited += 1) settle(1);
}

// Whether the screen stays as it is for `seconds` with time alone: nothing asks for layout and nothing is due
// on the clock within that time (then what time alone makes of the screen need not be watched).
bool restsFor(double seconds) {
    layoutAll();
    const uint64_t layouts = views::layoutRequestCounter();
    layoutAll();
    if (views::layoutRequestCounter() != layouts || !walkClock) return false;
    const auto due = walkClock->nextDueIn();
    return !due || *due > seconds;
}
// What the screen shows, as far as a person could tell: the views shown, where they are, their texts and
// states.
uint64_t signatureOf(const views::View& view, const views::View& window, uint64_t hash) {
    if (!shown(view)) return hash;
    hash = mix(hash, className(view));
    auto frame = view.convertRectTo(view.bounds(), &window);
    for (double v : {frame.x(), frame.y(), frame.width(), frame.height()})
        hash = mix(hash, static_cast<uint64_t>(std::lround(v) + 100000));
    if (auto control = dynamic_cast<const views::Control*>(&view)) hash = mix(hash, control->state());
    if (auto label = dynamic_cast<const views::Label*>(&view)) {
        hash = mix(hash, label->text());
        if (label->attributedText()) hash = mix(hash, label->attributedText()->string());
    }
    if (auto field = dynamic_cast<const views::TextField*>(&view)) hash = mix(hash, field->text());
    if (auto button = dynamic_cast<const views::Button*>(&view))
        hash = mix(hash, button->currentTitle().value_or(""));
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

    // Starts the application as the program does: signed in to the sample account with onboarding behind
    // the person, or (`firstStart`) on a device where nothing is stored yet, with no account, whose desktop
    // has a pictures folder with six photos (the last onboarding page waits for five records). A first start
    // keeps its own app folder (its keychain, its stores), so that it never meets what the other start stores
    // there.
    void launch(bool firstStart) {
        if (firstStart) {
            const auto own = folder.root() / "first-start";
            std::filesystem::create_directories(own / "app");
            std::filesystem::create_directories(own / "home" / "Pictures");
            std::filesystem::permissions(own, std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::replace);
            base::AppPaths::setRoot(own / "app");
            const auto photos = support::sourceTree() / "resources" / "samples" / "photos";
            for (const char* name : {"IMG_0102.jpg", "IMG_0103.jpg", "IMG_0106.jpg", "IMG_0107.jpg",
                                     "IMG_0108.jpg", "IMG_0111.jpg"})
                std::filesystem::copy_file(photos / name, own / "home" / "Pictures" / name);
            device::DesktopFolders::setHomeForTesting(own / "home");
            transport->commands().setAttachSampleAccount(false);
        } else {
            base::UserDefaults::standard().setString("OnboardStage", "onboardingDone");
            // The sample account's password is kept beside its archive.
            std::ifstream account(folder.root() / "backend" / "sample-account.txt");
            person.email = backend::Commands::SampleAccountName;
            for (std::string line; std::getline(account, line);)
                if (line.rfind("password=", 0) == 0) person.password = line.substr(9);
        }
        views::AnimationEngine::shared().reset();
        views::Application::shared().reset();
        delegate = std::make_shared<murvel::AppDelegate>();
        views::ApplicationLaunch(delegate, "Main");
        // The launch screen, the sign-in or the onboarding's first page, the first screen's data and the
        // first look for new topics (5 s after the application became active): what every path starts from.
        settle(8);
    }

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
        if (controller->isVisible() && shownInWindow(*view) && onScreen(*view)) {
            classes.insert(className(*controller));
            // A scene is reached while it is in front, or under a see-through screen.
            auto found =
                murvel::test::hiddenByPresented(*controller) ? made.end() : made.find(controller.get());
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
                    if (auto* controller = v->viewController();
                        controller && controller->view().get() == v.get()) {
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
        if (auto alert = systemAlert()) {
            result.screen += " + message box \"" + oneLine(alert->title, 24) + "\"";
            result.signature = mix(mix(result.signature, alert->title), alert->message);
        }
        return result;
    }

    // The controls of the front window, each with a point where a touch reaches it; those tried on no
    // screen yet first when `freshFirst`.
    std::vector<Step> controls(const Limits& limits, bool freshFirst = false) {
        std::vector<Step> steps;
        // A message box of the system takes every touch until it is answered: by each of its buttons.
        if (auto alert = systemAlert()) {
            for (const auto& action : alert->actions)
                steps.push_back(Step{
                    Step::Answer,
                    {},
                    action.title,
                    "answer \"" + oneLine(alert->title, 24) + "\" by \"" + oneLine(action.title, 24) + "\"",
                    {}});
            return steps;
        }
        auto window = frontWindow();
        if (!window) return steps;
        const gfx::Rect bounds = window->bounds();
        struct Found {
            const views::View* view;
            gfx::Rect frame;
        };
        std::vector<Found> found;
        // A field being edited takes a tap only to place its caret: what is written into it is the fill's.
        auto editing = [](const views::View& view) {
            auto field = dynamic_cast<const views::TextField*>(&view);
            return field && field->isFirstResponder();
        };
        std::function<void(const views::View&)> collect = [&](const views::View& view) {
            if (!shown(view)) return;
            if (actsOnTouch(view) && &view != window.get() && !editing(view)) {
                auto frame = view.convertRectTo(view.bounds(), window.get()).intersection(bounds);
                if (frame.width() >= 2 && frame.height() >= 2) found.push_back({&view, frame});
            }
            for (const auto& child : view.subviews()) collect(*child);
        };
        collect(*window);
        // The first cells of each list, in reading order.
        std::map<const views::View*, std::vector<Found>> cellsByList;
        std::vector<Found> chosen;
        // Many views of one kind side by side (the discs of a timeline, the pins of a map) are items of a
        // list too (the keys of a pad alike); controls that each say in words what they do (the rows of the
        // side menu) are not.
        auto ownControl = [](const views::View& view) {
            if (!dynamic_cast<const views::Control*>(&view)) return false;
            const std::string text = textOf(view);
            return std::count_if(text.begin(), text.end(), [](unsigned char c) { return std::isalpha(c); }) >=
                   2;
        };
        std::map<std::pair<const views::View*, std::string>, size_t> kinds;
        std::map<const views::View*, std::string> kindOfItem;
        // Many controls without words of one class in views of one class on the screen, wherever they are
        // (the discs of topics, each in a view of its own), are items of a kind too.
        auto lookOf = [](const Found& item) {
            auto parent = item.view->superview();
            return className(*item.view) + " in " + (parent ? className(*parent) : std::string());
        };
        std::map<std::string, size_t> sameLook;
        std::map<std::string, std::set<long>> rowsOfLook;  // a row of alike buttons is a menu, each its own
        for (const auto& item : found)
            if (!isCell(*item.view) && !ownControl(*item.view)) {
                ++sameLook[lookOf(item)];
                rowsOfLook[lookOf(item)].insert(std::lround(item.frame.y()));
            }
        std::map<std::pair<const views::View*, std::string>, size_t> siblings;
        for (const auto& item : found)
            if (!isCell(*item.view)) ++siblings[{item.view->superview().get(), className(*item.view)}];
        auto ofAKind = [&](const Found& item, size_t alike) {
            if (!item.view->accessibilityIdentifier().empty()) return false;
            const auto look = lookOf(item);
            bool inList = false;  // a strip that scrolls (the tags over the feed) holds items, not a menu
            for (auto v = item.view->superview(); v && !inList; v = v->superview())
                inList = dynamic_cast<const views::ScrollView*>(v.get()) ||
                         dynamic_cast<const views::MapView*>(v.get());
            // Alike controls with words in a strip that scrolls (the people over the feed) are items too.
            if (ownControl(*item.view))
                return inList && siblings[{item.view->superview().get(), className(*item.view)}] > 2;
            // Outside a list, a few alike are each a control of their own (the discs of the action wheel,
            // the buttons of a bar); many are items (the discs of topics, each in a view of its own).
            if (!inList) return rowsOfLook[look].size() > 1 && sameLook[look] > ManyOfAKind;
            return alike > 1 || sameLook[look] > ManyOfAKind;
        };
        for (const auto& item : found)
            if (!isCell(*item.view) && !ownControl(*item.view))
                ++kinds[{item.view->superview().get(), className(*item.view)}];
        for (const auto& item : found) {
            if (!isCell(*item.view)) {
                const size_t alike = kinds[{item.view->superview().get(), className(*item.view)}];
                if (ownControl(*item.view) || alike <= ManyOfAKind) {
                    // A few alike without words (the pins of a map, the discs of topics) are each tried, the
                    // first of each kind before the others.
                    if (ofAKind(item, alike))
                        kindOfItem[item.view] = itemKind(*item.view) + " " + lookOf(item);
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
        // Of each list, the first item of each kind (a mail, a note, a contact, a piece of music), and the
        // first few whatever their kind: before the other controls, as what a screen shows is most of what
        // lies behind it.
        std::vector<Found> items;
        for (auto& [list, cells] : cellsByList) {
            std::sort(cells.begin(), cells.end(), [](const Found& a, const Found& b) {
                return std::make_pair(a.frame.y(), a.frame.x()) < std::make_pair(b.frame.y(), b.frame.x());
            });
            std::set<std::string> kindsTaken;
            for (size_t i = 0; i < cells.size(); ++i) {
                const std::string kind = itemKind(*cells[i].view);
                kindOfItem[cells[i].view] = kind;
                const bool newKind =
                    kindsTaken.size() < limits.kindsPerList && kindsTaken.insert(kind).second;
                if (newKind || i < limits.cellsPerList) items.push_back(cells[i]);
            }
        }
        chosen.insert(chosen.begin(), items.begin(), items.end());
        for (const auto& item : chosen) {
            // A spot where the hit test lands on the view itself, or on something inside it that does not
            // act on touches of its own.
            std::optional<gfx::Point> spot;
            std::shared_ptr<views::View> hit;
            for (double fy : {0.5, 0.25, 0.75, 0.1, 0.9}) {
                for (double fx : {0.5, 0.25, 0.75, 0.1, 0.9}) {
                    gfx::Point p{item.frame.x() + item.frame.width() * fx,
                                 item.frame.y() + item.frame.height() * fy};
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
            std::string where =
                "@" + std::to_string(std::lround(spot->x)) + "," + std::to_string(std::lround(spot->y));
            Step step;
            step.point = *spot;
            step.hitClass = className(*hit);
            step.label = className(*item.view) + (text.empty() ? "" : " \"" + text + "\"") + " " + where;
            step.shows = shownState(*item.view);
            // An item of a list is known by its kind, a control by its words, or by its place where it has
            // none (the buttons of the bottom bar).
            const auto kind = kindOfItem.find(item.view);
            step.identity =
                ownerOf(*item.view) + ": " +
                (kind != kindOfItem.end() ? kind->second
                 : text.empty() ? className(*item.view) + "#" + std::to_string(item.view->tag()) + " " + where
                                : className(*item.view) + " \"" + text + "\"");
            // A control not available now is another than when it is (the bar's buttons once a card is
            // selected).
            if (auto control = dynamic_cast<const views::Control*>(item.view);
                control && !control->isEnabled())
                step.identity += " (not available)";
            steps.push_back(step);
            if (isCell(*item.view) || hasRecognizer<views::LongPressGestureRecognizer>(*item.view)) {
                step.kind = Step::LongPress;
                step.label = "long press on " + step.label;
                step.identity = "long press on " + step.identity;
                steps.push_back(step);
            }
        }
        // Controls no screen has offered yet first, when the walk chooses: the limit cuts those tried
        // elsewhere.
        if (freshFirst) {
            std::set<std::string> seen;
            std::stable_partition(steps.begin(), steps.end(),
                                  [&](const Step& step) { return isFresh(step, seen); });
        }
        if (steps.size() > limits.maxControlsPerScreen) steps.resize(limits.maxControlsPerScreen);
        // Lists longer than they show: the rest of each, once (the state it leads to has its own lists).
        std::function<void(const views::View&)> lists = [&](const views::View& view) {
            if (!shown(view)) return;
            if (auto list = dynamic_cast<const views::ListView*>(&view);
                list && list->isScrollEnabled() &&
                list->contentSize().height > list->contentOffset().y + list->bounds().height() * 1.5) {
                auto frame = list->convertRectTo(list->bounds(), window.get()).intersection(bounds);
                // Low in the list, where a touch reaches it (bars may lie over its ends).
                for (double fy : {0.8, 0.7, 0.6, 0.5}) {
                    const gfx::Point from{frame.x() + frame.width() / 2, frame.y() + frame.height() * fy};
                    if (frame.height() <= 120 || frame.width() <= 40 ||
                        listAt(*window, from, className(*list)).get() != list)
                        continue;
                    steps.push_back(Step{Step::Scroll,
                                         from,
                                         className(*list),
                                         "scroll " + className(*list) + " @" +
                                             std::to_string(std::lround(from.x)) + "," +
                                             std::to_string(std::lround(from.y)),
                                         {}});
                    break;
                }
            }
            for (const auto& child : view.subviews()) lists(*child);
        };
        lists(*window);
        // Fields to write in: filled in first, as the screen's buttons usually wait for them.
        if (!emptyFields(*window).empty())
            steps.insert(steps.begin(), Step{Step::Fill, {}, "", "fill in the fields", {}});
        // A keypad: the walk's PIN typed as a whole, and a wrong one until no attempt is left.
        if (keyOf(*window, '1')) {
            steps.insert(steps.begin(), Step{Step::Keys, {}, std::string(6, '1'), "type the PIN 111111", {}});
            steps.insert(steps.begin() + 1,
                         Step{Step::Keys, {}, std::string(6, '2'), "type the wrong PIN 222222", {}});
        }
        return steps;
    }

    // What the controls of the front window (`steps`, found by controls()) are, whatever their place: their
    // classes and texts.
    static std::string controlsKey(const std::vector<Step>& steps) {
        uint64_t hash = 0;
        for (const auto& step : steps)
            hash = mix(mix(mix(hash, step.label.substr(0, step.label.rfind(" @"))), step.kind), step.shows);
        return std::to_string(hash);
    }

    // A state: the screen, its controls and whether a PIN is set (which the screens do not all show).
    static uint64_t stateKey(const Look& look, const std::vector<Step>& steps) {
        // A PIN set makes every screen a new state only until the lock has been reached: after that the
        // screens are the same screens again.
        return mix(mix(mix(0, look.screen), controlsKey(steps)), pinSet() && !pinLockTried() ? 1 : 0);
    }

    // Whether a PIN protects the application (set through the account screen).
    static bool pinSet() {
        return base::UserDefaults::standard().boolForKey(
            murvel::PinCodeInformationManager::ProtectionEnabledKey);
    }

    // Leaves the application in the background until its PIN lock is due and comes back.
    void goAway() {
        auto& app = views::Application::shared();
        app.setApplicationState(views::ApplicationState::Inactive);
        app.setApplicationState(views::ApplicationState::Background);
        for (double left = murvel::PinCodeInformationManager::LockAfterSeconds + 1; left > 0; left -= 1)
            views::TestDriver::advance(1);
        app.setApplicationState(views::ApplicationState::Inactive);
        app.setApplicationState(views::ApplicationState::Active);
    }

    // The middle of `view` in `window`.
    static gfx::Point centreOf(const views::View& view, views::View& window) {
        return view.convertPointTo({view.bounds().width() / 2, view.bounds().height() / 2}, &window);
    }

    // Whether a touch on the middle of `view` reaches it (it is not under a box or another view).
    static bool touchReaches(views::View& window, const views::View& view) {
        for (auto hit = window.hitTest(centreOf(view, window), nullptr); hit; hit = hit->superview())
            if (hit.get() == &view) return true;
        return false;
    }

    // The list of class `name` a drag at `point` of `window` moves: the outermost around what the hit test
    // lands on (a card may hold a list of its own).
    static std::shared_ptr<views::ListView> listAt(views::View& window, gfx::Point point,
                                                   const std::string& name) {
        std::shared_ptr<views::ListView> found;
        for (auto v = window.hitTest(point, nullptr); v; v = v->superview())
            if (auto list = std::dynamic_pointer_cast<views::ListView>(v); list && className(*list) == name)
                found = list;
        return found;
    }

    // The empty fields of `window` that a touch reaches, in reading order.
    static std::vector<std::shared_ptr<views::TextField>> emptyFields(views::View& window) {
        std::vector<std::shared_ptr<views::TextField>> fields;
        std::function<void(const std::shared_ptr<views::View>&)> look =
            [&](const std::shared_ptr<views::View>& view) {
                if (!shown(*view)) return;
                if (auto field = std::dynamic_pointer_cast<views::TextField>(view)) {
                    if (touchReaches(window, *field) && field->isEnabled() && field->text().empty() &&
                        !fieldsFilled.count(field))
                        fields.push_back(field);
                    return;
                }
                for (const auto& child : view->subviews()) look(child);
            };
        look(window.shared_from_this());
        std::stable_sort(fields.begin(), fields.end(), [&](const auto& a, const auto& b) {
            auto pa = a->convertPointTo({0, 0}, &window), pb = b->convertPointTo({0, 0}, &window);
            return std::make_pair(pa.y, pa.x) < std::make_pair(pb.y, pb.x);
        });
        return fields;
    }

    // Writes into each empty field of the front window as a person would: a tap on it, the words, and on
    // the last one the keyboard's own key (its return key where it offers one that acts, else the keyboard
    // put away).
    static bool fillFields(double settleSeconds) {
        auto window = frontWindow();
        if (!window) return false;
        auto fields = emptyFields(*window);
        if (fields.empty()) return false;
        views::TestDriver driver(window);
        for (const auto& field : fields) {
            if (!field->window()) continue;
            fieldsFilled.insert(field);
            driver.tap(centreOf(*field, *window));
            settle(0.1);
            views::TestDriver::typeText(wordsFor(*field));
            settle(0.1);
        }
        const auto last = fields.back();
        if (last->isFirstResponder() && last->returnKeyType != views::ReturnKeyType::Default &&
            last->returnKeyType != views::ReturnKeyType::Next)
            views::TestDriver::pressReturn();
        else
            views::TestDriver::dismissKeyboard();
        settle(settleSeconds);
        return true;
    }

    // The key of a keypad titled `title`, shown in `window` where a touch reaches it (not under a box).
    static std::shared_ptr<views::Button> keyOf(views::View& window, char title) {
        std::shared_ptr<views::Button> found;
        std::function<void(const std::shared_ptr<views::View>&)> look =
            [&](const std::shared_ptr<views::View>& view) {
                if (found || !shown(*view)) return;
                if (auto button = std::dynamic_pointer_cast<views::Button>(view)) {
                    if (button->currentTitle() == std::string(1, title) && touchReaches(window, *button))
                        found = button;
                }
                for (const auto& child : view->subviews()) look(child);
            };
        look(window.shared_from_this());
        return found;
    }

    // Types the keys on the keypad of the front window, the whole again while the keypad stays.
    static bool typeKeys(const std::string& keys, double settleSeconds) {
        constexpr int Rounds = 6;
        for (int round = 0; round < Rounds; ++round) {
            auto window = frontWindow();
            if (!window || !keyOf(*window, keys.front())) return round > 0;
            for (char key : keys) {
                auto button = window ? keyOf(*window, key) : nullptr;
                if (!button) return round > 0;
                views::TestDriver(window).tap(centreOf(*button, *window));
                settle(0.1);
            }
            settle(settleSeconds);
        }
        return true;
    }

    // Takes the step; false when the touch would not land where it did when the step was found.
    bool take(const Step& step, double settleSeconds) {
        if (step.kind == Step::Away) {
            goAway();
            settle(settleSeconds);
            return true;
        }
        if (step.kind == Step::Keys) return typeKeys(step.hitClass, settleSeconds);
        if (step.kind == Step::Fill) return fillFields(settleSeconds);
        if (step.kind == Step::Answer) {
            if (!device::AlertPresenter::shared().chooseAction(step.hitClass)) return false;
            settle(settleSeconds);
            return true;
        }
        auto window = frontWindow();
        if (!window) return false;
        auto hit = window->hitTest(step.point, nullptr);
        if (!hit || (step.kind != Step::Scroll && className(*hit) != step.hitClass)) return false;
        views::TestDriver driver(window);
        if (step.kind == Step::Scroll) {
            // A steady drag up by most of the list's height, as a thumb reads on (the list may glide on a
            // little after it; the settling lets it stop).
            auto list = listAt(*window, step.point, step.hitClass);
            if (!list) return false;
            const double height = list->bounds().height();
            driver.drag(step.point, {step.point.x, step.point.y - height * 0.6}, 0.5, 15);
        } else if (step.kind == Step::Tap) {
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

// What every process of the walk shares: the states claimed for exploring, the screens seen, the processes
// that may work beside the others, the steps tried and when the walk stops starting steps. Kept in memory
// mapped shared before the first fork; its atomics are lock-free, so they work across processes.
struct Shared {
    static constexpr size_t Slots = 1 << 14;
    std::atomic<uint64_t> states[Slots];
    std::atomic<uint64_t> screens[Slots];
    std::atomic<uint32_t> screenVisits[Slots];
    std::atomic<uint64_t> tried[Slots];         // the identities of the steps taken
    std::atomic<uint64_t> scenes[Slots];        // the scenes shown
    std::atomic<uint64_t> toured[Slots];        // the controls the tour has tried (see Explorer::tour)
    std::atomic<uint64_t> touredStates[Slots];  // the states the tour has tried the controls of
    std::atomic<int> spareWorkers;
    std::atomic<uint64_t> steps;
    std::atomic<uint64_t> touredSteps;
    std::atomic<int64_t> touredNanoseconds;  // the tour's processor time
    std::atomic<int64_t> touredWall;         // and its time on the clock
    // The walk's time is the processor time its processes have spent (nanoseconds, each process adds its
    // own as it goes): on a busy machine the walk takes longer but goes as far. No step is begun after
    // `deadline` of it, nor after `wallDeadline` on the steady clock.
    std::atomic<int64_t> spent;
    std::atomic<int64_t> deadline;
    std::atomic<int64_t> wallDeadline;

    // The slot of `key` in `table`, taken for it when new; `added` tells which.
    static size_t slot(std::atomic<uint64_t>* table, uint64_t key, bool& added) {
        key |= 1;  // never the empty slot's 0
        for (size_t i = key % Slots, tries = 0; tries < Slots; i = (i + 1) % Slots, ++tries) {
            uint64_t expected = 0;
            if (table[i].compare_exchange_strong(expected, key)) {
                added = true;
                return i;
            }
            if (expected == key) {
                added = false;
                return i;
            }
        }
        added = false;
        return 0;  // full: taken as seen, so the walk ends rather than loops
    }

    // Whether `key` is in `table`, without taking a slot.
    static bool has(const std::atomic<uint64_t>* table, uint64_t key) {
        key |= 1;
        for (size_t i = key % Slots, tries = 0; tries < Slots; i = (i + 1) % Slots, ++tries) {
            const uint64_t there = table[i].load();
            if (there == key) return true;
            if (there == 0) return false;
        }
        return true;
    }
};
static_assert(std::atomic<uint64_t>::is_always_lock_free && std::atomic<int>::is_always_lock_free);

Shared* shared = nullptr;
int outputFd = -1;         // the walk's record, appended to by every process
int64_t walkBegan = 0;     // steady clock, nanoseconds
bool holdsWorker = false;  // this process took one of the spare workers and gives it back when it ends
int64_t charged = 0;       // the processor time of this process added to the walk's so far

const uint64_t AwayKey = mix(0, std::string("away"));

}  // namespace

namespace {

bool triedAnywhere(const std::string& identity) {
    return shared && !identity.empty() && Shared::has(shared->tried, mix(0, identity));
}

void markTried(const std::string& identity) {
    bool added = false;
    if (shared && !identity.empty()) Shared::slot(shared->tried, mix(0, identity), added);
}

bool pinLockTried() {
    return shared && Shared::has(shared->states, AwayKey);
}

// MURVEL_WALK_TRACE=1: what each step and each screen's preparation took, on the standard error.
void trace(const char* what, int64_t since, const Path& path);

int64_t steadyNow() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// One line of the record, written at once so that the lines of processes never mix.
void emit(const std::string& line) {
    std::string text = line + "\n";
    for (size_t written = 0; written < text.size();) {
        ssize_t n = ::write(outputFd, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        written += static_cast<size_t>(n);
    }
}

double seconds(const timeval& t) {
    return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6;
}

// The processor time of this process (a child's starts at its fork).
float processorSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<float>(seconds(usage.ru_utime) + seconds(usage.ru_stime));
}

// The walk's time now (see Shared::spent), this process's processor time added first.
int64_t walkNow() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const auto mine = static_cast<int64_t>((seconds(usage.ru_utime) + seconds(usage.ru_stime)) * 1e9);
    if (shared && mine > charged) shared->spent.fetch_add(mine - charged);
    charged = std::max(charged, mine);
    return shared ? shared->spent.load() : 0;
}

void trace(const char* what, int64_t since, const Path& path) {
    static const bool on = std::getenv("MURVEL_WALK_TRACE") != nullptr;
    if (!on) return;
    // The process's own processor time (a child's starts at its fork), apart from the wall time: on a
    // loaded machine the two tell waiting for a processor from work.
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    std::fprintf(stderr, "walk: at %5.1f s: %6.3f s (user %.3f s, system %.3f s, %ld page faults) %s %s\n",
                 (steadyNow() - walkBegan) / 1e9, (steadyNow() - since) / 1e9, seconds(usage.ru_utime),
                 seconds(usage.ru_stime), usage.ru_minflt + usage.ru_majflt, what, describe(path).c_str());
}

// Paths in the record: the steps' fields apart by 0x1e, the steps by 0x1f; a step's kind by a letter.
constexpr const char* Kinds = "TLAKFQSB";
std::string kindName(Step::Kind kind) {
    return std::string(1, Kinds[kind]);
}
Step::Kind kindOf(const std::string& name) {
    const auto at = std::string_view(Kinds).find(name.empty() ? 'T' : name[0]);
    return at == std::string_view::npos ? Step::Tap : static_cast<Step::Kind>(at);
}

std::string encode(const Path& path) {
    std::string text;
    for (const auto& step : path) {
        if (!text.empty()) text += '\x1f';
        text += kindName(step.kind) + '\x1e' + std::to_string(step.point.x) + '\x1e' +
                std::to_string(step.point.y) + '\x1e' + step.hitClass + '\x1e' + step.label;
    }
    return text;
}

Path decode(const std::string& text) {
    Path path;
    if (text.empty()) return path;
    for (const auto& field : split(text, '\x1f')) {
        auto parts = split(field, '\x1e');
        if (parts.size() < 5) continue;
        Step step;
        step.kind = kindOf(parts[0]);
        step.point = {std::strtod(parts[1].c_str(), nullptr), std::strtod(parts[2].c_str(), nullptr)};
        step.hitClass = parts[3];
        step.label = parts[4];
        path.push_back(step);
    }
    return path;
}

// A step is ended (see limitStep) after its limit of processor time, or after this many times its limit on
// the clock.
constexpr unsigned StepClockFactor = 2;

// Ends this process once it has spent `seconds` more of processor time (SIGPROF), or once StepClockFactor
// times as long has passed on the clock (SIGALRM): a step that never ends works on or waits for ever, while a
// busy machine only makes a step take longer on the clock. 0 lifts both.
void limitStep(unsigned seconds) {
    itimerval limit{};
    limit.it_value.tv_sec = seconds;
    ::setitimer(ITIMER_PROF, &limit, nullptr);
    ::alarm(seconds * StepClockFactor);
}

// How a child ended, in words; empty when it returned normally.
std::string howEnded(int status, unsigned limitSeconds) {
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGPROF)
        return "no end within " + std::to_string(limitSeconds) + " s of processor time";
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM)
        return "no end within " + std::to_string(limitSeconds * StepClockFactor) + " s";
    if (WIFSIGNALED(status)) return std::string("signal ") + strsignal(WTERMSIG(status));
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "exit status " + std::to_string(WEXITSTATUS(status));
    return {};
}

// Forks; the child runs `body` and ends there (giving back its worker when it took one).
pid_t forkChild(bool worker, const std::function<void()>& body) {
    std::fflush(nullptr);
    pid_t child = ::fork();
    if (child != 0) return child;
    // Ends with the walk.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    holdsWorker = worker;
    charged = 0;  // a child's processor time starts at the fork
    // Pixel memory kept from the parent's bitmaps is not reused here.
    gfx::BitmapMemory::releaseKept();
    try {
        body();
    } catch (const std::exception& e) {
        emit("E\t\t" + oneLine(e.what(), 300));
    }
    if (holdsWorker) shared->spareWorkers.fetch_add(1);
    walkNow();
    std::fflush(nullptr);
    ::_exit(0);
}

// Runs `body` in a child and answers what it returned, or nothing when the child did not end normally.
std::optional<std::string> inChild(const std::function<std::string()>& body, unsigned limitSeconds) {
    int ends[2];
    if (::pipe(ends) != 0) return std::nullopt;
    pid_t child = forkChild(false, [&] {
        ::close(ends[0]);
        limitStep(limitSeconds);
        std::string text = body();
        for (size_t written = 0; written < text.size();) {
            ssize_t n = ::write(ends[1], text.data() + written, text.size() - written);
            if (n <= 0) break;
            written += static_cast<size_t>(n);
        }
    });
    ::close(ends[1]);
    std::string text;
    char buffer[4096];
    for (ssize_t n; child > 0 && (n = ::read(ends[0], buffer, sizeof buffer)) != 0;) {
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        text.append(buffer, static_cast<size_t>(n));
    }
    ::close(ends[0]);
    int status = 0;
    while (child > 0 && ::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (child < 0 || !howEnded(status, limitSeconds).empty()) return std::nullopt;
    return text;
}

// A hash of the composed picture of the front window: what a person sees, views that draw themselves
// included.
uint64_t pictureHash() {
    auto window = frontWindow();
    if (!window) return 0;
    auto image = views::Renderer::snapshot(*window, 0.5, true);
    if (!image) return 0;
    cairo_surface_t* surface = image->surface();
    cairo_surface_flush(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const int width = cairo_image_surface_get_width(surface),
              height = cairo_image_surface_get_height(surface);
    uint64_t hash = 0;
    for (int y = 0; data && y < height; ++y) {
        const auto* row =
            reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * static_cast<size_t>(stride));
        for (int x = 0; x < width; ++x) hash = mix(hash, row[x]);
    }
    return hash;
}

// The screen as it was before a step, and as it became with time alone.
struct Baseline {
    uint64_t signature = 0, idleSignature = 0;
    uint64_t picture = 0, idlePicture = 0;
};

}  // namespace

// The exploration of the screen a process shows, in two rounds. First each control is tried in a child of its
// own, which reports what the touch did; a child whose touch led to a state that no process of the walk has
// claimed yet claims it and waits. Then each waiting child explores its state in turn: those that show a new
// screen first, with the time this one has, then those that show a screen again with other controls, each
// with a share of the time left. No step is taken twice. Children run one at a time, besides those that could
// take a spare worker.
struct ApplicationWalk::Explorer {
    Context& c;
    const Limits& limits;
    const std::string& pictures;

    // What a child that claimed a state says: that it goes on at once ('G': going deep, a narrow new screen
    // or a form just filled in), or whether it shows a scene first ('S'), a screen first ('N') or a known
    // screen with other controls ('C'); and the processor time its step took (of equals, the states that
    // cost less to reach are explored first: their steps tend to cost less too).
    struct Report {
        char what;
        float cost;
    };

    // What a waiting child is told: until when to explore, and whether it works beside its parent.
    struct Go {
        int64_t end;
        bool worker;
    };

    static bool timeLeft(int64_t end) {
        return walkNow() < std::min(end, shared->deadline.load()) &&
               steadyNow() < shared->wallDeadline.load();
    }

    static bool writeAll(int fd, const void* data, size_t size) {
        for (size_t done = 0; done < size;) {
            ssize_t n = ::write(fd, static_cast<const char*>(data) + done, size - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            done += static_cast<size_t>(n);
        }
        return true;
    }
    static ssize_t readSome(int fd, void* data, size_t size) {
        ssize_t n;
        while ((n = ::read(fd, data, size)) < 0 && errno == EINTR) {
        }
        return n;
    }

    // Takes the last step of `next` on the screen `baseline` describes and records what it did (whether it
    // changed the screen, the screen and scenes it led to, what was logged since `logMark`): the screen it
    // led to when it changed something, else nothing.
    std::optional<Context::Look> takeAndRecord(const Path& next, const Baseline& baseline, size_t logMark) {
        const Step& step = next.back();
        const std::string where = encode(next);
        if (!c.take(step, limits.settleSeconds)) {
            emit("P\t" + where + "\t\"" + step.label + "\" no longer there");
            return std::nullopt;
        }
        shared->steps.fetch_add(1);
        waitWhileWaiting(WaitingSeconds);
        auto after = c.look();
        bool changed = after.signature != baseline.signature && after.signature != baseline.idleSignature;
        if (!changed) {
            // The same views: whatever draws itself may still have changed.
            const uint64_t picture = pictureHash();
            changed = picture != baseline.picture && picture != baseline.idlePicture;
        }
        std::string scenes;
        for (const auto& scene : after.scenes) scenes += (scenes.empty() ? "" : "|") + scene;
        emit("R\t" + where + "\t" + (changed ? "1" : "0") + "\t" + after.screen + "\t" + scenes + "\t" +
             step.identity);
        for (const auto& text : c.loggedSince(logMark)) emit("L\t" + where + "\t" + text);
        if (!changed) return std::nullopt;
        return after;
    }

    // In the child that took `step` from the screen `path` led to: what the touch did; when it led to a new
    // state, the child says so on `report` and waits on `go` to explore it.
    void tryStep(const Path& path, const Step& step, const Baseline& baseline, size_t logMark, int report,
                 int go) {
        Path next = path;
        next.push_back(step);
        limitStep(limits.stepSeconds);
        const int64_t began = steadyNow();
        const auto after = takeAndRecord(next, baseline, logMark);
        trace("take", began, next);
        if (!after || next.size() >= limits.maxDepth) return;
        const auto steps = c.controls(limits);
        const auto visits = claim(*after, steps, next);
        if (!visits) return;
        std::set<std::string> seen;
        const auto fresh = static_cast<uint32_t>(
            std::count_if(steps.begin(), steps.end(), [&](const Step& s) { return isFresh(s, seen); }));
        // A screen seen before is explored again only for controls new to the walk (the multi-select bar's
        // buttons once a card is selected), and only as many times.
        if (*visits > 0 && (fresh == 0 || *visits > limits.variantsPerScreen)) return;
        // A scene no process has shown yet makes the state the most worth exploring.
        const bool newScene = marksNewScene(*after);
        trace("claimed", began, next);
        // Waits, working no more; or goes on at once when its screen is new and offers only a few controls.
        limitStep(0);
        if (holdsWorker) shared->spareWorkers.fetch_add(1);
        holdsWorker = false;
        Go told{};
        // (A form filled in is sent on before anything else is tried on its screen.)
        const bool atOnce = limits.depthFirst || step.kind == Step::Fill ||
                            (*visits == 0 && steps.size() <= limits.narrowControls);
        const Report said{atOnce ? 'G' : newScene ? 'S' : *visits == 0 ? 'N' : 'C', processorSeconds()};
        if (!writeAll(report, &said, sizeof said) ||
            readSome(go, &told, sizeof told) != static_cast<ssize_t>(sizeof told))
            return;
        ::close(report);
        ::close(go);
        if (told.end == 0) return;
        holdsWorker = told.worker;
        explore(next, *after, told.end);
    }

    // Whether a step goes to a screen of the application's own navigation: the side menu's rows, and the
    // root container's bars (the menu button, the bottom bar, the sub-menu).
    static bool navigates(const Step& step) {
        return step.identity.rfind("MenuViewController: ", 0) == 0 ||
               step.identity.rfind("WheelsMenuViewController: ", 0) == 0;
    }

    // The baseline of the screen this process shows (`rested`, at rest after a step's settling): what a step
    // must change, and what time alone makes of the screen.
    Baseline baselineOf(const Context::Look& rested) {
        Baseline baseline;
        baseline.signature = baseline.idleSignature = rested.signature;
        baseline.picture = baseline.idlePicture = pictureHash();
        std::optional<std::string> idle;
        if (!limits.depthFirst && !restsFor(limits.settleSeconds + Frame * 2))
            idle = inChild(
                [&] {
                    settle(limits.settleSeconds + Frame * 2);
                    return std::to_string(c.look().signature) + " " + std::to_string(pictureHash());
                },
                limits.stepSeconds);
        if (idle) {
            std::istringstream in(*idle);
            in >> baseline.idleSignature >> baseline.idlePicture;
        }
        return baseline;
    }

    // Lets time finish what the step that `path` ends with began, within a step's limit; what is logged
    // meanwhile goes to the record.
    void settleAfterStep(const Path& path) {
        const size_t settleMark = c.log.entries().size();
        limitStep(limits.stepSeconds);
        settle(limits.settleSeconds);
        limitStep(0);
        for (const auto& text : c.loggedSince(settleMark)) emit("L\t" + encode(path) + "\t" + text);
    }

    // The tour, before the walk goes deep: on the screen this process shows (which `path` led to), every
    // control that the tour has not tried on another screen is tried once, each in a child of its own, one
    // after the other; a child whose touch went through the application's navigation (or uncovered
    // navigation not toured yet, as closing a first-use hint does) to a state the tour has not seen tours
    // that state in turn. So every control of every screen that the side menu, the bottom bar and the
    // sub-menu reach is tried, whatever the time, and the same on every run. Its processor time is not the
    // walk's budget (which goes to the depth after it); each step keeps its own limit.
    void tour(const Path& path, bool atRest) {
        if (!atRest) settleAfterStep(path);
        const auto rested = c.look();
        const size_t logMark = c.log.entries().size();
        Limits every = limits;
        every.maxControlsPerScreen = std::numeric_limits<size_t>::max();
        const std::vector<Step> steps = c.controls(every);
        const Baseline baseline = baselineOf(rested);
        std::vector<std::pair<pid_t, Path>> besides;
        for (const auto& step : steps) {
            if (step.kind == Step::Scroll || step.kind == Step::Away) continue;
            // A control is the same wherever it shows; what has no identity (a fill, a keypad, a message
            // box's answer) is the same on the same screen. The rows of the navigation are each their own,
            // by their words, although they are alike (the side menu's rows are items of one kind).
            const std::string words = step.label.substr(0, step.label.rfind(" @"));
            const std::string key = step.identity.empty() ? rested.screen + "|" + step.label
                                    : navigates(step)     ? step.identity + "|" + words
                                                          : step.identity;
            bool added = false;
            Shared::slot(shared->toured, mix(0, key), added);
            if (!added) continue;
            Path next = path;
            next.push_back(step);
            // Beside this process when a worker is spare, else while it waits.
            const bool worker = takeSpareWorker();
            const pid_t child = forkChild(worker, [&] {
                limitStep(limits.stepSeconds);
                shared->touredSteps.fetch_add(1);
                const auto after = takeAndRecord(next, baseline, logMark);
                if (!after || next.size() >= TourDepth) return;
                const auto offered = c.controls(every);
                const bool uncovers = std::any_of(offered.begin(), offered.end(), [](const Step& other) {
                    return navigates(other) &&
                           !Shared::has(
                               shared->toured,
                               mix(0, other.identity + "|" + other.label.substr(0, other.label.rfind(" @"))));
                });
                if (!navigates(step) && !uncovers) return;
                bool isNew = false;
                Shared::slot(shared->touredStates, Context::stateKey(*after, offered), isNew);
                if (!isNew) return;
                // (The screens table, not its visits: the depth after the tour explores the screen anew.)
                bool newScreen = false;
                Shared::slot(shared->screens, mix(0, after->screen), newScreen);
                if (newScreen) {
                    emit("N\t" + encode(next) + "\t" + after->screen);
                    Context::picture(pictures, next);
                }
                limitStep(0);
                tour(next, false);
            });
            if (child < 0) {
                if (worker) shared->spareWorkers.fetch_add(1);
                emit("X\t" + encode(next) + "\tno fork");
                continue;
            }
            if (worker)
                besides.emplace_back(child, next);
            else
                waitForTour(child, next);
        }
        for (const auto& [child, next] : besides) waitForTour(child, next);
    }

    // Waits for a child of the tour to end; one that did not end normally is a finding.
    void waitForTour(pid_t child, const Path& next) {
        int status = 0;
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        if (auto how = howEnded(status, limits.stepSeconds); !how.empty())
            emit("X\t" + encode(next) + "\t" + how);
    }

    // Takes one of the spare workers, when one is.
    static bool takeSpareWorker() {
        for (int spare = shared->spareWorkers.load(); spare > 0;)
            if (shared->spareWorkers.compare_exchange_weak(spare, spare - 1)) return true;
        return false;
    }

    // Claims the state `look` shows with the controls `steps` for this process, which `path` led to: the
    // number of times its screen had been claimed before (a picture of it is kept the first time), or
    // nothing when another process has claimed the state already.
    std::optional<uint32_t> claim(const Context::Look& look, const std::vector<Step>& steps,
                                  const Path& path) {
        bool added = false;
        Shared::slot(shared->states, Context::stateKey(look, steps), added);
        if (!added) return std::nullopt;
        const size_t screen = Shared::slot(shared->screens, mix(0, look.screen), added);
        const uint32_t visits = shared->screenVisits[screen].fetch_add(1);
        if (visits == 0) {
            emit("N\t" + encode(path) + "\t" + look.screen);
            Context::picture(pictures, path);
        }
        return visits;
    }

    // Takes the scenes `look` shows as shown: whether one of them no process had shown before.
    static bool marksNewScene(const Context::Look& look) {
        bool newScene = false;
        for (const auto& scene : look.scenes) {
            bool added = false;
            Shared::slot(shared->scenes, mix(0, scene), added);
            newScene = newScene || added;
        }
        return newScene;
    }

    // Starts the application in the state `begin` names (empty: signed in, onboarding done; else a first
    // start) and explores it until the walk's deadline.
    // `toured` (the start signed in): the tour first (see tour), then the depth with the walk's whole budget,
    // and `afterTour` run when the tour has ended (the first start's walk is let go).
    void startAndExplore(const Path& begin, bool toured = false,
                         const std::function<void()>& afterTour = {}) {
        c.launch(!begin.empty());
        const std::string where = encode(begin);
        for (const auto& text : c.loggedSince(0)) emit("L\t" + where + "\t" + text);
        const auto start = c.look();
        std::string scenes;
        for (const auto& scene : start.scenes) scenes += (scenes.empty() ? "" : "|") + scene;
        emit("R\t" + where + "\t1\t" + start.screen + "\t" + scenes);
        if (toured) {
            bool added = false;
            Shared::slot(shared->touredStates, Context::stateKey(start, c.controls(limits)), added);
            const int64_t began = walkNow();
            tour(begin, true);
            const int64_t spent = walkNow();
            shared->touredNanoseconds = spent - began;
            shared->deadline = spent + static_cast<int64_t>(limits.processorSeconds * 1e9);
            shared->wallDeadline = steadyNow() + static_cast<int64_t>(limits.maxSeconds * 1e9);
            if (afterTour) afterTour();
        }
        if (!claim(start, c.controls(limits), begin)) return;
        marksNewScene(start);
        explore(begin, start, shared->deadline.load(), true);
    }

    // Explores the screen this process shows now, which `path` led to, until `end` at most; `atRest` when
    // time alone changes nothing on it any more (the start, settled on launching).
    void explore(const Path& path, const Context::Look& before, int64_t end, bool atRest = false) {
        const int64_t began = steadyNow();
        // Time alone first finishes what the step began (pictures still arriving, a loader's fade): once
        // here rather than again in every child that tries a control of this screen.
        Context::Look rested = before;
        if (!atRest) {
            settleAfterStep(path);
            rested = c.look();
        }
        const size_t logMark = c.log.entries().size();
        // Going deep, the first start's pages are tried in their own order, the way on first and a page's way
        // back (to a page walked already) last; else the controls no screen has offered yet first.
        std::vector<Step> steps = c.controls(limits, !limits.depthFirst);
        if (limits.depthFirst)
            std::stable_partition(steps.begin(), steps.end(),
                                  [](const Step& step) { return !goesBack(step); });
        if (c.pinSet()) {
            bool added = false;
            Shared::slot(shared->states, AwayKey, added);
            if (added)
                steps.insert(steps.begin(),
                             Step{Step::Away, {}, "", "leave for five minutes and come back", {}});
        }
        // What settling alone changes (a clock, a loader): a step that changes no more changed nothing. A
        // screen at rest (no layout asked for, nothing due on the clock) stands for itself, and so does every
        // screen going deep, where what matters is where a step leads and each state is tried once.
        const Baseline baseline = baselineOf(rested);
        trace("prepared", began, path);

        struct Child {
            pid_t pid = -1;
            bool worker = false;
            size_t step = 0;
            int report = -1;         // read: a Report when it waits (tryStep), nothing when it ends
            int go = -1;             // write: a Go
            bool newScreen = false;  // its state is the first of its screen
            bool newScene = false;   // it shows a scene first
            float cost = 0;          // the processor time its step took
        };
        std::vector<Child> trying, waiting, exploring;
        auto pathTo = [&](size_t i) {
            Path next = path;
            next.push_back(steps[i]);
            return next;
        };
        auto closeFd = [](int& fd) {
            if (fd >= 0) ::close(fd);
            fd = -1;
        };
        auto waitFor = [&](Child& child, int options) {
            int status = 0;
            pid_t done;
            while ((done = ::waitpid(child.pid, &status, options)) < 0 && errno == EINTR) {
            }
            if (done == 0) return false;
            const std::string how = done > 0 ? howEnded(status, limits.stepSeconds) : std::string();
            if (!how.empty()) {
                emit("X\t" + encode(pathTo(child.step)) + "\t" + how);
                if (child.worker) shared->spareWorkers.fetch_add(1);
            }
            closeFd(child.report);
            closeFd(child.go);
            return true;
        };
        auto takeWorker = [] {
            for (int spare = shared->spareWorkers.load(); spare > 0;)
                if (shared->spareWorkers.compare_exchange_weak(spare, spare - 1)) return true;
            return false;
        };
        // Tells a waiting child to explore its state until `until`: beside this process when a worker is
        // spare, else while this one waits for it.
        auto goOn = [&](Child& child, int64_t until) {
            const Go told{until, !limits.depthFirst && takeWorker()};
            child.worker = told.worker;
            const bool sent = writeAll(child.go, &told, sizeof told);
            closeFd(child.go);
            if (!sent && child.worker) shared->spareWorkers.fetch_add(1), child.worker = false;
            if (child.worker)
                exploring.push_back(child);
            else
                waitFor(child, 0);
        };
        // A trying child has ended or waits; false while it still works (and `block` is false). One that
        // reached a new screen with few controls goes on at once, for a short while (a narrow screen may
        // still open a wide one: its breadth waits its turn); going deep, every child goes on at once.
        auto settled = [&](Child& child, bool block) {
            pollfd fd{child.report, POLLIN, 0};
            if (!block && ::poll(&fd, 1, 0) == 0) return false;
            Report said{};
            if (readSome(child.report, &said, sizeof said) == static_cast<ssize_t>(sizeof said)) {
                child.newScreen = said.what != 'C';
                child.newScene = said.what == 'S';
                child.cost = said.cost;
                const int64_t until = std::min(end, shared->deadline.load());
                if (said.what == 'G' && limits.depthFirst)
                    goOn(child, until);
                else if (said.what == 'G')
                    goOn(child,
                         std::min(until, walkNow() + static_cast<int64_t>(limits.narrowSeconds * 1e9)));
                else
                    waiting.push_back(child);
                return true;
            }
            return waitFor(child, 0);
        };
        auto sweep = [&](std::vector<Child>& children, bool block) {
            for (auto it = children.begin(); it != children.end();)
                it = (&children == &trying ? settled(*it, block) : waitFor(*it, block ? 0 : WNOHANG))
                         ? children.erase(it)
                         : it + 1;
        };

        // Two rounds: the controls that no screen has offered yet, with the states they lead to; then those
        // tried on another screen already (the same bars and menus on every screen), with theirs, as time
        // allows. Going deep, one round in the screen's own order, which leaves what is fresh to the other
        // start.
        std::vector<size_t> fresh, triedElsewhere;
        std::set<std::string> seen;
        for (size_t i = 0; i < steps.size(); ++i)
            (limits.depthFirst || isFresh(steps[i], seen) ? fresh : triedElsewhere).push_back(i);
        // All of this screen's controls count as tried at once: a screen one of them leads to, explored
        // before the others are tried here (a narrow one), follows them only to screens new to the walk.
        if (!limits.depthFirst)
            for (const auto& step : steps) markTried(step.identity);
        for (const auto* round : {&fresh, &triedElsewhere}) {
            for (size_t i : *round) {
                if (!timeLeft(end)) break;
                sweep(trying, false);
                sweep(exploring, false);
                int report[2], go[2];
                if (::pipe(report) != 0) continue;
                if (::pipe(go) != 0) {
                    ::close(report[0]);
                    ::close(report[1]);
                    continue;
                }
                Child child;
                child.step = i;
                // Going deep, one control after the other, in order: the first that leads on is followed.
                child.worker = !limits.depthFirst && takeWorker();
                child.pid = forkChild(child.worker, [&, i] {
                    ::close(report[0]);
                    ::close(go[1]);
                    for (auto* children : {&trying, &waiting, &exploring})
                        for (auto& other : *children) closeFd(other.report), closeFd(other.go);
                    tryStep(path, steps[i], baseline, logMark, report[1], go[0]);
                });
                ::close(report[1]);
                ::close(go[0]);
                child.report = report[0];
                child.go = go[1];
                if (child.pid < 0) {
                    if (child.worker) shared->spareWorkers.fetch_add(1);
                    closeFd(child.report);
                    closeFd(child.go);
                    emit("X\t" + encode(pathTo(i)) + "\tno fork");
                    continue;
                }
                if (child.worker)
                    trying.push_back(child);
                else
                    settled(child, true);
            }
            sweep(trying, true);
            // States that show a scene first, then new screens (a screen may be only a new combination of
            // known views), then the same screens with other controls; each with an even share of the
            // time left (what one leaves unused goes to those after it), so that one deep branch (the
            // account's screens) does not take the time of its siblings (the feed, places, topics).
            std::sort(waiting.begin(), waiting.end(), [](const Child& a, const Child& b) {
                return std::make_tuple(!a.newScene, !a.newScreen, a.cost, a.step) <
                       std::make_tuple(!b.newScene, !b.newScreen, b.cost, b.step);
            });
            for (size_t k = 0; k < waiting.size(); ++k) {
                Child& child = waiting[k];
                sweep(exploring, false);
                if (!timeLeft(end)) {
                    const Go stop{0, false};
                    writeAll(child.go, &stop, sizeof stop);
                    waitFor(child, 0);
                    continue;
                }
                const int64_t now = walkNow();
                const int64_t until = std::min(end, shared->deadline.load());
                // Twice an even share (a state whose branch ends early leaves its time to those after it,
                // but one after it that ends early cannot give time back).
                const double share = 2.0 / static_cast<double>(waiting.size() - k);
                goOn(child, now + std::min(until - now, static_cast<int64_t>(share * (until - now))));
            }
            sweep(exploring, true);
            waiting.clear();
        }
    }
};

Limits firstStartLimits(Limits limits) {
    // From the launch to the first primary view the pages are a dozen steps and more.
    limits.maxDepth += 12;
    limits.cellsPerList = 1;
    // The account page alone is met filled in, with the terms ticked, in the log-in section...
    limits.variantsPerScreen += 6;
    // Every state new to the walk is explored at once, with all the time left: the next page is what
    // matters, not the breadth of each (the account page filled in, then the terms ticked, then the account
    // made: each a state of the same page).
    limits.depthFirst = true;
    return limits;
}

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
    // The archive in memory: each process of the walk changes a copy of its own.
    c.transport =
        std::make_shared<backend::InProcessTransport>(dataDir.string(), backend::Sqlite::Storage::MemoryCopy);
    c.transport->commands().setAttachSampleAccount(true);
    net::Transport::setDefault(c.transport);
    murvel::BackendURL::load(std::string(backend::InProcessTransport::Origin) + "/Vello/");
    // The walk starts no desktop program: a mail to share goes to `true`, a file to save stays in the walk's
    // own folder.
    device::ShareSheet::setMailProgramForTesting("true");
    device::ShareSheet::setSaveFolderForTesting(c.folder.root() / "saved");
    views::Storyboard::setInstantiationObserver([&c](const std::string& storyboard,
                                                     const std::string& identifier,
                                                     views::ViewController& controller) {
        auto& made = c.made[&controller];
        auto owner = controller.weak_from_this().lock();
        if (made.controller.lock() != owner) made = {owner, {}};
        made.scenes.push_back(storyboard + "/" + identifier);
    });
    // The record every process appends to, and the memory they share.
    const auto recordFile = c.folder.root() / "walk-record";
    outputFd = ::open(recordFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0600);
    void* memory = ::mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (outputFd < 0 || memory == MAP_FAILED) throw std::runtime_error("the walk cannot keep its record");
    shared = new (memory) Shared();
    shared->spareWorkers = static_cast<int>(limits_.parallel) - 1;
    walkBegan = steadyNow();
    charged = 0;
    walkNow();  // what starting cost so far is not the walk's
    shared->spent = 0;
    shared->deadline = static_cast<int64_t>(limits_.processorSeconds * 1e9);
    shared->wallDeadline = walkBegan + static_cast<int64_t>(limits_.maxSeconds * 1e9);

    // The first start walks beside the start signed in, in a process of its own that holds a worker (when
    // one is spare).
    const Path firstStart{Step{Step::Begin, {}, "", "first start, no account", {}}};
    const Limits firstStartBounds = firstStartLimits(limits_);
    pid_t firstStartWalk = -1;
    // The first start waits for the tour of the start signed in (which has every worker meanwhile), then
    // takes a worker of the depth's.
    int letGo[2] = {-1, -1};
    if (limits_.firstStart && limits_.parallel > 1 && ::pipe(letGo) == 0) {
        firstStartWalk = forkChild(true, [&] {
            ::close(letGo[1]);
            char go = 0;
            while (::read(letGo[0], &go, 1) < 0 && errno == EINTR) {
            }
            ::close(letGo[0]);
            if (go != 'g') {
                holdsWorker = false;  // never let go: it took no worker
                return;
            }
            // The signed-in start reaches most of the application: on a busy machine it goes first.
            ::setpriority(PRIO_PROCESS, 0, FirstStartNiceness);
            Explorer{c, firstStartBounds, pictures}.startAndExplore(firstStart);
        });
        ::close(letGo[0]);
        if (firstStartWalk < 0) ::close(letGo[1]), letGo[1] = -1;
    }
    const auto tourBegan = steadyNow();
    Explorer{c, limits_, pictures}.startAndExplore({}, true, [&] {
        shared->touredWall = steadyNow() - tourBegan;
        if (letGo[1] < 0) return;
        shared->spareWorkers.fetch_sub(1);
        const char go = 'g';
        if (::write(letGo[1], &go, 1) != 1) shared->spareWorkers.fetch_add(1);
        ::close(letGo[1]);
        letGo[1] = -1;
    });
    if (letGo[1] >= 0) ::close(letGo[1]);
    if (firstStartWalk > 0) {
        int status = 0;
        while (::waitpid(firstStartWalk, &status, 0) < 0 && errno == EINTR) {
        }
        if (auto how = howEnded(status, limits_.stepSeconds); !how.empty())
            emit("X\t" + encode(firstStart) + "\t" + how);
    }
    for (const auto& [storyboard, identifier] : views::Storyboard::registeredScenes())
        findings.registeredScenes.insert(storyboard + "/" + identifier);
    findings.stepsTried = shared->steps.load();
    findings.stepsToured = shared->touredSteps.load();
    findings.tourProcessorSeconds = static_cast<double>(shared->touredNanoseconds.load()) / 1e9;
    findings.tourSeconds = static_cast<double>(shared->touredWall.load()) / 1e9;
    findings.processorSeconds = static_cast<double>(shared->spent.load()) / 1e9;
    ::close(outputFd);
    outputFd = -1;
    shared->~Shared();
    ::munmap(memory, sizeof(Shared));
    shared = nullptr;

    std::ifstream record(recordFile);
    std::set<std::pair<std::string, std::string>> unchangedSeen;
    std::set<std::string> loggedSeen;
    // Paths found later may be longer than one found first by another process: the shortest is kept.
    auto keepShortest = [](std::map<std::string, Path>& map, const std::string& key, const Path& path) {
        auto [it, isNew] = map.emplace(key, path);
        if (!isNew && path.size() < it->second.size()) it->second = path;
    };
    for (std::string line; std::getline(record, line);) {
        auto fields = split(line, '\t');
        if (fields.size() < 3) continue;
        const std::string& type = fields[0];
        const Path path = decode(fields[1]);
        if (type == "P") {
            findings.replayProblems.push_back(describe(path) + ": " + fields[2]);
        } else if (type == "E") {
            findings.crashes.push_back({"exception: " + fields[2], path});
        } else if (type == "L") {
            if (loggedSeen.insert(fields[2]).second) findings.logged.push_back({fields[2], path});
        } else if (type == "X") {
            findings.crashes.push_back({fields[2], path});
        } else if (type == "N") {
            keepShortest(findings.screens, fields[2], path);
        } else if (type == "R" && fields.size() >= 4) {
            const std::string& screen = fields[3];
            if (fields[2] == "0") {
                if (unchangedSeen.insert({screen, path.back().label}).second)
                    findings.unchanged.push_back({screen, path, fields.size() >= 6 ? fields[5] : ""});
                continue;
            }
            if (fields.size() >= 5)
                for (const auto& scene : split(fields[4], '|'))
                    if (!scene.empty()) keepShortest(findings.scenes, scene, path);
        }
    }
    findings.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    walkClock = nullptr;
    return findings;
}

}  // namespace walk
