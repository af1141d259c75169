/*
 * Decides which addresses and files go to the desktop's opener, and words the alerts for addresses
 * that are refused or that no program takes. A request first reads the shared state under its
 * mutex; while the opener is off, the request is recorded there and no program is started.
 * Addresses must then pass the strict text checks, while files need only a leading "/". What
 * passes goes to spawnDesktopOpener(), so setDesktopOpenerEnabled() has to come before the first
 * request that should really open something.
 */
#include "device/URLOpener.h"

#include <mutex>
#include <optional>
#include <string_view>

#include "base/Log.h"
#include "device/AlertPresenter.h"
#include "device/DesktopProgram.h"

namespace device {

namespace {

// `mutex` guards both other fields; callers hold it only while they read or change them.
struct OpenerState {
    std::mutex mutex;
    std::vector<std::string> opened;
    bool desktop = false;
};

// Allocated once and never freed, so it stays usable for code that runs while static objects are
// destroyed at exit.
OpenerState& openerState() {
    static OpenerState* shared = new OpenerState();
    return *shared;
}

// Plain ASCII ranges, here and in the two below, do not depend on the locale and accept no byte
// above 0x7f.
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
    // The signs may stand anywhere, so "+49-30" passes, but "+-" and an empty text have no digit
    // and fail.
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
            // Both hex digits must lie inside the text: in "a@b%4" the "%" is at 3 and the size is
            // 5, so 3 + 2 reaches the end and the address is refused. An escaped "%40" is skipped
            // here and does not count as the "@".
            if (i + 2 >= text.size() || !isHex(text[i + 1]) || !isHex(text[i + 2])) return false;
            i += 2;
        } else if (!isAlnum(c) && c != '-' && c != '.' && c != '_' && c != '~') {
            return false;
        }
    }
    return at != std::string_view::npos && at > 0 && at + 1 < text.size();
}

// The scheme of the address when it is a plain one ("tel", "app-settings"), else nothing.
std::optional<std::string> plainScheme(const std::string& url) {
    auto colon = url.find(':');
    // The result is quoted in alerts, so a scheme longer than 32 characters counts as none.
    if (colon == std::string::npos || colon == 0 || colon > 32) return std::nullopt;
    for (std::size_t i = 0; i < colon; ++i)
        if (!isAlnum(url[i]) && url[i] != '-' && url[i] != '+' && url[i] != '.') return std::nullopt;
    return url.substr(0, colon);
}

// Quotes the scheme alone, not the rest of the address. The three known schemes get their own
// wording because they arrive here when the part after the colon failed its check.
std::string refusedMessage(const std::string& url) {
    auto scheme = plainScheme(url);
    if (scheme == "tel" || scheme == "sms" || scheme == "mailto")
        return "\"" + *scheme +
               ":\" addresses are handed to this desktop only as plain numbers or one mail "
               "address, so this one was not opened.";
    return (scheme ? "Murvel does not hand \"" + *scheme + ":\" addresses"
                   : std::string("Murvel does not hand this address")) +
           " to this desktop, so nothing was opened.";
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

// A leading "/" marks a path from openFile(); anything else is worded by its scheme.
std::string URLOpener::notOpenedMessage(const std::string& url) {
    if (!url.empty() && url.front() == '/')
        return "No program on this desktop opens this kind of file, so it could not be opened.";
    auto scheme = plainScheme(url).value_or("");
    if (scheme == "tel")
        return "No program on this desktop handles \"tel:\" links, so the call could not be made.";
    if (scheme == "sms")
        return "No program on this desktop handles \"sms:\" links, so the message could not be sent.";
    if (scheme == "mailto")
        return "No program on this desktop handles \"mailto:\" links, so no mail could be written.";
    return "No program on this desktop handles this link, so it could not be opened.";
}

// True means only that the opener was started. `tellNone` keeps its own copy of the address,
// because the callback may run after this function has returned.
bool URLOpener::spawnDesktopOpener(const std::string& url) {
    // A desktop without an application for the address says so, rather than nothing happening.
    auto tellNone = [url] {
        AlertPresenter::shared().present(
            Alert{"Cannot open", notOpenedMessage(url), {{"OK", AlertAction::Cancel, nullptr}}});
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

// Recording comes before the check of the form, so with the opener off a refused address is in the
// record too. The lock is released before an alert or a program is started. A well-formed address
// that was only recorded also gives false.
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
        AlertPresenter::shared().present(
            Alert{"Cannot open", refusedMessage(url), {{"OK", AlertAction::Cancel, nullptr}}});
        return false;
    }
    return desktop && spawnDesktopOpener(url);
}

// A path that is not absolute is refused without an alert, though it is recorded first while the
// opener is off.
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

// Returns a copy made under the lock, so the caller can walk it while other threads add to the
// record.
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
