// Settings of the build: what a deployment chooses (backend addresses, client ids, keys, tokens, hosts).
//
// Read from resources/settings.json, or from the file named by $MURVEL_SETTINGS. Secrets and keys ship
// empty in the repository. Keys:
//   backendURLs              backend base URLs, "|"-separated; each path ends in "/"
//   bundleIdentifier         the application's identifier, also its own URL scheme
//   recordURLScheme          URL scheme of the base URL of mail HTML ("<scheme>:<dentId>")
//   googleClientId, microsoftClientId, spotifyClientId, dropboxAppKey
//   twitterConsumerKey, twitterConsumerSecret, twitterAPIBaseURL (https, ends in "/")
//   dropboxAuthorizeURL, dropboxAPIBaseURL   Dropbox's authorization page and API base (https)
//   evernoteConsumerKey, evernoteConsumerSecret, evernoteHost
//   spotifyWebAPIBaseURL     the Spotify Web API's base address (https)
//   analyticsToken           the analytics project token
//   analyticsURL             where analytics events are sent (https); empty: nowhere
//   geocodingURL, geocodingKey   reverse-geocoding endpoint (https, path "/reverse") and its access key
//   mapTileURL               raster map tiles drawn over the map: an http(s) address with {z}, {x} and {y}
//                            after the host (empty: the drawn map only)
//   demoAccountId, acceptanceDemoAccountId   the regular and the acceptance-testing demo accounts
//   demoPersonaFirstName, demoPersonaPhoto   the demo persona shown in onboarding
//   supportAddress, supportName  recipient of error-report mails (address and display name)
//   downloadPageURL          the product's download page (path "/getit")
//   makerWebsiteURL          base URL of service-made HTML
//   mediaHost                the media host
//   tutorialVideoURLs        the five tutorial video URLs (a list)
//   helpWebPageURL           the https page the help screen opens (no button when empty)
//   extraCAFile              an extra CA certificate file trusted besides the system store (local backend)
//   maxAnswerBytes           the most bytes an answer's body may hold once decoded (64 MB when unset)
//   contactsFolder, calendarsFolder, photosFolder, locationTrack   device sources: vCard folder,
//                            iCalendar folder, pictures folder, GPX track; empty means the desktop's own
//                            place (device/DesktopFolders.h)
#pragma once

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Value.h"

namespace base {

class Settings {
public:
    static Settings& shared();

    std::string string(std::string_view key, std::string_view fallback = {}) const;
    // A list of texts: a JSON array of texts, or a text split on "|" (empty pieces dropped).
    std::vector<std::string> stringList(std::string_view key) const;
    bool boolean(std::string_view key, bool fallback = false) const;
    Value value(std::string_view key) const;
    std::optional<std::filesystem::path> file() const;

    // Reads the settings again from `path` (false, and empty settings, when it cannot be read).
    static bool loadFromFile(const std::filesystem::path& path);
    // Reads the settings again from $MURVEL_SETTINGS or the resources' settings.json.
    static void reload();
    // Tests: these values over the ones read from the file, until the next reload().
    static void setForTesting(const Dictionary& overrides);

    static std::filesystem::path defaultFile();

private:
    Settings() = default;
    bool load(const std::filesystem::path& path);

    mutable std::mutex mutex_;
    Dictionary values_;
    std::optional<std::filesystem::path> file_;
};

}  // namespace base
