// The application's folders, each made on first use with mode 0700:
//   caches()     $XDG_CACHE_HOME/murvel (default ~/.cache/murvel): content that can be fetched again
//   appData()    $XDG_DATA_HOME/murvel (default ~/.local/share/murvel): the application's own data
//   documents()  appData()/Documents
//   library()    appData()/Library; preferences() is library()/Preferences (user defaults live there)
//   temporary()  $TMPDIR/murvel-<uid> (default /tmp)
//   runtime()    $XDG_RUNTIME_DIR/murvel, else /tmp/murvel-<uid>: the one place where the application and the
//                commands it starts meet (sockets). Nothing when that folder is not this user's own: every
//                process must find the same folder, so there is no random stand-in.
// setRoot(path) puts every folder under one root instead (tests): root/Caches, root/AppData,
// root/AppData/Documents, root/AppData/Library, root/tmp, root/run.
#pragma once

#include <filesystem>
#include <optional>

namespace base {

class AppPaths {
public:
    using Path = std::filesystem::path;
    static constexpr const char* AppFolderName = "murvel";

    static Path caches();
    static Path appData();
    static Path documents();
    static Path library();
    static Path preferences();
    static Path temporary();
    static std::optional<Path> runtime();

    static void setRoot(std::optional<Path> root);  // nullopt: back to the XDG folders
    static std::optional<Path> root();
};

}  // namespace base
