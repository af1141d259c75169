/*
 * Works out the application's folders at each call, from the root given to setRoot if there is
 * one, otherwise from the environment with the home folder or /tmp behind it. Asking for a folder
 * also creates it, and documents, library and preferences build on appData and so follow the root
 * with it. The root is kept behind a mutex, and a change affects later calls only: paths already
 * handed out stay as they were.
 */
#include "base/AppPaths.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <string>

#include "base/Files.h"

namespace base {

namespace {

std::mutex& rootMutex() {
    static std::mutex mutex;
    return mutex;
}

std::optional<AppPaths::Path>& rootStorage() {
    static std::optional<AppPaths::Path> root;
    return root;
}

// An empty HOME counts as unset; the user's passwd entry comes next, then /tmp.
AppPaths::Path home() {
    if (const char* h = std::getenv("HOME"); h && *h) return h;
    if (const struct passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) return pw->pw_dir;
    return "/tmp";
}

// An XDG base folder: the variable when it holds an absolute path, else the default below the home folder.
AppPaths::Path xdg(const char* variable, const char* fallback) {
    if (const char* v = std::getenv(variable); v && *v == '/') return v;
    return home() / fallback;
}

AppPaths::Path made(AppPaths::Path path) {
    Files::createDirectories(path, 0700);
    return path;
}

}  // namespace

void AppPaths::setRoot(std::optional<Path> root) {
    std::lock_guard lock(rootMutex());
    rootStorage() = std::move(root);
}

std::optional<AppPaths::Path> AppPaths::root() {
    std::lock_guard lock(rootMutex());
    // Returns a copy made under the lock, so callers build their paths without holding it.
    return rootStorage();
}

AppPaths::Path AppPaths::caches() {
    if (auto r = root()) return made(*r / "Caches");
    return made(xdg("XDG_CACHE_HOME", ".cache") / AppFolderName);
}

AppPaths::Path AppPaths::appData() {
    if (auto r = root()) return made(*r / "AppData");
    return made(xdg("XDG_DATA_HOME", ".local/share") / AppFolderName);
}

AppPaths::Path AppPaths::documents() {
    return made(appData() / "Documents");
}

AppPaths::Path AppPaths::library() {
    return made(appData() / "Library");
}

AppPaths::Path AppPaths::preferences() {
    return made(library() / "Preferences");
}

AppPaths::Path AppPaths::temporary() {
    if (auto r = root()) return made(*r / "tmp");
    const char* t = std::getenv("TMPDIR");
    Path base = t && *t == '/' ? Path(t) : Path("/tmp");
    Path path = made(base / (std::string(AppFolderName) + "-" + std::to_string(::getuid())));
    // The shared temporary folder is open to every user: use the folder only when it is really ours.
    struct stat st;
    // lstat does not follow links, so a link under this name is refused, as is a folder with any
    // group or other bit: 0755 & 077 leaves 055.
    if (::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() &&
        (st.st_mode & 077) == 0)
        return path;
    // Made once per process, so later calls get the same folder; the path is empty if mkdtemp
    // fails.
    static const Path fallback = [&] {
        std::string pattern = (base / (std::string(AppFolderName) + "-XXXXXX")).string();
        return ::mkdtemp(pattern.data()) ? Path(pattern) : Path();
    }();
    return fallback;
}

std::optional<AppPaths::Path> AppPaths::runtime() {
    Path path;
    if (auto r = root()) {
        path = made(*r) / "run";
    } else if (const char* x = std::getenv("XDG_RUNTIME_DIR"); x && *x == '/') {
        // The session's runtime folder is the user's own (0700) by definition; checked all the same.
        struct stat st;
        // Only write permission for group or others matters here: 0755 passes, while 0775 & 022
        // leaves 020 and gives nothing.
        if (::lstat(x, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 022))
            return std::nullopt;
        path = Path(x) / AppFolderName;
    } else {
        path = Path("/tmp") / (std::string(AppFolderName) + "-" + std::to_string(::getuid()));
    }
    if (!Files::ensurePrivateDirectory(path)) return std::nullopt;
    return path;
}

}  // namespace base
