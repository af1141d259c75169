/*
 * Launches Xvfb as a child process, connects to it through Xlib, sends XTEST input and reads
 * screen pixels back. A caller gets an object from `start()`, then needs a successful
 * `findWindow()` before anything that works in window pixels, because those calls go through the
 * window and title stored in the connection. The destructor ends the connection and then the
 * server. The comparison functions at the end work on captured pictures alone and need no server.
 */
#include "XDisplay.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>

namespace xtest {

struct XDisplay::Connection {
    // Null until `start()` opens it; the destructor checks, since `start()` may drop an object
    // that never connected.
    Display* display = nullptr;
    ::Window window = 0;
    std::string title;
    // The window with the title now: SDL may replace its first window once (when it sets its surface up).
    ::Window live();
    ~Connection() {
        if (display) XCloseDisplay(display);
    }
};

namespace {

std::string findServer() {
    for (const char* path : {"/usr/bin/Xvfb", "/usr/local/bin/Xvfb"}) {
        if (::access(path, X_OK) == 0) return path;
    }
    return {};
}

// X errors (a window gone while it is looked at) are not fatal here.
int ignoreErrors(Display*, XErrorEvent*) {
    // Xlib ignores this value. What matters is that a handler is installed: the default one ends
    // the process.
    return 0;
}

::Window findByTitle(Display* display, ::Window parent, const std::string& title) {
    // Depth first, the parent before its children, so the first match ends the search. 0 means no
    // match.
    char* name = nullptr;
    if (XFetchName(display, parent, &name) && name) {
        bool match = title == name;
        XFree(name);
        if (match) return parent;
    }
    ::Window root = 0, up = 0;
    ::Window* children = nullptr;
    unsigned count = 0;
    // Fails when the window has vanished since its parent was listed; that branch then simply
    // holds no match.
    if (!XQueryTree(display, parent, &root, &up, &children, &count)) return 0;
    ::Window found = 0;
    for (unsigned i = 0; i < count && !found; ++i) found = findByTitle(display, children[i], title);
    if (children) XFree(children);
    return found;
}

}  // namespace

::Window XDisplay::Connection::live() {
    XWindowAttributes a{};
    // The stored window is kept while it is on screen; only otherwise is the tree searched again.
    // If that search finds nothing, the old id stays and the callers' own queries fail on it.
    if (window && XGetWindowAttributes(display, window, &a) && a.map_state == IsViewable) return window;
    if (::Window again = findByTitle(display, DefaultRootWindow(display), title)) window = again;
    return window;
}

// Forks the server, waits for its display number on a pipe, then connects. Each failure sets
// `problem` and returns null. If the fork itself fails, the pipe has no writer left, so the read
// ends at once and it is reported as a server that did not start.
std::unique_ptr<XDisplay> XDisplay::start(int width, int height, std::string& problem) {
    std::string server = findServer();
    if (server.empty()) {
        problem = "Xvfb is not installed";
        return nullptr;
    }
    int ready[2];
    if (::pipe(ready) != 0) {
        problem = "no pipe";
        return nullptr;
    }
    std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    // The server inherits the pipe's write end under this same number, as `pipe()` leaves
    // descriptors open across exec.
    std::string fd = std::to_string(ready[1]);
    pid_t child = ::fork();
    if (child == 0) {
        ::close(ready[0]);
        int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(null, 2);
        ::execl(server.c_str(), server.c_str(), "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(),
                "-nolisten", "tcp", "-noreset", "+extension", "XTEST", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(ready[1]);
    // The constructor is private, so `make_unique` cannot be used. From here on an early return
    // destroys the object, which also stops and reaps the child.
    std::unique_ptr<XDisplay> display(new XDisplay());
    display->server_ = child;
    // Xvfb writes its display number once it accepts connections.
    std::string number;
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < until) {
        // Waits in slices of 200 ms so that the 60 second deadline is checked even when nothing
        // arrives.
        pollfd p{ready[0], POLLIN, 0};
        if (::poll(&p, 1, 200) <= 0) continue;
        char buffer[32];
        ssize_t n = ::read(ready[0], buffer, sizeof buffer);
        // End of file: the child has exited. This is seen only because the parent closed its own
        // copy of the write end.
        if (n <= 0) break;
        number.append(buffer, static_cast<size_t>(n));
        // The number may come in pieces; the newline marks it complete. "99\n" becomes the name
        // ":99".
        if (number.find('\n') != std::string::npos) break;
    }
    ::close(ready[0]);
    while (!number.empty() && (number.back() == '\n' || number.back() == ' ')) number.pop_back();
    if (number.empty()) {
        problem = "Xvfb did not start";
        return nullptr;
    }
    display->name_ = ":" + number;
    // The handler is global to the process, not tied to this display.
    XSetErrorHandler(ignoreErrors);
    display->connection_ = std::make_unique<Connection>();
    display->connection_->display = XOpenDisplay(display->name_.c_str());
    int event = 0, error = 0, major = 0, minor = 0;
    if (!display->connection_->display ||
        !XTestQueryExtension(display->connection_->display, &event, &error, &major, &minor)) {
        problem = "the X server has no XTEST extension";
        return nullptr;
    }
    return display;
}

XDisplay::~XDisplay() {
    // Must come before the kill: closing a display whose server is gone is an Xlib I/O error,
    // which ends the process.
    connection_.reset();
    // -1 means no child. Passed to `kill()`, it would signal every process the user may signal.
    if (server_ > 0) {
        ::kill(server_, SIGTERM);
        ::waitpid(server_, nullptr, 0);
    }
}

// Stores the window and title only on success, so it can be called repeatedly until the window is
// shown, and a failed call keeps the earlier window.
bool XDisplay::findWindow(const std::string& title) {
    Display* d = connection_->display;
    ::Window w = findByTitle(d, DefaultRootWindow(d), title);
    XWindowAttributes attributes{};
    if (!w || !XGetWindowAttributes(d, w, &attributes) || attributes.map_state != IsViewable) return false;
    connection_->window = w;
    connection_->title = title;
    return true;
}

int XDisplay::windowWidth() const {
    // Zeroed first, so a failed query gives a width of 0.
    XWindowAttributes a{};
    XGetWindowAttributes(connection_->display, connection_->live(), &a);
    return a.width;
}

int XDisplay::windowHeight() const {
    XWindowAttributes a{};
    XGetWindowAttributes(connection_->display, connection_->live(), &a);
    return a.height;
}

namespace {

unsigned long delay(std::chrono::milliseconds after) {
    // A negative wait would turn into a huge unsigned number, so -5 ms becomes 0.
    return static_cast<unsigned long>(std::max<long long>(0, after.count()));
}

}  // namespace

void XDisplay::moveTo(int x, int y, std::chrono::milliseconds after) {
    Display* d = connection_->display;
    int rootX = 0, rootY = 0;
    ::Window child = 0;
    // XTEST takes screen coordinates, so the window's position is added at the time of the call; a
    // window that moves later does not shift the queued event.
    XTranslateCoordinates(d, connection_->live(), DefaultRootWindow(d), x, y, &rootX, &rootY, &child);
    XTestFakeMotionEvent(d, -1, rootX, rootY, delay(after));
    XFlush(d);
}

void XDisplay::press(int button, std::chrono::milliseconds after) {
    // Carries no position: the button goes down wherever the pointer is, so `moveTo()` comes
    // first.
    XTestFakeButtonEvent(connection_->display, static_cast<unsigned>(button), True, delay(after));
    XFlush(connection_->display);
}

void XDisplay::release(int button, std::chrono::milliseconds after) {
    XTestFakeButtonEvent(connection_->display, static_cast<unsigned>(button), False, delay(after));
    XFlush(connection_->display);
}

void XDisplay::wheel(bool up) {
    // X reports a wheel notch as a press and release of button 4 (up) or 5 (down).
    press(up ? 4 : 5);
    release(up ? 4 : 5);
}

void XDisplay::key(const std::string& keysymName, bool down) {
    Display* d = connection_->display;
    KeyCode code = XKeysymToKeycode(d, XStringToKeysym(keysymName.c_str()));
    // Code 0 means that no key of the server's keyboard gives this keysym; nothing is sent.
    if (!code) return;
    XTestFakeKeyEvent(d, code, down ? True : False, CurrentTime);
    XFlush(d);
}

void XDisplay::drag(int fromX, int fromY, int toX, int toY, std::chrono::milliseconds duration, int steps,
                    std::chrono::milliseconds hold) {
    moveTo(fromX, fromY);
    press();
    std::chrono::milliseconds done(0);
    for (int i = 1; i <= steps; ++i) {
        // Taken from the whole duration each time, so rounding does not add up: 100 ms in 3 steps
        // gives 33, 66 and 100, sent as waits of 33, 33 and 34.
        auto at = duration * i / steps;
        // Reaches exactly 1 at the last step, so the drag ends on the target itself. From 10 to 20
        // in 4 steps, x is 13, 15, 18, 20.
        double f = static_cast<double>(i) / steps;
        moveTo(static_cast<int>(std::lround(fromX + (toX - fromX) * f)),
               static_cast<int>(std::lround(fromY + (toY - fromY) * f)), at - done);
        done = at;
    }
    release(1, hold);
}

void XDisplay::click(int x, int y) {
    moveTo(x, y);
    press();
    release(1, std::chrono::milliseconds(40));
}

// An empty picture means the window is not shown, lies partly off the screen, or could not be
// read.
Picture XDisplay::capture() const {
    Display* d = connection_->display;
    // Waits until the server has handled all the input sent so far, delays included.
    XSync(d, False);
    Picture picture;
    XWindowAttributes a{};
    if (!XGetWindowAttributes(d, connection_->live(), &a) || a.map_state != IsViewable) return picture;
    // The window's part of the screen (a window's own image fails while any of it lies off the screen).
    int rootX = 0, rootY = 0;
    ::Window child = 0;
    // `live()` has just refreshed the stored window, so it can be used directly here.
    XTranslateCoordinates(d, connection_->window, DefaultRootWindow(d), 0, 0, &rootX, &rootY, &child);
    int screenWidth = DisplayWidth(d, DefaultScreen(d)), screenHeight = DisplayHeight(d, DefaultScreen(d));
    if (rootX < 0 || rootY < 0 || rootX + a.width > screenWidth || rootY + a.height > screenHeight)
        return picture;
    // Read from the root window, so anything lying over the window is in the picture too.
    XImage* image = XGetImage(d, DefaultRootWindow(d), rootX, rootY, static_cast<unsigned>(a.width),
                              static_cast<unsigned>(a.height), AllPlanes, ZPixmap);
    if (!image) return picture;
    picture.width = a.width;
    picture.height = a.height;
    picture.pixels.resize(static_cast<size_t>(a.width) * static_cast<size_t>(a.height));
    for (int y = 0; y < a.height; ++y) {
        for (int x = 0; x < a.width; ++x) {
            // Keeps the low 24 bits only, so that unused high bits cannot make equal colours
            // differ.
            picture.pixels[static_cast<size_t>(y) * static_cast<size_t>(a.width) + static_cast<size_t>(x)] =
                static_cast<std::uint32_t>(XGetPixel(image, x, y) & 0xFFFFFFu);
        }
    }
    XDestroyImage(image);
    return picture;
}

bool differs(const Picture& a, const Picture& b, int left, int top, int right, int bottom) {
    // Pictures of different sizes, or an empty first one, count as different, so a failed capture
    // also gives true.
    if (a.width != b.width || a.height != b.height || a.empty()) return true;
    // `right` and `bottom` are exclusive. The rectangle is cut to the picture because `at()`
    // checks no bounds; if nothing is left of it, the answer is false.
    for (int y = std::max(0, top); y < std::min(bottom, a.height); ++y) {
        for (int x = std::max(0, left); x < std::min(right, a.width); ++x) {
            if (a.at(x, y) != b.at(x, y)) return true;
        }
    }
    return false;
}

namespace {

// Content at a fractional offset is drawn a little differently: a pixel matches when each channel is near.
bool close(std::uint32_t a, std::uint32_t b) {
    for (int channel = 0; channel < 24; channel += 8) {
        int d = static_cast<int>((a >> channel) & 0xFF) - static_cast<int>((b >> channel) & 0xFF);
        // 100 against 132 still matches, 100 against 133 does not.
        if (d > 32 || d < -32) return false;
    }
    return true;
}

}  // namespace

// Tries each shift in turn, comparing row y of `before` with row y - shift of `after`, and keeps
// the one with the largest share of matching pixels.
std::optional<int> verticalShift(const Picture& before, const Picture& after, int top, int bottom, int most) {
    if (before.width != after.width || before.height != after.height || before.empty()) return std::nullopt;
    top = std::max(0, top);
    bottom = std::min(bottom, before.height);
    std::optional<int> best;
    double bestMatch = 0;
    // More than 40 rows must overlap, so that a few rows cannot match by chance. A band from 100
    // to 200 is tried up to a shift of 59. It also keeps `all` above zero for the division.
    for (int shift = 0; shift <= most && bottom - shift - top > 40; ++shift) {
        long long same = 0, all = 0;
        // Every row the shifted band keeps; every fourth column is plenty.
        for (int y = top + shift; y < bottom; ++y) {
            for (int x = 0; x < before.width; x += 4) {
                same += close(before.at(x, y), after.at(x, y - shift));
                ++all;
            }
        }
        double match = static_cast<double>(same) / static_cast<double>(all);
        // Strictly greater, so the smallest shift wins a tie: a band of one plain colour gives 0.
        if (match > bestMatch) {
            bestMatch = match;
            best = shift;
        }
    }
    // Also the way out when the band was too short for a single shift, as the best match is then
    // still 0.
    if (bestMatch < 0.95) return std::nullopt;
    return best;
}

}  // namespace xtest
