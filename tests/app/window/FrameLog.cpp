/*
 * Follows a growing text log and turns it into typed lines that a test can wait for and search.
 * waitForMore() sleeps on an inotify watch and lets readNew() take in what was appended; the
 * queries look only at lines already taken in, so they stand still until the next wait.
 */
#include "FrameLog.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>

namespace xtest {

FrameLog::FrameLog(std::filesystem::path path) : path_(std::move(path)) {
    // Creates or empties the file first, since a watch can only be put on a file that exists.
    std::ofstream(path_, std::ios::trunc).close();
    watch_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (watch_ >= 0) ::inotify_add_watch(watch_, path_.c_str(), IN_MODIFY);
}

FrameLog::~FrameLog() {
    if (watch_ >= 0) ::close(watch_);
}

bool FrameLog::readNew() {
    int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    std::string text;
    char buffer[8192];
    ssize_t n = 0;
    // Reads from where the last call stopped, so no line is taken in twice.
    while ((n = ::pread(fd, buffer, sizeof buffer, offset_)) > 0) {
        text.append(buffer, static_cast<size_t>(n));
        offset_ += n;
    }
    ::close(fd);
    // A line still being written stays here until its newline arrives.
    partial_ += text;
    size_t before = lines_.size();
    size_t end = 0;
    while ((end = partial_.find('\n')) != std::string::npos) {
        std::istringstream in(partial_.substr(0, end));
        partial_.erase(0, end + 1);
        FrameLogLine line;
        in >> line.kind;
        if (line.kind == "frame") {
            in >> line.frame >> line.time >> line.area;
        } else if (line.kind == "input") {
            in >> line.detail >> line.time;
        } else if (line.kind == "idle") {
            in >> line.frame;
        } else {
            // Unknown kinds are skipped and do not count as news for the caller.
            continue;
        }
        lines_.push_back(std::move(line));
    }
    return lines_.size() > before;
}

bool FrameLog::waitForMore(std::chrono::steady_clock::time_point until) {
    while (true) {
        if (readNew()) return true;
        auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        // Without a watch it gives up at once instead of spinning.
        if (left.count() <= 0 || watch_ < 0) return false;
        pollfd p{watch_, POLLIN, 0};
        // Sleeps a second at most before reading again.
        if (::poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 1000))) > 0) {
            char events[4096];
            // Empties the event queue, or the next poll would return immediately.
            while (::read(watch_, events, sizeof events) > 0) {
            }
        }
    }
}

std::size_t FrameLog::inputs(const std::string& kind) const {
    return static_cast<size_t>(std::count_if(lines_.begin(), lines_.end(), [&](const FrameLogLine& l) {
        return l.kind == "input" && l.detail == kind;
    }));
}

std::size_t FrameLog::indexOfInput(const std::string& kind, std::size_t n) const {
    size_t seen = 0;
    for (size_t i = 0; i < lines_.size(); ++i) {
        // `seen` grows only on a match, so n = 0 finds nothing.
        if (lines_[i].kind == "input" && lines_[i].detail == kind && ++seen == n) return i;
    }
    return std::string::npos;
}

bool FrameLog::quietAfter(std::size_t index) const {
    for (size_t i = index + 1; i < lines_.size(); ++i) {
        if (lines_[i].kind == "idle") return true;
    }
    return false;
}

std::uint64_t FrameLog::frames() const {
    // Searches from the end for the newest frame's number; 0 means none yet.
    for (auto it = lines_.rbegin(); it != lines_.rend(); ++it) {
        if (it->kind == "frame") return it->frame;
    }
    return 0;
}

}  // namespace xtest
