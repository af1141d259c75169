/*
 * Builds paths below the Documents and Library folders and reads or writes whole files there. The
 * named variants resolve the path and then share writeFile and readFile; offline content also
 * needs an existing folder and a backup mark.
 */
#include "services/QSFileManager.h"

#include <sys/xattr.h>

#include <system_error>

#include "base/AppPaths.h"
#include "base/Files.h"

namespace murvel {

QSFileManager::Path QSFileManager::documentsFilePathForFile(const std::string& name) {
    return base::AppPaths::documents() / name;
}

QSFileManager::Path QSFileManager::offlineContentFilePathForFile(const std::string& name) {
    return base::AppPaths::library() / "Offline Content" / name;
}

bool QSFileManager::writeFile(const Path& path, const base::Data& data) {
    // Mode 0600 lets only the owning user read and write the file.
    return base::Files::writeFileAtomically(path, data, 0600);
}

std::optional<base::Data> QSFileManager::readFile(const Path& path) {
    return base::Files::readFile(path);
}

bool QSFileManager::writeDocumentsFile(const std::string& name, const base::Data& data) {
    return writeFile(documentsFilePathForFile(name), data);
}

std::optional<base::Data> QSFileManager::readDocumentsFile(const std::string& name) {
    return readFile(documentsFilePathForFile(name));
}

bool QSFileManager::writeOfflineContentFile(const std::string& name, const base::Data& data) {
    Path path = offlineContentFilePathForFile(name);
    // This checks the immediate parent, so a name such as "a/b" needs the subfolder "a" as well.
    if (!base::Files::isDirectory(path.parent_path())) return false;
    // The mark is an attribute of the file, so the file must exist first. False can therefore also
    // mean written but not marked.
    return writeFile(path, data) && markFileAsDoNotBackup(path);
}

std::optional<base::Data> QSFileManager::readOfflineContentFile(const std::string& name) {
    return readFile(offlineContentFilePathForFile(name));
}

bool QSFileManager::markFileAsDoNotBackup(const Path& path) {
    const char one = 1;
    return ::setxattr(path.c_str(), "user.com.apple.MobileBackup", &one, 1, 0) == 0;
}

std::uint64_t QSFileManager::fileSize(const Path& path) {
    // The error_code overload reports a missing file without throwing. An empty file gives 0 too.
    std::error_code error;
    auto size = std::filesystem::file_size(path, error);
    return error ? 0 : static_cast<std::uint64_t>(size);
}

}  // namespace murvel
