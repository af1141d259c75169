// A video player stand-in with the states of the phone's player: the item's status (unknown, ready to play,
// failed), the time-control status (paused, waiting to play, playing), mute, and the end of the item.
// No video is decoded: a desktop host shows the poster frame (an image beside the video file with the same
// name and a ".png" or ".jpg" extension) and moves the states itself (see load()); tests script them.
//
// Observable keys: "status", "timeControlStatus" and "playedToEnd". Main thread only.
#pragma once

#include <memory>
#include <string>

#include "base/KeyValueObservable.h"
#include "gfx/Image.h"

namespace device {

enum class PlayerStatus { unknown, readyToPlay, failed };
enum class TimeControlStatus { paused, waitingToPlayAtSpecifiedRate, playing };

class VideoPlayer : public base::KeyValueObservable {
public:
    explicit VideoPlayer(std::string url);

    const std::string& url() const { return url_; }
    PlayerStatus status() const { return status_; }
    TimeControlStatus timeControlStatus() const { return timeControlStatus_; }
    bool isMuted() const { return muted_; }
    void setMuted(bool muted) { muted_ = muted; }
    double rate() const { return rate_; }
    bool playedToEnd() const { return playedToEnd_; }

    // Playing before the item is ready waits; it plays once the item becomes ready.
    void play();
    void pause();

    // The desktop's way of loading: a local file (a path or a "file://" URL) becomes ready, anything else
    // fails. The poster frame is read here.
    void load();
    const std::shared_ptr<gfx::Image>& posterFrame() const { return posterFrame_; }

    // Scripting, for tests and hosts.
    void setStatus(PlayerStatus status);
    void setTimeControlStatus(TimeControlStatus status);
    // The item reached its end: the player pauses and "playedToEnd" is announced.
    void playToEnd();

private:
    std::string url_;
    PlayerStatus status_ = PlayerStatus::unknown;
    TimeControlStatus timeControlStatus_ = TimeControlStatus::paused;
    bool muted_ = false;
    double rate_ = 0;
    bool playedToEnd_ = false;
    std::shared_ptr<gfx::Image> posterFrame_;
};

}  // namespace device
