// A family of daily log files in one folder under Caches: "<prefix>yyyyMMdd.log" by the UTC day, UTF-8 lines
// with timestamps "yyyy-MM-dd'T'HH:mm:ss.SSS'Z'" (UTC), appended on the main queue, removed 7 days after
// their day began, and read back for error reports as {"data", "filename"}. The request log and the
// provider log are two such families.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/Value.h"

namespace murvel {

class DailyLogFile {
public:
    static constexpr double MaximumAge = 604800;  // 7 days

    // `caches` fixes the Caches folder (tests); by default it is AppPaths::caches() at each use.
    DailyLogFile(std::string folderName, std::string prefix,
                 std::optional<std::filesystem::path> caches = std::nullopt);

    std::filesystem::path logsURL() const;
    std::string fileNameForDate(double seconds) const;
    // The start of the UTC day a file name stands for; nothing when the name is not of this family.
    std::optional<double> dateForFileName(const std::string& name) const;
    static std::string timestamp(double seconds);

    // Joins the lines with line feeds, adds a final one and appends the text to today's file, on the main
    // queue (the day is taken when the write runs). Failures lose the lines silently.
    void appendLog(const std::vector<std::string>& lines) const;
    // Writes at once on the calling thread.
    void writeNow(const std::string& text) const;

    // Today's file, else lastLog(); nothing when neither can be read.
    std::optional<base::Dictionary> currentLog() const;
    // The newest readable file of the family whose day lies before the start of the current local day.
    std::optional<base::Dictionary> lastLog() const;
    // Removes the files whose day began more than 7 days ago; other names stay.
    void purgeOldLogs() const;

private:
    std::string folderName_;
    std::string prefix_;
    std::optional<std::filesystem::path> caches_;
};

}  // namespace murvel
