/*
 * Turns an action into a few lines of text and hands them to the daily log file object, which does
 * the storing. The static calls go through one shared instance made on first use, while an
 * instance built directly, for example with its own caches folder, works apart from it.
 */
#include "services/ProviderLogger.h"

#include <sstream>
#include <thread>

#include "Vello/VelloLogger.h"
#include "base/Clock.h"
#include "base/DispatchQueue.h"
#include "base/Format.h"

namespace murvel {

namespace {

std::string threadDescription() {
    std::ostringstream text;
    text << "<Thread " << std::this_thread::get_id() << ">{name = ";
    text << (base::DispatchQueue::isMainThread() ? "main" : "(null)") << "}";
    return text.str();
}

}  // namespace

ProviderLogger& ProviderLogger::logger() {
    // Initialization of a function-local static runs once even when several threads arrive
    // together, so the purge is queued a single time. The raw pointer in the block stays valid
    // because the object is never deleted.
    static ProviderLogger* shared = [] {
        auto* made = new ProviderLogger();  // lives for the whole process
        base::DispatchQueue::global()->async([made] { made->purgeOldLogs(); });
        return made;
    }();
    return *shared;
}

ProviderLogger::ProviderLogger(std::optional<std::filesystem::path> caches)
    : file_("providerlogs", "providerlog-", std::move(caches)) {}

void ProviderLogger::logAction(const std::string& action, const std::string& className,
                               const std::optional<net::URL>& url, const std::string& comment) {
    logger().writeAction(action, className, url, comment);
}

std::optional<base::Dictionary> ProviderLogger::currentLog() {
    return logger().readCurrentLog();
}

void ProviderLogger::writeAction(const std::string& action, const std::string& className,
                                 const std::optional<net::URL>& url, const std::string& comment) const {
    std::vector<std::string> lines;
    lines.push_back(
        base::format("%@: %@ %@", DailyLogFile::timestamp(base::Clock::current().now()), className, action));
    lines.push_back("\t" + comment);
    // Appended, not prepended to a temporary: GCC 12 warns falsely (-Wrestrict) on "..." + std::string&&.
    if (url) lines.push_back(std::string("\t").append(VelloLogger::maskedURLString(*url)));
    // Read here, before the lines are handed over, so that it names the thread that logged.
    lines.push_back(std::string("\t\t").append(threadDescription()));
    file_.appendLog(lines);
}

}  // namespace murvel
