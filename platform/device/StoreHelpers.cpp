/*
 * Helpers for stores that keep their data as files: listing a folder, reading one of its files
 * within a size limit, and turning file times and ISO 8601 texts into seconds since 1970 in UTC.
 * The relative paths that filesIn() returns are the form readFileInFolder() takes. Both refuse
 * links below the folder, so that what is listed and read stays inside it. Failures come back as
 * empty results, not as file system exceptions.
 */
#include "device/StoreHelpers.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <ctime>
#include <system_error>

#include "base/Files.h"
#include "base/Text.h"

namespace device::store {

// Extensions have to be given in lower case and with their dot, as in ".gpx": the file's own
// extension is lowered before the comparison, the list is not. A missing folder gives an empty
// list.
std::vector<std::filesystem::path> filesIn(const std::filesystem::path& folder,
                                           const std::vector<std::string>& extensions, bool recursive) {
    std::vector<std::filesystem::path> out;
    std::error_code ec;
    if (folder.empty() || !std::filesystem::is_directory(folder, ec)) return out;
    auto consider = [&](const std::filesystem::directory_entry& entry) {
        std::error_code e;
        // is_regular_file() follows links, which is why links need a test of their own.
        if (!entry.is_regular_file(e) || entry.is_symlink(e)) return;  // a link may lead out of the folder
        auto name = entry.path().filename().string();
        if (name.empty() || name[0] == '.') return;
        auto ext = base::toLower(entry.path().extension().string());
        if (std::find(extensions.begin(), extensions.end(), ext) == extensions.end()) return;
        out.push_back(entry.path().lexically_relative(folder));
    };
    if (recursive) {
        auto it = std::filesystem::recursive_directory_iterator(
            folder, std::filesystem::directory_options::skip_permission_denied, ec);
        // An error while moving on ends the walk and keeps what was found until then.
        for (; !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
            if (it->path().filename().string().starts_with(".")) {
                // Skipping the entry alone isn't enough: without this call the iterator would
                // still go down into the hidden folder and list its files.
                if (it->is_directory(ec)) it.disable_recursion_pending();
                continue;
            }
            consider(*it);
        }
    } else {
        for (auto it = std::filesystem::directory_iterator(folder, ec);
             !ec && it != std::filesystem::directory_iterator(); it.increment(ec))
            consider(*it);
    }
    // Directory iteration has no defined order; sorting makes the result repeatable.
    std::sort(out.begin(), out.end());
    return out;
}

std::optional<base::Data> readFileInFolder(const std::filesystem::path& folder,
                                           const std::filesystem::path& relative, std::uint64_t maxBytes,
                                           std::string* error) {
    auto fail = [&](const char* why) -> std::optional<base::Data> {
        if (error) *error = why;
        return std::nullopt;
    };
    // Normalizing first resolves inner dots, so a single look at the first component is enough:
    // "a/../b" becomes "b" and passes, while "a/../../b" becomes "../b" and is refused.
    auto inside = relative.lexically_normal();
    if (folder.empty() || inside.empty() || inside.is_absolute() || *inside.begin() == "..")
        return fail("Not a file of this folder");
    // No folder on the way may be a link (the last component is checked as it is opened).
    auto at = folder;
    // For "a/b/c.gpx" this checks "a" and "a/b" and stops before the file. lstat() looks at the
    // entry itself, so a link to a folder isn't taken for a folder.
    for (auto part = inside.begin(); std::next(part) != inside.end(); ++part) {
        at /= *part;
        struct stat st {};
        if (::lstat(at.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return fail("Not a file of this folder");
    }
    base::Files::ReadProblem problem{};
    auto bytes = base::Files::readRegularFile(folder / inside, maxBytes, &problem);
    if (bytes) return bytes;
    switch (problem) {
        case base::Files::ReadProblem::missing:
            return fail("The file does not exist");
        case base::Files::ReadProblem::notRegular:
            return fail("Not a regular file");
        case base::Files::ReadProblem::tooLarge:
            return fail("The file is too large");
        case base::Files::ReadProblem::changed:
            return fail("The file changed while it was read");
        case base::Files::ReadProblem::unreadable:
            break;
    }
    return fail("The file cannot be read");
}

// Follows links, unlike the functions above, and keeps the fraction of a second.
std::optional<double> modificationTime(const std::filesystem::path& file) {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) return std::nullopt;
    return static_cast<double>(st.st_mtim.tv_sec) + static_cast<double>(st.st_mtim.tv_nsec) / 1e9;
}

// Reads from left to right with `i` as the shared position; each part either moves it on or ends
// the parse. "2024-03-01T12:00:00+02:00" is first taken as 12:00 UTC, 1709294400, and then loses
// the offset of 7200, which gives 1709287200, or 10:00 UTC. A date alone means midnight UTC.
std::optional<double> parseIsoDateTime(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    std::size_t i = 0;
    auto at = [&](char c) { return i < text.size() && text[i] == c; };
    // Takes exactly `count` digits. After a failure `i` may stand in the middle of the number, so
    // callers have to give up rather than try another form.
    auto number = [&](std::size_t count, int& out) {
        if (text.size() - i < count) return false;
        out = 0;
        for (std::size_t k = 0; k < count; ++k, ++i) {
            if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
            out = out * 10 + (text[i] - '0');
        }
        return true;
    };
    // The date: yyyy-mm-dd or yyyymmdd.
    int year = 0, month = 0, day = 0;
    if (!number(4, year)) return std::nullopt;
    // The first dash settles the form for the whole date, so mixtures such as "2024-0301" or
    // "202403-01" are refused.
    bool extended = at('-');
    if (extended) ++i;
    if (!number(2, month)) return std::nullopt;
    if (extended) {
        if (!at('-')) return std::nullopt;
        ++i;
    }
    if (!number(2, day)) return std::nullopt;
    // The time: hh:mm[:ss] or hhmm[ss], with an optional fraction of a second.
    int hour = 0, minute = 0, second = 0;
    double fraction = 0;
    if (at('T') || at('t') || at(' ')) {
        ++i;
        if (!number(2, hour)) return std::nullopt;
        bool colons = at(':');
        if (colons) ++i;
        if (!number(2, minute)) return std::nullopt;
        // With colons, seconds follow only after a second colon; without them, a further digit
        // announces them, as in "123045" compared with "1230".
        if (colons ? at(':') : (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])))) {
            if (colons) ++i;
            if (!number(2, second)) return std::nullopt;
        }
        if (at('.') || at(',')) {
            ++i;
            if (i >= text.size() || !std::isdigit(static_cast<unsigned char>(text[i]))) return std::nullopt;
            // Each digit weighs a tenth of the one before: ".25" adds 2 * 0.1 and 5 * 0.01.
            for (double scale = 0.1; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]));
                 ++i, scale /= 10)
                fraction += (text[i] - '0') * scale;
        }
    }
    // The zone designator: Z, or a numeric offset east of UTC (+hh:mm, +hhmm, +hh; "-" for west). None: UTC.
    int offset = 0;
    if (at('Z') || at('z')) {
        ++i;
    } else if (at('+') || at('-')) {
        int sign = text[i++] == '-' ? -1 : 1;
        int hours = 0, minutes = 0;
        if (!number(2, hours)) return std::nullopt;
        bool colon = at(':');
        if (colon) ++i;
        // After a colon the minutes are required; without one they are read only when text is
        // left. "+05:30" gives 19800 seconds and "+05" gives 18000.
        if ((colon || i < text.size()) && !number(2, minutes)) return std::nullopt;
        if (hours > 23 || minutes > 59) return std::nullopt;
        offset = sign * (hours * 3600 + minutes * 60);
    }
    // Anything left over makes the whole text invalid.
    if (i != text.size()) return std::nullopt;
    static constexpr int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month is checked before it serves as an index into kDays. Second 60 is let through for
    // leap seconds, and timegm() carries it into the next minute.
    if (month < 1 || month > 12 || day < 1 || day > kDays[month - 1] || hour > 23 || minute > 59 ||
        second > 60)
        return std::nullopt;
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    // timegm() takes the fields as UTC, where mktime() would apply the machine's time zone.
    // Offsets east of UTC are positive and so are subtracted.
    return static_cast<double>(timegm(&tm)) + fraction - offset;
}

}  // namespace device::store
