/*
 * Turns printf-style calls into entries and passes each to the installed sink, or to the console
 * when there is none. The level functions meet in writeFormatted(), which formats the text and
 * hands it to Log::write(). The sink slot is shared by the process and guarded by sinkLock, and
 * Capture works by putting its own sink there for as long as it lives.
 */
#include "base/Log.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <memory>
#include <mutex>
#include <utility>

namespace base {

namespace {

std::mutex sinkLock;
// The sink is built on first use, so logging from another file's static initialisers finds it
// ready.
Log::Sink& sinkSlot() {
    static Log::Sink sink;
    return sink;
}
std::atomic<int> minimumLevel{Log::Debug};

void toConsole(const Log::Entry& entry) {
    std::FILE* stream = entry.level >= Log::Warning ? stderr : stdout;
    std::fwrite(entry.text.data(), 1, entry.text.size(), stream);
    std::fputc('\n', stream);
}

void writeFormatted(Log::Level level, const char* format, std::va_list arguments) {
    // Tested before formatting to spare that work; write() tests again because it is also called
    // directly.
    if (level < minimumLevel.load()) return;
    // Formatting takes two passes, one to measure and one to print, and vsnprintf uses up its
    // va_list, so the first pass gets a copy.
    std::va_list copy;
    va_copy(copy, arguments);
    int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (length < 0) return Log::write(level, format);
    std::string text(static_cast<std::size_t>(length), '\0');
    // The extra one is for the terminator, which lands on the string's own: for "abc" the length
    // is 3 and the size given is 4.
    std::vsnprintf(text.data(), text.size() + 1, format, arguments);
    Log::write(level, text);
}

}  // namespace

void Log::write(Level level, std::string_view text) {
    if (level < minimumLevel.load()) return;
    Entry entry{level, std::string(text)};
    // The sink is copied and then called outside the lock, so it may itself log or call setSink().
    // A sink just replaced can therefore still receive an entry from another thread.
    Sink sink;
    {
        std::lock_guard guard(sinkLock);
        sink = sinkSlot();
    }
    if (sink)
        sink(entry);
    else
        toConsole(entry);
}

#define MURVEL_LOG_LEVEL(name, level)             \
    void Log::name(const char* format, ...) {     \
        std::va_list arguments;                   \
        va_start(arguments, format);              \
        writeFormatted(level, format, arguments); \
        va_end(arguments);                        \
    }
MURVEL_LOG_LEVEL(debug, Debug)
MURVEL_LOG_LEVEL(info, Info)
MURVEL_LOG_LEVEL(warning, Warning)
MURVEL_LOG_LEVEL(error, Error)
#undef MURVEL_LOG_LEVEL

Log::Sink Log::setSink(Sink sink) {
    std::lock_guard guard(sinkLock);
    return std::exchange(sinkSlot(), std::move(sink));
}

void Log::setMinimumLevel(Level level) {
    minimumLevel.store(level);
}

// Owned by both the Capture and its sink, so a write that copied the sink before the Capture ended
// still has somewhere to put its entry.
struct Log::Capture::Shared {
    mutable std::mutex lock;
    std::vector<Entry> entries;
};

Log::Capture::Capture() : shared_(std::make_shared<Shared>()) {
    previous_ = setSink([shared = shared_](const Entry& entry) {
        std::lock_guard guard(shared->lock);
        shared->entries.push_back(entry);
    });
}

// Puts back whatever was installed at construction, so nested captures must end in reverse order.
Log::Capture::~Capture() {
    setSink(std::move(previous_));
}

std::vector<Log::Entry> Log::Capture::entries() const {
    std::lock_guard guard(shared_->lock);
    return shared_->entries;
}

std::string Log::Capture::text() const {
    std::string out;
    for (const auto& entry : entries()) out += entry.text + "\n";
    return out;
}

bool Log::Capture::contains(std::string_view part) const {
    return text().find(part) != std::string::npos;
}

}  // namespace base
