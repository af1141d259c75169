/*
 * Works out the folder or file that an on-device store reads. storeFor takes the path in the
 * settings first and turns to desktopPlaceFor only when that is empty; desktopPlaceFor builds on
 * the data folder, or for pictures on picturesFolder. Environment and home folder are reached
 * through desktopVariable and desktopHome, which both consult one mutex-guarded test home, so
 * setting it redirects the lookups together. An empty path means that no place was found.
 */
#include "device/DesktopFolders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>

#include "base/Settings.h"

namespace device {

namespace {

std::mutex desktopTestHomeLock;
std::optional<std::filesystem::path> desktopTestHome;

std::optional<std::filesystem::path> desktopHomeForTesting() {
    std::lock_guard guard(desktopTestHomeLock);
    return desktopTestHome;
}

// With a test home set, every variable reads as unset, so the callers fall through to paths under
// that home.
const char* desktopVariable(const char* name) {
    return desktopHomeForTesting() ? nullptr : std::getenv(name);
}

std::filesystem::path desktopHome() {
    if (auto home = desktopHomeForTesting()) return *home;
    // A relative HOME is ignored and the account's password entry is used instead; when that has
    // no folder either, the result is an empty path.
    if (const char* h = std::getenv("HOME"); h && *h == '/') return h;
    if (const struct passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) return pw->pw_dir;
    return {};
}

std::filesystem::path desktopXdgBase(const char* name, const char* fallback) {
    if (const char* v = desktopVariable(name); v && *v == '/') return v;
    auto home = desktopHome();
    return home.empty() ? home : home / fallback;
}

bool isDesktopFolder(const std::filesystem::path& path) {
    std::error_code error;
    return !path.empty() && std::filesystem::is_directory(path, error);
}

// The value of one entry of user-dirs.dirs: a double-quoted text, either absolute or "$HOME/..." (the only
// two forms the file takes); nothing for any other line.
std::filesystem::path userDirsEntry(const std::string& name) {
    auto config = desktopXdgBase("XDG_CONFIG_HOME", ".config");
    if (config.empty()) return {};
    std::ifstream file(config / "user-dirs.dirs");
    std::string line;
    while (std::getline(file, line)) {
        // The name must open the line and be followed directly by the equals sign and quote, so
        // commented or indented lines are passed over. The first match settles the result.
        if (line.rfind(name + "=\"", 0) != 0) continue;
        const auto start = name.size() + 2;
        const auto end = line.find('"', start);
        if (end == std::string::npos) return {};
        std::string value = line.substr(start, end - start);
        if (value.rfind("$HOME/", 0) == 0) {
            if (value.size() == 6) return {};  // the home folder itself is no pictures folder
            auto home = desktopHome();
            // "$HOME/Pictures" gives "Pictures", without the slash: joining a path that starts
            // with a slash would discard the home folder.
            return home.empty() ? home : home / value.substr(6);
        }
        if (!value.empty() && value[0] == '/') return value;
        return {};
    }
    return {};
}

}  // namespace

std::filesystem::path DesktopFolders::picturesFolder() {
    if (const char* v = desktopVariable("XDG_PICTURES_DIR"); v && *v == '/')
        return isDesktopFolder(v) ? v : "";
    // The desktop's own choice.
    if (auto entry = userDirsEntry("XDG_PICTURES_DIR"); !entry.empty() && entry != desktopHome())
        return isDesktopFolder(entry) ? entry : std::filesystem::path();
    // Reached when neither the variable nor the entry gives an absolute path, or the entry is the
    // home folder itself. A chosen folder that does not exist has already ended the lookup with an
    // empty path.
    auto home = desktopHome();
    return isDesktopFolder(home / "Pictures") ? home / "Pictures" : std::filesystem::path();
}

std::filesystem::path DesktopFolders::desktopPlaceFor(std::string_view settingsKey) {
    if (settingsKey == "photosFolder") return picturesFolder();
    auto data = desktopXdgBase("XDG_DATA_HOME", ".local/share");
    if (data.empty()) return {};
    if (settingsKey == "contactsFolder") return isDesktopFolder(data / "contacts") ? data / "contacts" : "";
    if (settingsKey == "calendarsFolder")
        return isDesktopFolder(data / "calendars") ? data / "calendars" : "";
    if (settingsKey == "locationTrack") {
        std::error_code error;
        auto track = data / "location-track.gpx";
        return std::filesystem::is_regular_file(track, error) ? track : "";
    }
    return {};
}

void DesktopFolders::setHomeForTesting(std::optional<std::filesystem::path> home) {
    std::lock_guard guard(desktopTestHomeLock);
    desktopTestHome = std::move(home);
}

std::filesystem::path DesktopFolders::storeFor(std::string_view settingsKey) {
    auto named = base::Settings::shared().string(settingsKey);
    if (!named.empty()) return named;
    return desktopPlaceFor(settingsKey);
}

}  // namespace device
