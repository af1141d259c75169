// Hands the few kinds of address that leave the application (a phone call, a text message, a new mail) to the
// desktop's URL opener. Only "tel:", "sms:" and "mailto:" addresses pass, and only in a strict form: a number
// of "+", "-" and digits, or one percent-encoded mail address; anything else is refused.
//
// When the desktop opener has been enabled (the desktop application does so at launch), an address is handed
// to "xdg-open", started directly with the address as its one argument (no shell); when it cannot be started
// or finds no application for the address, an alert says so in words (no program handles "tel:" links, so
// the call could not be made), and nothing of it is kept. An address outside the allowed forms is refused,
// and an alert says so too. Until the opener is enabled (tests) every address asked to open is only recorded.
#pragma once

#include <string>
#include <vector>

namespace device {

class URLOpener {
public:
    // Whether the address has an allowed scheme and a well-formed rest.
    static bool canOpenURL(const std::string& url);
    // Opens the address when allowed and enabled, else records it; answers whether it was handed on.
    static bool openURL(const std::string& url);

    // Hands a local file's absolute path to "xdg-open" (the desktop's own application for its type) when the
    // desktop opener is enabled, else records it. A path that is not absolute is refused.
    static bool openFile(const std::string& absolutePath);

    static void setDesktopOpenerEnabled(bool enabled);
    static std::vector<std::string> openedURLs();
    // Forgets the record and turns the desktop opener off (tests).
    static void reset();

    // Starts "xdg-open" with the address as its one argument and reaps it in the background; false when it
    // could not be started. Either failure, or the opener's own (no application for it), is told in an alert.
    // Callers check the address first.
    static bool spawnDesktopOpener(const std::string& url);
    // What the person is told when no program took the address (or the absolute path of a file).
    static std::string notOpenedMessage(const std::string& url);
};

}  // namespace device
