// File-system helpers for the application's own folders: whole-file reads, atomic writes, appends, listings
// with times, removal, and folders made with a given mode. Times are seconds since 1970, as Clock::now().
// Failures answer false / nothing; they never throw.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Value.h"

namespace base {

struct FileInfo {
    std::string name;  // the entry's name within its folder
    std::uint64_t size = 0;
    double modificationTime = 0;
    double accessTime = 0;
    bool isDirectory = false;
};

class Files {
public:
    using Path = std::filesystem::path;

    static std::optional<Data> readFile(const Path& path);
    // Why readRegularFile gave nothing.
    enum class ReadProblem { missing, notRegular, tooLarge, changed, unreadable };
    // Reads a file that comes from outside: only a regular file that is not a symbolic link (a link in the
    // last component is refused, not followed), of at most `maxBytes`, and only when its size and time did
    // not change while it was read (a file rewritten meanwhile gives `changed`).
    static std::optional<Data> readRegularFile(const Path& path, std::uint64_t maxBytes,
                                               ReadProblem* problem = nullptr);
    // Writes to a temporary file beside `path`, flushes it and renames it over `path`: readers see the old
    // contents or the new, never a mix. The file gets `mode`.
    static bool writeFileAtomically(const Path& path, std::string_view bytes, mode_t mode = 0600);
    static bool writeFileAtomically(const Path& path, const Data& data, mode_t mode = 0600) {
        return writeFileAtomically(path, data.view(), mode);
    }
    // Appends, creating the file with `mode` when it does not exist.
    // Writes `bytes` to a new file of `folder` named stem + "-" + six random characters + extension, made
    // exclusively (never an existing file, never through a link) with mode 0600; its path, or nothing.
    static std::optional<Path> writeNewFile(const Path& folder, std::string_view stem,
                                            std::string_view extension, std::string_view bytes);
    static bool appendToFile(const Path& path, std::string_view bytes, mode_t mode = 0600);

    // The entries of a folder (not "." and ".."), sorted by name; empty when the folder cannot be read.
    static std::vector<FileInfo> listDirectory(const Path& path);
    static std::optional<FileInfo> info(const Path& path);

    static bool fileExists(const Path& path);
    static bool isDirectory(const Path& path);
    static bool removeFile(const Path& path);  // false when nothing was removed
    static bool removeTree(const Path& path);  // false when nothing was removed
    // Makes the folder and any missing parents; the folders it makes get `mode`. True when the folder exists.
    static bool createDirectories(const Path& path, mode_t mode = 0700);
    // A folder only this user may use, in a place others may write to (the runtime or temporary folder):
    // made 0700 when missing; true only when it is a real folder (not a symbolic link) owned by this user
    // and closed to others. A folder of ours that others may enter is closed (its own mode, never a link's
    // target); a folder of another user is refused.
    static bool ensurePrivateDirectory(const Path& path);

    // Sets the access time: many mounts do not update it on reads, so callers that age files by last use
    // record it themselves.
    static bool setAccessTime(const Path& path, double seconds);
    static bool setModificationTime(const Path& path, double seconds);
};

}  // namespace base
