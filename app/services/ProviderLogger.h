// The provider log: what the data collection does, one entry per call, in the daily files
// "providerlog-yyyyMMdd.log" of the folder "providerlogs" under Caches (UTC days, 7 days kept).
//
// An entry is "<time>: <class> <action>", "\t<comment>", "\t<URL>" (only with a URL; identifiers masked as in
// the request log) and "\t\t<thread>". Entries are built on the caller's thread and written on the main
// queue.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "Vello/DailyLogFile.h"
#include "base/Value.h"
#include "net/URL.h"

namespace murvel {

class ProviderLogger {
public:
    static ProviderLogger& logger();

    // The comment is already formatted (base::format at the call site).
    static void logAction(const std::string& action, const std::string& className,
                          const std::optional<net::URL>& url, const std::string& comment);
    static std::optional<base::Dictionary> currentLog();

    explicit ProviderLogger(std::optional<std::filesystem::path> caches = std::nullopt);

    void writeAction(const std::string& action, const std::string& className,
                     const std::optional<net::URL>& url, const std::string& comment) const;
    std::optional<base::Dictionary> readCurrentLog() const { return file_.currentLog(); }
    std::optional<base::Dictionary> lastLog() const { return file_.lastLog(); }
    void purgeOldLogs() const { file_.purgeOldLogs(); }
    const DailyLogFile& file() const { return file_; }

private:
    DailyLogFile file_;
};

}  // namespace murvel
