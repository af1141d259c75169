/*
 * Builds a throwaway desktop for one run of the application and then works its window from
 * outside. start() fills a session in dependency order: display, backend, home folder, frame log,
 * stored preferences, and last the process, whose environment and arguments draw on all of these.
 * Input methods scale points to pixels, send the event and raise a counter. The quiet checks
 * compare those counters with what the frame log has recorded, so input sent straight through
 * display() is not accounted for. Waiting goes through waitUntil(), which also gives up once the
 * process has ended.
 */
#include "WindowSession.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>

#include "support/Spawn.h"
#include "support/StandInBackend.h"
#if defined(MURVEL_COPY_SAMPLE_ARCHIVE)
#include "support/SampleArchiveCopy.h"
#else
#include "SampleArchive.h"
#endif

namespace xtest {

std::unique_ptr<WindowSession> WindowSession::start(const Options& options, std::string& problem) {
    std::unique_ptr<WindowSession> session(new WindowSession());
    session->options_ = options;
    // Room around the window: a window that reaches the screen's edge cannot be read back whole.
    int margin = 40 * options.scale;
    // With the default 390 by 844 points, scale 1 asks for a 430 by 884 screen and scale 2 for 860
    // by 1768. This is the one step whose failure comes back as null with `problem`; the throwing
    // filesystem calls further down raise exceptions instead.
    session->display_ = XDisplay::start(options.width * options.scale + margin,
                                        options.height * options.scale + margin, problem);
    if (!session->display_) return nullptr;
    auto dataDir = options.folder / "backend";
#if defined(MURVEL_COPY_SAMPLE_ARCHIVE)
    support::copySampleArchive(dataDir);
    session->backend_ = std::make_unique<support::StandInBackend>(dataDir);
#else
    std::filesystem::create_directories(dataDir);
    session->backend_ = std::make_unique<support::StandInBackend>(dataDir);
    backend::SampleArchive::fill(session->backend_->service().commands());
#endif
    auto& service = session->backend_->service();
    // A device that has been set up before is signed in to the sample account at once.
    service.commands().setAttachSampleAccount(!options.firstStart);
    // The service has to run before the launch below, which passes its base URL and certificate
    // file on the command line.
    service.start(0);
    session->home_ = options.folder / "home";
    std::filesystem::create_directories(session->home_ / "tmp");
    std::filesystem::create_directories(session->home_ / "run");
    // The XDG convention wants a runtime folder that only its owner can enter. Replacing the mode
    // drops whatever group and other bits the umask left.
    std::filesystem::permissions(session->home_ / "run", std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace);
    session->frameLog_ = std::make_unique<FrameLog>(session->home_ / "frames.log");
    auto preferences = session->home_ / ".local/share/murvel/Library/Preferences";
    std::filesystem::create_directories(preferences);
    if (options.firstStart) {
        // Nothing stored yet; the desktop's pictures folder holds six photos.
        std::filesystem::create_directories(session->home_ / "Pictures");
        for (const char* name :
             {"IMG_0102.jpg", "IMG_0103.jpg", "IMG_0106.jpg", "IMG_0107.jpg", "IMG_0108.jpg", "IMG_0111.jpg"})
            std::filesystem::copy_file(options.sourceDir / "resources/samples/photos" / name,
                                       session->home_ / "Pictures" / name);
        // With no extra preferences no file is written at all. The temporary stream closes at the
        // end of the statement, so the text is on disk before the application starts.
        if (!options.preferences.empty())
            std::ofstream(preferences / "com.murvel.Murvel.json") << "{" << options.preferences << "}";
    } else {
        // Onboarding is behind this person: the application starts on its main screen.
        std::ofstream(preferences / "com.murvel.Murvel.json")
            << "{\"OnboardStage\": \"onboardingDone\""
            << (options.preferences.empty() ? "" : ", " + options.preferences) << "}";
    }
    session->application_ =
        session->launch({"--window", "--backend", service.baseUrl(), "--ca-file", service.caFile()});
    return session;
}

// The process goes first, while its display and backend still exist, and waitpid() blocks until it
// has exited. The guard matters: kill() with -1, the value held before launch and after
// applicationRuns() has reaped the child, would signal every process this user may signal.
WindowSession::~WindowSession() {
    if (application_ > 0) {
        ::kill(application_, SIGTERM);
        ::waitpid(application_, nullptr, 0);
    }
    if (backend_) backend_->service().stop();
}

bool WindowSession::waitForWindow(std::chrono::seconds limit) {
    return waitUntil([&] { return frameLog_->frames() > 0 && display_->findWindow("Murvel"); }, limit);
}

// Runs the application's binary with the session's display, home and temporary folders.
pid_t WindowSession::launch(const std::vector<std::string>& arguments) {
    support::Spawn spawn;
    // openURL() comes through here too, so its short-lived process shares the home, runtime folder
    // and settings of the running application.
    spawn.program = options_.binary;
    spawn.arguments = arguments;
    spawn.set = {
        {"DISPLAY", display_->name()},
        {"HOME", home_.string()},
        {"TMPDIR", (home_ / "tmp").string()},
        // The session's own runtime folder, and with it its own socket for URLs handed over: an instance of
        // the application elsewhere on the machine (another test, a benchmark) must not take them.
        {"XDG_RUNTIME_DIR", (home_ / "run").string()},
        {"MURVEL_KEYCHAIN", "files"},
        {"MURVEL_SETTINGS", settingsFile()},
        {"MURVEL_FRAME_LOG", frameLog_->path().string()},
    };
    // The XDG folders would override the defaults under HOME, where start() has put the
    // preferences, and a Wayland display could draw the window away from the private X server.
    spawn.unset = {"WAYLAND_DISPLAY", "SDL_VIDEODRIVER", "XDG_CACHE_HOME",          "XDG_DATA_HOME",
                   "XDG_CONFIG_HOME", "XDG_STATE_HOME",  "DBUS_SESSION_BUS_ADDRESS"};
    spawn.output = spawn.errors = (home_ / "stderr.txt").string();
    return spawn.start();
}

// The build's settings with the session's window scale.
std::string WindowSession::settingsFile() {
    auto path = home_ / "settings.json";
    // Written on the first launch only; later launches reuse the file and leave it unchanged under
    // the running application.
    if (std::filesystem::exists(path)) return path.string();
    std::ifstream in(options_.sourceDir / "resources" / "settings.json");
    std::stringstream text;
    text << in.rdbuf();
    std::string settings = text.str();
    std::string scale = "\"";
    scale += std::to_string(options_.scale);
    scale += '"';
    // The build's own value (usually empty: the display's density) gives way.
    auto key = settings.find("\"windowScale\"");
    // npos passes through these searches: a missing key, colon or quote leaves `end` at npos. For
    // `"windowScale": ""`, `value` is the opening quote and `end` the closing one, so at scale 2
    // both are replaced by `"2"`. This relies on the value being a quoted string.
    auto value = key == std::string::npos ? key : settings.find('"', settings.find(':', key));
    auto end = value == std::string::npos ? value : settings.find('"', value + 1);
    if (end != std::string::npos) {
        settings.replace(value, end + 1 - value, scale);
    } else if (auto brace = settings.find('{'); brace != std::string::npos) {
        std::string member = "\n  \"windowScale\": ";
        member += scale;
        member += ',';
        // Without such a member, one is inserted right after the first brace, its comma parting it
        // from the next member. Text without a brace is written as it was read.
        settings.insert(brace + 1, member);
    }
    std::ofstream(path) << settings;
    return path.string();
}

int WindowSession::openURL(const std::string& url) {
    // Blocks until the second process exits, with no limit of its own.
    pid_t child = launch({"--open-url", url});
    int status = 0;
    ::waitpid(child, &status, 0);
    // A process ended by a signal has no exit status and gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string WindowSession::errors() const {
    std::ifstream in(home_ / "stderr.txt");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string WindowSession::frameLogTail(size_t count) const {
    std::ifstream in(frameLog_->path());
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    std::string tail;
    // The comparison keeps the unsigned subtraction from wrapping: 10 lines with a count of 3
    // start at index 7, while 2 lines start at 0.
    for (size_t i = lines.size() > count ? lines.size() - count : 0; i < lines.size(); ++i)
        tail += lines[i] + "\n";
    return tail;
}

bool WindowSession::applicationRuns() {
    if (application_ <= 0) return false;
    int status = 0;
    // WNOHANG makes this return 0 while the child runs. Once it has ended, this call reaps it, so
    // the pid is forgotten at once: the system may give it to another process, which the
    // destructor must not signal.
    if (::waitpid(application_, &status, WNOHANG) == application_) {
        application_ = -1;
        return false;
    }
    return true;
}

int WindowSession::commandCount(const std::string& command) {
    return backend_->commandsBegun(command);
}

std::string WindowSession::commandsAsked() {
    return backend_->commandsBegunListed();
}

bool WindowSession::waitUntil(const std::function<bool()>& done, std::chrono::seconds limit) {
    auto until = std::chrono::steady_clock::now() + limit;
    // The condition is tested before the process, so one that already holds succeeds even after
    // the application has ended.
    while (!done()) {
        if (!applicationRuns()) return false;
        // An early return without news just loops again. At the deadline the condition gets one
        // last look, in case it came true during the wait.
        if (!frameLog_->waitForMore(until) && std::chrono::steady_clock::now() >= until) return done();
    }
    return true;
}

void WindowSession::tap(int x, int y) {
    display_->click(x * options_.scale, y * options_.scale);
    ++sentUps_;
}

void WindowSession::drag(int x, int fromY, int toY, std::chrono::milliseconds duration, int steps) {
    dragFrom(x, fromY, x, toY, duration, steps);
}

void WindowSession::dragFrom(int fromX, int fromY, int toX, int toY, std::chrono::milliseconds duration,
                             int steps) {
    int s = options_.scale;
    display_->drag(fromX * s, fromY * s, toX * s, toY * s, duration, steps);
    // One release per drag, however many steps the motion has.
    ++sentUps_;
}

void WindowSession::wheel(int x, int y, bool up) {
    // X delivers wheel events to the window under the pointer, so the pointer has to be there
    // first.
    display_->moveTo(x * options_.scale, y * options_.scale);
    display_->wheel(up);
    ++sentWheels_;
}

void WindowSession::type(const std::string& text) {
    // Presses are counted and releases are not, with Shift as a press of its own: "A_b" adds 2 + 2
    // + 1 = 5. inputsHandled() compares this total with the log's "key" entries.
    auto press = [&](const std::string& keysym, bool shifted) {
        if (shifted) {
            display_->key("Shift_L", true);
            ++sentKeys_;
        }
        display_->key(keysym, true);
        display_->key(keysym, false);
        ++sentKeys_;
        if (shifted) display_->key("Shift_L", false);
    };
    // Shifted "2" for "@" and shifted minus for "_" assume a US keyboard layout. Characters
    // outside the handled set are skipped and not counted.
    for (char c : text) {
        if (std::isupper(static_cast<unsigned char>(c)))
            press(std::string(1, static_cast<char>(std::tolower(c))), true);
        else if (std::isalnum(static_cast<unsigned char>(c)))
            press(std::string(1, c), false);
        else if (c == '@')
            press("2", true);
        else if (c == '_')
            press("minus", true);
        else if (c == '.')
            press("period", false);
        else if (c == '-')
            press("minus", false);
        else if (c == ' ')
            press("space", false);
    }
}

size_t WindowSession::lastUpLine() const {
    return sentUps_ ? frameLog_->indexOfInput("up", sentUps_) : std::string::npos;
}

bool WindowSession::inputsHandled() const {
    return frameLog_->inputs("up") >= sentUps_ && frameLog_->inputs("wheel") >= sentWheels_ &&
           frameLog_->inputs("key") >= sentKeys_;
}

bool WindowSession::quietNow(size_t since) const {
    // Checked first so that the lookups below ask for inputs the log already holds.
    if (!inputsHandled()) return false;
    // Quiet has to follow the latest of these lines: with `since` 10, the last "up" at 42 and the
    // last wheel at 57, it is judged from 57. Kinds never sent are left out.
    size_t last = since;
    if (sentUps_) last = std::max(last, frameLog_->indexOfInput("up", sentUps_));
    if (sentWheels_) last = std::max(last, frameLog_->indexOfInput("wheel", sentWheels_));
    if (sentKeys_) last = std::max(last, frameLog_->indexOfInput("key", sentKeys_));
    return frameLog_->quietAfter(last);
}

bool WindowSession::quiet(size_t since, std::chrono::seconds limit) {
    return waitUntil([&] { return quietNow(since); }, limit);
}

}  // namespace xtest
