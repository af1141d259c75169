// Where the on-device stores read from: the settings' folder when it names one, else the desktop's own place
// for that kind of record, and nothing when that place is not there.
//   photosFolder     the XDG pictures folder: $XDG_PICTURES_DIR, else the user-dirs.dirs entry of the
//                    config folder ($XDG_CONFIG_HOME, default ~/.config), else ~/Pictures
//   contactsFolder   $XDG_DATA_HOME/contacts (vCard files)
//   calendarsFolder  $XDG_DATA_HOME/calendars (iCalendar files)
//   locationTrack    $XDG_DATA_HOME/location-track.gpx
// $XDG_DATA_HOME defaults to ~/.local/share. A default place is taken only when it exists (a folder, or for
// the track a regular file); a folder the settings name is taken as it stands.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace device {

class DesktopFolders {
public:
    // The store of a settings key above ("photosFolder", ...); empty when there is none.
    static std::filesystem::path storeFor(std::string_view settingsKey);
    // The desktop's own place for a settings key, when it exists; empty otherwise.
    static std::filesystem::path desktopPlaceFor(std::string_view settingsKey);
    static std::filesystem::path picturesFolder();
    // Tests: the desktop's places are looked for under this home folder alone (the XDG variables are not
    // read); nothing: the process's own home and variables again.
    static void setHomeForTesting(std::optional<std::filesystem::path> home);
};

}  // namespace device
