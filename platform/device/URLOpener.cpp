#include "device/URLOpener.h"

#include <mutex>
#include <optional>
#include <string_view>

#include "base/Log.h"
#include "device/AlertPresenter.h"
#include "device/DesktopProgram.h"

namespace device {

namespace {

struct OpenerState {
    std::mutex mutex;
    std::vector<std::string> opened;
    bool desktop = false;
};

OpenerState& openerState() {
    static OpenerState* shared = new OpenerState();
    return *shared;
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
bool isAlnum(char c) {
    return isDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool isHex(char c) {
    return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// "+", "-" and digits, with at least one digit.
bool isPhoneNumber(std::string_view text) {
    bool digit = false;
    for (char c : text) {
        if (isDigit(c))
            digit = true;
        else if (c != '+' && c != '-')
            return false;
    }
    return digit;
}

// One address: unreserved characters and %XX escapes around exactly one "@", both sides non-empty.
bool isEncodedMailAddress(std::string_view text) {
    std::size_t at = std::string_view::npos;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '@') {
            if (at != std::string_view::npos) return false;
            at = i;
        } else if (c == '%') {
            if (i + 2 >= text.size() || !isHex(text[i + 1]) || !isHex(text[i + 2])) return false;
            i += 2;
        } else if (!isAlnum(c) && c != '-' && c != '.' && c != '_' && c != '~') {
            return false;
        }
    }
    return at != std::string_view::npos && at > 0 && at + 1 < text.size();
}

}  // namespace

bool URLOpener::canOpenURL(const std::string& url) {
    std::string_view text(url);
    auto rest = [&](std::string_view scheme) -> std::optional<std::string_view> {
        if (text.substr(0, scheme.size()) != scheme) return std::nullopt;
        return text.substr(scheme.size());
    };
    if (auto number = rest("tel:")) return isPhoneNumber(*number);
    if (auto number = rest("sms:")) return isPhoneNumber(*number);
    if (auto address = rest("mailto:")) return isEncodedMailAddress(*address);
    return false;
}

bool URLOpener::spawnDesktopOpener(const std::string& url) {
    // A desktop without an application for the address says so, rather than nothing happening.
    auto tellNone = [url] {
        auto colon = url.find(':');
        std::string kind = url.front() == '/' ? "this file" : "\"" + url.substr(0, colon) + ":\" addresses";
        AlertPresenter::shared().present(Alert{"Cannot open",
                                               "This desktop has no application for " + kind + ".",
                                               {{"OK", AlertAction::Cancel, nullptr}}});
    };
    if (!DesktopProgram::start({"xdg-open", url}, [tellNone](bool opened) {
            if (!opened) tellNone();
        })) {
        base::Log::info("[URLOpener]: could not start the desktop's opener");
        tellNone();
        return false;
    }
    return true;
}

bool URLOpener::openURL(const std::string& url) {
    bool desktop;
    {
        auto& s = openerState();
        std::lock_guard guard(s.mutex);
        desktop = s.desktop;
        if (!desktop) s.opened.push_back(url);  // the addresses a person opens are not kept
    }
    if (!canOpenURL(url)) {
        base::Log::info("[URLOpener]: refused an address outside the allowed forms");
        return false;
    }
    return desktop && spawnDesktopOpener(url);
}

bool URLOpener::openFile(const std::string& absolutePath) {
    bool desktop;
    {
        auto& s = openerState();
        std::lock_guard guard(s.mutex);
        desktop = s.desktop;
        if (!desktop) s.opened.push_back(absolutePath);
    }
    // An absolute path starts with "/", so the opener never reads it as an option.
    if (absolutePath.empty() || absolutePath.front() != '/') return false;
    return desktop && spawnDesktopOpener(absolutePath);
}

void URLOpener::setDesktopOpenerEnabled(bool enabled) {
    auto& s = openerState();
    std::lock_guard guard(s.mutex);
    s.desktop = enabled;
}

std::vector<std::string> URLOpener::openedURLs() {
    auto& s = openerState();
    std::lock_guard guard(s.mutex);
    return s.opened;
}

void URLOpener::reset() {
    auto& s = openerState();
    std::lock_guard guard(s.mutex);
    s.opened.clear();
    s.desktop = false;
}

}  // namespace device
