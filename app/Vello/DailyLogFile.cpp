/*
 * Names, writes, reads back and purges one family of daily log files. The file name is the only
 * record of a file's day: fileNameForDate makes it from the clock, and dateForFileName turns it
 * back into a time for lastLog and purgeOldLogs, so the two must change together. appendLog queues
 * its text for the main queue, where writeNow does the actual append, while the reading and
 * purging methods work on the calling thread. The object holds only its settings, which no method
 * changes.
 */
#include "Vello/DailyLogFile.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <memory>

#include "base/AppPaths.h"
#include "base/Clock.h"
#include "base/DispatchQueue.h"
#include "base/Files.h"

namespace murvel {

namespace {

std::tm utcTime(double seconds) {
    std::time_t whole = static_cast<std::time_t>(std::floor(seconds));
    std::tm tm{};
    gmtime_r(&whole, &tm);
    return tm;
}

base::Dictionary logAnswer(const base::Data& data, const std::string& name) {
    return base::Dictionary{{"data", data}, {"filename", name}};
}

}  // namespace

DailyLogFile::DailyLogFile(std::string folderName, std::string prefix,
                           std::optional<std::filesystem::path> caches)
    : folderName_(std::move(folderName)), prefix_(std::move(prefix)), caches_(std::move(caches)) {}

std::filesystem::path DailyLogFile::logsURL() const {
    return (caches_ ? *caches_ : base::AppPaths::caches()) / folderName_;
}

std::string DailyLogFile::fileNameForDate(double seconds) const {
    std::tm tm = utcTime(seconds);
    char day[40];  // room for any int, so nothing is cut
    // tm counts years from 1900 and months from 0, hence the two corrections. Zero padding keeps
    // the names in date order when sorted, which lastLog relies on; time 0 gives "19700101".
    std::snprintf(day, sizeof day, "%04d%02d%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
    return prefix_ + day + ".log";
}

std::optional<double> DailyLogFile::dateForFileName(const std::string& name) const {
    // The 12 characters after the prefix are 8 digits and ".log". Checking the exact length first
    // makes the substr and stoi calls below safe from short or overlong names.
    if (name.size() != prefix_.size() + 12 || name.compare(0, prefix_.size(), prefix_) != 0 ||
        !name.ends_with(".log"))
        return std::nullopt;
    std::string digits = name.substr(prefix_.size(), 8);
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    std::tm tm{};
    tm.tm_year = std::stoi(digits.substr(0, 4)) - 1900;
    tm.tm_mon = std::stoi(digits.substr(4, 2)) - 1;
    tm.tm_mday = std::stoi(digits.substr(6, 2));
    if (tm.tm_mon < 0 || tm.tm_mon > 11 || tm.tm_mday < 1 || tm.tm_mday > 31) return std::nullopt;
    std::tm check = tm;
    // timegm normalises an impossible date instead of refusing it: 20230231 becomes 3 March, so
    // the day changes from 31 to 3 and the name is rejected. It works on a copy to keep the
    // original day for that comparison.
    std::time_t t = timegm(&check);
    if (check.tm_mday != tm.tm_mday) return std::nullopt;  // 31 February
    return static_cast<double>(t);
}

std::string DailyLogFile::timestamp(double seconds) {
    // Whole milliseconds, so that binary fractions (0.1 s) do not lose one.
    long long millisTotal = std::llround(seconds * 1000);
    // Division truncates towards zero, so a negative remainder needs one second less to keep
    // millis within 0 to 999. For -0.5 s the total is -500, wholeSeconds becomes -1 and millis
    // 500, giving 23:59:59.500 on 31 December 1969.
    long long wholeSeconds = millisTotal / 1000 - (millisTotal % 1000 < 0 ? 1 : 0);
    int millis = static_cast<int>(millisTotal - wholeSeconds * 1000);
    std::tm tm = utcTime(static_cast<double>(wholeSeconds));
    char text[96];  // room for any int, so nothing is cut
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, millis);
    return text;
}

void DailyLogFile::writeNow(const std::string& text) const {
    auto folder = logsURL();
    if (!base::Files::createDirectories(folder, 0700)) return;
    base::Files::appendToFile(folder / fileNameForDate(base::Clock::current().now()), text, 0600);
}

void DailyLogFile::appendLog(const std::vector<std::string>& lines) const {
    std::string text;
    for (const auto& line : lines) text += line + "\n";
    // The queued task owns a copy of this object, so the caller may destroy the original before
    // the write runs.
    auto self = std::make_shared<DailyLogFile>(*this);
    base::DispatchQueue::main()->async([self, text = std::move(text)] { self->writeNow(text); });
}

std::optional<base::Dictionary> DailyLogFile::currentLog() const {
    std::string name = fileNameForDate(base::Clock::current().now());
    if (auto data = base::Files::readFile(logsURL() / name)) return logAnswer(*data, name);
    return lastLog();
}

std::optional<base::Dictionary> DailyLogFile::lastLog() const {
    std::time_t now = static_cast<std::time_t>(std::floor(base::Clock::current().now()));
    std::tm local{};
    localtime_r(&now, &local);
    local.tm_hour = local.tm_min = local.tm_sec = 0;
    // Lets mktime work out whether daylight saving time applies at midnight, which may differ from
    // now on the day the clocks change.
    local.tm_isdst = -1;
    double startOfToday = static_cast<double>(std::mktime(&local));

    auto folder = logsURL();
    auto entries = base::Files::listDirectory(folder);  // sorted by name
    // Walks from the newest day to the oldest. Names of other families fail dateForFileName and
    // are skipped, and a file that cannot be read gives way to the next older one.
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        if (it->isDirectory || it->name.starts_with(".")) continue;
        auto day = dateForFileName(it->name);
        if (!day || *day >= startOfToday) continue;
        if (auto data = base::Files::readFile(folder / it->name)) return logAnswer(*data, it->name);
    }
    return std::nullopt;
}

void DailyLogFile::purgeOldLogs() const {
    double limit = base::Clock::current().now() - MaximumAge;
    auto folder = logsURL();
    for (const auto& entry : base::Files::listDirectory(folder)) {
        if (entry.isDirectory || entry.name.starts_with(".")) continue;
        auto day = dateForFileName(entry.name);
        // Age counts from the start of the file's UTC day, not from its last write: the file of 1
        // March can go once 8 March 00:00 UTC has passed.
        if (day && *day < limit) base::Files::removeFile(folder / entry.name);
    }
}

}  // namespace murvel
