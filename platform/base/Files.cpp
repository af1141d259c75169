/*
 * Wraps POSIX file calls and std::filesystem, reporting file errors through return values.
 * readFile follows links and takes what it gets, while readRegularFile refuses links, special
 * files, files over a limit and files that change during the read. Writing replaces a file whole,
 * creates one under a fresh name, or appends. Times are seconds since the epoch as doubles,
 * converted to and from timespec here.
 */
#include "base/Files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <system_error>

namespace base {

namespace {

double seconds(const struct timespec& t) {
    return static_cast<double>(t.tv_sec) + t.tv_nsec / 1e9;
}

// Rounds down, so the nanoseconds stay positive for times before the epoch: -1.25 becomes -2 s and
// 750,000,000 ns.
struct timespec timespecFrom(double s) {
    struct timespec t;
    double whole = std::floor(s);
    t.tv_sec = static_cast<time_t>(whole);
    t.tv_nsec = static_cast<long>((s - whole) * 1e9);
    // The fraction can round up to a full second: for -1e-20 the floor is -1 and the difference
    // comes out as 1.0. utimensat() refuses 1,000,000,000 ns, so it is capped.
    if (t.tv_nsec >= 1'000'000'000L) t.tv_nsec = 999'999'999L;
    return t;
}

bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // write() may take only part, such as 60 of 100 bytes; the loop goes on with the other 40.
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Sets one of the two times and leaves the other alone.
bool setTime(const Files::Path& path, double value, bool access) {
    struct timespec times[2];
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_nsec = UTIME_OMIT;
    times[access ? 0 : 1] = timespecFrom(value);
    return ::utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
}

}  // namespace

std::optional<Data> Files::readFile(const Path& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::string bytes;
    struct stat st;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) bytes.reserve(static_cast<std::size_t>(st.st_size));
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return Data(bytes);
}

bool Files::writeFileAtomically(const Path& path, std::string_view bytes, mode_t mode) {
    // The temporary file sits beside the target because rename() cannot cross file systems.
    // Readers see either the old file or the whole new one.
    std::string temporary = path.string() + ".tmp-XXXXXX";
    int fd = ::mkstemp(temporary.data());
    if (fd < 0) return false;
    // mkstemp() creates the file with mode 0600, so the wanted mode is set explicitly, untouched
    // by the umask. fsync() comes before the rename so that after a crash the name does not point
    // at data that never reached the disk.
    bool ok = ::fchmod(fd, mode) == 0 && writeAll(fd, bytes) && ::fsync(fd) == 0;
    // close() stands first so that the descriptor is closed even when a step above failed.
    ok = ::close(fd) == 0 && ok;
    if (ok) ok = ::rename(temporary.c_str(), path.c_str()) == 0;
    if (!ok) ::unlink(temporary.c_str());
    return ok;
}

std::optional<Files::Path> Files::writeNewFile(const Path& folder, std::string_view stem,
                                               std::string_view extension, std::string_view bytes) {
    // mkostemps() wants the six X's right before the suffix: stem "photo" and extension ".jpg"
    // give "photo-XXXXXX.jpg" with a suffix length of 4. The extension brings its own dot.
    std::string name = (folder / (std::string(stem) + "-XXXXXX")).string() + std::string(extension);
    // O_CREAT | O_EXCL underneath, mode 0600: a name already there, a link included, is never opened.
    int fd = ::mkostemps(name.data(), static_cast<int>(extension.size()), O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    bool ok = writeAll(fd, bytes);
    ok = ::close(fd) == 0 && ok;
    if (!ok) {
        ::unlink(name.c_str());
        return std::nullopt;
    }
    return Path(name);
}

bool Files::appendToFile(const Path& path, std::string_view bytes, mode_t mode) {
    // The mode counts only when the file is created, and the umask applies to it.
    int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, mode);
    if (fd < 0) return false;
    bool ok = writeAll(fd, bytes);
    return ::close(fd) == 0 && ok;
}

// stat() follows links, so a link reports its target's size and kind under its own name. A broken
// link yields nothing, which leaves it out of listDirectory().
std::optional<FileInfo> Files::info(const Path& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    FileInfo info;
    info.name = path.filename().string();
    info.size = static_cast<std::uint64_t>(st.st_size);
    info.modificationTime = seconds(st.st_mtim);
    info.accessTime = seconds(st.st_atim);
    info.isDirectory = S_ISDIR(st.st_mode);
    return info;
}

std::vector<FileInfo> Files::listDirectory(const Path& path) {
    std::vector<FileInfo> entries;
    std::error_code ec;
    // An error ends the loop: a folder that cannot be opened gives an empty list, and a failure
    // midway gives the entries found so far.
    for (std::filesystem::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec)) {
        if (auto entry = info(it->path())) entries.push_back(std::move(*entry));
    }
    std::sort(entries.begin(), entries.end(),
              [](const FileInfo& a, const FileInfo& b) { return a.name < b.name; });
    return entries;
}

bool Files::fileExists(const Path& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

bool Files::isDirectory(const Path& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool Files::removeFile(const Path& path) {
    return ::unlink(path.c_str()) == 0;
}

bool Files::removeTree(const Path& path) {
    std::error_code ec;
    // remove_all() returns the largest integer on error, so the count alone would look like
    // success. A path that did not exist counts 0 and gives false.
    return std::filesystem::remove_all(path, ec) > 0 && !ec;
}

bool Files::createDirectories(const Path& path, mode_t mode) {
    if (path.empty()) return false;
    if (isDirectory(path)) return true;
    Path parent = path.parent_path();
    // Parents are made first: "a/b/c" makes a, then a/b. The root is its own parent, so comparing
    // the two stops the recursion there.
    if (!parent.empty() && parent != path && !createDirectories(parent, mode)) return false;
    if (::mkdir(path.c_str(), mode) == 0)
        ::chmod(path.c_str(), mode);  // give back what the umask took away
    else if (errno != EEXIST)
        return false;
    // EEXIST may come from another process that was quicker or from a plain file; this check tells
    // them apart.
    return isDirectory(path);
}

bool Files::ensurePrivateDirectory(const Path& path) {
    if (path.empty()) return false;
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
    int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;  // a symbolic link (or not a folder)
    struct stat st;
    // Owner and mode are read from the open descriptor, so they belong to the same folder that
    // fchmod() changes, whatever the path names by then. A mode of 0755 has 055 under the mask and
    // is cut to 0700.
    bool ours = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid();
    if (ours && (st.st_mode & 077) != 0) ours = ::fchmod(fd, 0700) == 0;
    ::close(fd);
    return ours;
}

std::optional<Data> Files::readRegularFile(const Path& path, std::uint64_t maxBytes, ReadProblem* problem) {
    auto fail = [&](ReadProblem why) -> std::optional<Data> {
        if (problem) *problem = why;
        return std::nullopt;
    };
    // O_NONBLOCK: opening a FIFO must not wait for a writer (it is refused below anyway).
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return fail(errno == ENOENT  ? ReadProblem::missing
                    : errno == ELOOP ? ReadProblem::notRegular
                                     : ReadProblem::unreadable);
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat before;
    if (::fstat(fd, &before) != 0) return fail(ReadProblem::unreadable);
    if (!S_ISREG(before.st_mode)) return fail(ReadProblem::notRegular);
    if (static_cast<std::uint64_t>(before.st_size) > maxBytes) return fail(ReadProblem::tooLarge);
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(before.st_size));
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return fail(ReadProblem::unreadable);
        if (n == 0) break;
        bytes.append(buffer, static_cast<std::size_t>(n));
        if (bytes.size() > maxBytes) return fail(ReadProblem::tooLarge);  // grew while it was read
    }
    struct stat after;
    if (::fstat(fd, &after) != 0) return fail(ReadProblem::unreadable);
    // Compares the file before and after the read, and with the bytes received, so one that grew,
    // shrank or got a new modification time meanwhile is reported as changed instead of being
    // returned half old and half new.
    if (after.st_size != before.st_size || static_cast<std::uint64_t>(after.st_size) != bytes.size() ||
        after.st_mtim.tv_sec != before.st_mtim.tv_sec || after.st_mtim.tv_nsec != before.st_mtim.tv_nsec)
        return fail(ReadProblem::changed);
    return Data::adopting(std::move(bytes));
}

bool Files::setAccessTime(const Path& path, double value) {
    return setTime(path, value, true);
}

bool Files::setModificationTime(const Path& path, double value) {
    return setTime(path, value, false);
}

}  // namespace base
