/*
 * Keeps one record of sign-in pages for the whole process, behind a mutex: open() adds to the
 * history and makes the page current, dismiss() clears it, and the readers return copies made
 * under the lock. open() reads the browser switch under that lock but starts the browser after
 * releasing it, so other callers are not held up.
 */
#include "device/WebSignInPage.h"

#include "base/Log.h"
#include "device/URLOpener.h"

namespace device {

namespace {

struct State {
    std::mutex mutex;
    std::vector<std::string> opened;
    std::optional<std::string> current;
    bool systemBrowser = false;
};

State& state() {
    // Never deleted, so it stays usable while the process exits.
    static State* shared = new State();
    return *shared;
}

void openInSystemBrowser(const std::string& url) {
    if (url.rfind("https://", 0) != 0) {
        base::Log::info("[WebSignInPage]: not opening a non-https page");
        return;
    }
    URLOpener::spawnDesktopOpener(url);
}

}  // namespace

void WebSignInPage::open(const std::string& url) {
    bool system;
    {
        auto& s = state();
        std::lock_guard guard(s.mutex);
        s.opened.push_back(url);
        s.current = url;
        system = s.systemBrowser;
    }
    if (system) openInSystemBrowser(url);
}

void WebSignInPage::dismiss(const std::string& url) {
    auto& s = state();
    std::lock_guard guard(s.mutex);
    // Dismissing an earlier page leaves a newer one current.
    if (s.current == url) s.current.reset();
}

std::optional<std::string> WebSignInPage::current() {
    auto& s = state();
    std::lock_guard guard(s.mutex);
    return s.current;
}

std::vector<std::string> WebSignInPage::openedPages() {
    auto& s = state();
    std::lock_guard guard(s.mutex);
    return s.opened;
}

void WebSignInPage::setSystemBrowserEnabled(bool enabled) {
    auto& s = state();
    std::lock_guard guard(s.mutex);
    s.systemBrowser = enabled;
}

void WebSignInPage::reset() {
    auto& s = state();
    std::lock_guard guard(s.mutex);
    s.opened.clear();
    s.current.reset();
    s.systemBrowser = false;
}

}  // namespace device
