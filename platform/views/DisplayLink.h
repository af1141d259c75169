// Calls its target once per display frame (60 per second by default) on the main queue, on the clock's
// time: frames fall at start + k / framesPerSecond. Paused links skip frames; invalidate() ends it.
#pragma once

#include <functional>
#include <memory>

#include "views/FrameClient.h"

namespace views {

class DisplayLink : public FrameClient, public std::enable_shared_from_this<DisplayLink> {
public:
    using Callback = std::function<void(DisplayLink&)>;
    static std::shared_ptr<DisplayLink> create(Callback callback);
    explicit DisplayLink(Callback callback) : callback_(std::move(callback)) {}

    // Starts delivering frames (the "add to run loop" step).
    void start();
    bool isPaused() const { return paused_; }
    void setPaused(bool paused);
    void invalidate();
    bool isValid() const { return valid_; }

    int preferredFramesPerSecond() const { return fps_; }
    void setPreferredFramesPerSecond(int fps);
    // Media time of the frame being delivered, of the next one, and the frame length.
    double timestamp() const { return timestamp_; }
    double targetTimestamp() const { return timestamp_ + duration(); }
    double duration() const { return 1.0 / fps_; }

    double nextEventTime() const override;
    void processFrame(double now, std::vector<std::function<void()>>& events) override;

private:
    Callback callback_;
    bool started_ = false;
    bool paused_ = false;
    bool valid_ = true;
    int fps_ = 60;
    double origin_ = 0;
    long long frame_ = 0;
    double timestamp_ = 0;
};

}  // namespace views
