#include "device/StoreHelpers.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <ctime>
#include <system_error>

#include "base/Files.h"
#include "base/Text.h"

namespace device::store {

std::vector<std::filesystem::path> filesIn(const std::filesystem::path& folder,
                                           const std::vector<std::string>& extensions, bool recursive) {
    std::vector<std::filesystem::path> out;
    std::error_code ec;
    if (folder.empty() || !std::filesystem::is_directory(folder, ec)) return out;
    auto consider = [&](const std::filesystem::directory_entry& entry) {
        std::error_code e;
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
        for (; !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
            if (it->path().filename().string().starts_with(".")) {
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
    std::sort(out.begin(), out.end());
    return out;
}

std::optional<base::Data> readFileInFolder(const std::filesystem::path& folder, const std::filesystem::path& relative,
                                           std::uint64_t maxBytes, std::string* error) {
    auto fail = [&](const char* why) -> std::optional<base::Data> {
        if (error) *error = why;
        return std::nullopt;
    };
    auto inside = relative.lexically_normal();
    if (folder.empty() || inside.empty() || inside.is_absolute() || *inside.begin() == "..")
        return fail("Not a file of this folder");
    // No folder on the way may be a link (the last component is checked as it is opened).
    auto at = folder;
    for (auto part = inside.begin(); std::next(part) != inside.end(); ++part) {
        at /= *part;
        struct stat st {};
        if (::lstat(at.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return fail("Not a file of this folder");
    }
    base::Files::ReadProblem problem{};
    auto bytes = base::Files::readRegularFile(folder / inside, maxBytes, &problem);
    if (bytes) return bytes;
    switch (problem) {
        case base::Files::ReadProblem::missing: return fail("The file does not exist");
        case base::Files::ReadProblem::notRegular: return fail("Not a regular file");
        case base::Files::ReadProblem::tooLarge: return fail("The file is too large");
        case base::Files::ReadProblem::changed: return fail("The file changed while it was read");
        case base::Files::ReadProblem::unreadable: break;
    }
    return fail("The file cannot be read");
}

std::optional<double> modificationTime(const std::filesystem::path& file) {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) return std::nullopt;
    return static_cast<double>(st.st_mtim.tv_sec) + static_cast<double>(st.st_mtim.tv_nsec) / 1e9;
}

std::optional<double> parseIsoDateTime(std::string_view text) {
    std::string digits;
    std::size_t i = 0;
    double fraction = 0;
    // Take the digits of date and time, skipping the separators of the extended form.
    for (; i < text.size(); ++i) {
        char c = text[i];
        if (std::isdigit(static_cast<unsigned char>(c))) {
            digits += c;
        } else if (c == '-' || c == ':' || c == 'T' || c == 't') {
            continue;
        } else if (c == '.' || c == ',') {
            double scale = 0.1;
            for (++i; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i, scale /= 10)
                fraction += (text[i] - '0') * scale;
            break;
        } else {
            break;
        }
    }
    if (digits.size() != 8 && digits.size() != 14 && digits.size() != 12) return std::nullopt;
    std::string rest(text.substr(std::min(i, text.size())));
    std::tm tm{};
    tm.tm_year = std::stoi(digits.substr(0, 4)) - 1900;
    tm.tm_mon = std::stoi(digits.substr(4, 2)) - 1;
    tm.tm_mday = std::stoi(digits.substr(6, 2));
    if (digits.size() >= 12) {
        tm.tm_hour = std::stoi(digits.substr(8, 2));
        tm.tm_min = std::stoi(digits.substr(10, 2));
    }
    if (digits.size() == 14) tm.tm_sec = std::stoi(digits.substr(12, 2));
    if (tm.tm_mon < 0 || tm.tm_mon > 11 || tm.tm_mday < 1 || tm.tm_mday > 31 || tm.tm_hour > 23 || tm.tm_min > 59 ||
        tm.tm_sec > 60)
        return std::nullopt;
    double seconds = static_cast<double>(timegm(&tm)) + fraction;
    // A numeric zone designator: +hh:mm, +hhmm or +hh.
    if (!rest.empty() && (rest[0] == '+' || rest[0] == '-')) {
        std::string zone;
        for (char c : rest.substr(1))
            if (std::isdigit(static_cast<unsigned char>(c))) zone += c;
        if (zone.size() == 2 || zone.size() == 4) {
            int offset = std::stoi(zone.substr(0, 2)) * 3600 + (zone.size() == 4 ? std::stoi(zone.substr(2, 2)) * 60 : 0);
            seconds += rest[0] == '+' ? -offset : offset;
        }
    }
    return seconds;
}

}  // namespace device::store
