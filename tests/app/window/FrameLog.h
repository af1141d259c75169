// Reads the frame log the desktop window's host writes (MURVEL_FRAME_LOG) as it grows, so that whoever drives
// the window from outside waits on what the application itself reports (a frame shown, an input handled,
// the window fallen quiet) instead of on the clock.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace xtest {

struct FrameLogLine {
    std::string kind;    // "frame", "input" or "idle"
    std::string detail;  // an input's kind ("down", "up", "wheel", "key")
    std::uint64_t frame = 0;
    double time = 0;     // media time: a frame's showing, an input event's own time
    long long area = 0;  // pixels a frame drew again
};

class FrameLog {
public:
    // Starts an empty log at `path` and watches it.
    explicit FrameLog(std::filesystem::path path);
    ~FrameLog();
    FrameLog(const FrameLog&) = delete;
    FrameLog& operator=(const FrameLog&) = delete;

    const std::filesystem::path& path() const { return path_; }

    // Takes in the lines written since the last call, waiting until `until` for at least one; false when
    // none came by then.
    bool waitForMore(std::chrono::steady_clock::time_point until);

    const std::vector<FrameLogLine>& lines() const { return lines_; }
    // The number of handled inputs of `kind`, and the index of the `n`-th (1-based) in lines(), or npos.
    std::size_t inputs(const std::string& kind) const;
    std::size_t indexOfInput(const std::string& kind, std::size_t n) const;
    // Whether an "idle" line follows line `index`.
    bool quietAfter(std::size_t index) const;
    std::uint64_t frames() const;

private:
    bool readNew();

    std::filesystem::path path_;
    int watch_ = -1;
    long long offset_ = 0;
    std::string partial_;
    std::vector<FrameLogLine> lines_;
};

}  // namespace xtest
