// The web page on which a person signs in to a connected service (the phone's in-app browser).
//
// Every page opened and dismissed is recorded, so tests can read what was shown. Only when the system
// browser has been enabled (the desktop application does so at launch) is a page also handed to the
// desktop's browser: "xdg-open" is started directly with the address as its one argument (no shell), and
// only for https addresses. A dismissed page cannot be closed in the system browser; it is only recorded.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace device {

class WebSignInPage {
public:
    static void open(const std::string& url);
    static void dismiss(const std::string& url);

    // The page on screen (the last opened and not dismissed), and every page opened so far.
    static std::optional<std::string> current();
    static std::vector<std::string> openedPages();

    static void setSystemBrowserEnabled(bool enabled);
    // Forgets the record and turns the system browser off (tests).
    static void reset();
};

}  // namespace device
