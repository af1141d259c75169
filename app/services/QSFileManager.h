// File paths and file access for downloaded files: the Documents folder, and an "Offline Content" folder in
// the Library folder whose files are marked as not to be backed up.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "base/Value.h"

namespace murvel {

class QSFileManager {
public:
    using Path = std::filesystem::path;

    static Path documentsFilePathForFile(const std::string& name);
    static Path offlineContentFilePathForFile(const std::string& name);

    static bool writeFile(const Path& path, const base::Data& data);
    static std::optional<base::Data> readFile(const Path& path);
    static bool writeDocumentsFile(const std::string& name, const base::Data& data);
    static std::optional<base::Data> readDocumentsFile(const std::string& name);
    // Fails while the "Offline Content" folder is missing (it is not made here).
    static bool writeOfflineContentFile(const std::string& name, const base::Data& data);
    static std::optional<base::Data> readOfflineContentFile(const std::string& name);
    // Sets the extended attribute "user.com.apple.MobileBackup" to the single byte 1.
    static bool markFileAsDoNotBackup(const Path& path);
    static std::uint64_t fileSize(const Path& path);  // 0 when it cannot be read
};

}  // namespace murvel
