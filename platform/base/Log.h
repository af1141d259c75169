// The console log: one line per entry, with a level. Debug and info lines go to standard output, warnings
// and errors to standard error, unless a sink is installed; tests read what was logged with Log::Capture.
//
//   base::Log::warning("Unknown tag: %s", name.c_str());
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace base {

class Log {
public:
    enum Level { Debug = 0, Info = 1, Warning = 2, Error = 3 };
    struct Entry {
        Level level;
        std::string text;  // without the line end
    };
    using Sink = std::function<void(const Entry& entry)>;

    static void write(Level level, std::string_view text);
    [[gnu::format(printf, 1, 2)]] static void debug(const char* format, ...);
    [[gnu::format(printf, 1, 2)]] static void info(const char* format, ...);
    [[gnu::format(printf, 1, 2)]] static void warning(const char* format, ...);
    [[gnu::format(printf, 1, 2)]] static void error(const char* format, ...);

    // Where entries go from now on; nullptr restores the console. Answers the sink it replaced.
    static Sink setSink(Sink sink);
    // Entries below `level` are dropped (Debug by default).
    static void setMinimumLevel(Level level);

    // Keeps every entry logged during its life (from any thread), and restores the earlier sink at its end.
    class Capture {
    public:
        Capture();
        ~Capture();
        Capture(const Capture&) = delete;
        Capture& operator=(const Capture&) = delete;

        std::vector<Entry> entries() const;
        // The texts of the entries, one per line.
        std::string text() const;
        bool contains(std::string_view part) const;

    private:
        struct Shared;
        std::shared_ptr<Shared> shared_;
        Sink previous_;
    };
};

}  // namespace base
