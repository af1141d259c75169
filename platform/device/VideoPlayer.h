// A video player with the states of the phone's player: the item's status (unknown, ready to play, failed),
// the time-control status (paused, waiting to play, playing), mute, and the end of the item.
//
// Where the build has GStreamer, load() decodes the video: a playbin whose pictures go to an app sink (the
// latest one is `currentFrame`) and whose sound goes to the desktop's output (or nowhere, see
// setAudioOutputEnabled). The pipeline's bus is read on the main thread only: a timer pumps it while the
// video is loaded, and pumpBus() reads it at once (tests wait on it with a bounded wait). A file that is
// missing, a URL that is not a local file, or a stream the pipeline cannot play ends at "failed".
// Without GStreamer a local file becomes ready at once and shows its poster frame (an image beside the video
// file with the same name and a ".png" or ".jpg" extension); anything else fails.
//
// Observable keys: "status", "timeControlStatus", "playedToEnd" and "currentFrame". Main thread only.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "base/KeyValueObservable.h"
#include "gfx/Image.h"

namespace base {
class Timer;
}

namespace device {

enum class PlayerStatus { unknown, readyToPlay, failed };
enum class TimeControlStatus { paused, waitingToPlayAtSpecifiedRate, playing };

class VideoPlayer : public base::KeyValueObservable {
public:
    explicit VideoPlayer(std::string url);
    ~VideoPlayer();

    // Whether this build decodes video (GStreamer).
    static bool decodesVideo();
    // Sound to the desktop's output (default) or to nowhere (tests, headless runs).
    static void setAudioOutputEnabled(bool enabled);
    // Pictures at the video's pace (default) or as fast as they decode (tests).
    static void setPlaysInRealTime(bool realTime);
    // Whether "http" and "https" URLs are fetched (through the network layer, with its certificate
    // settings) into a temporary file and played from there; off by default (they fail at once).
    static void setNetworkLoadingEnabled(bool enabled);

    const std::string& url() const { return url_; }
    PlayerStatus status() const { return status_; }
    TimeControlStatus timeControlStatus() const { return timeControlStatus_; }
    bool isMuted() const { return muted_; }
    void setMuted(bool muted);
    double rate() const { return rate_; }
    bool playedToEnd() const { return playedToEnd_; }

    // Playing before the item is ready waits; it plays once the item becomes ready.
    void play();
    void pause();

    // Loads the item: a local file (a path or a "file://" URL), or a network URL when that is enabled. The
    // poster frame of a local file is read here.
    void load();
    const std::shared_ptr<gfx::Image>& posterFrame() const { return posterFrame_; }
    // The latest decoded picture; none before the first.
    const std::shared_ptr<gfx::Image>& currentFrame() const { return currentFrame_; }

    // Handles what the pipeline reported, waiting up to `timeout` seconds for the first report. False when
    // nothing came (or nothing is loaded).
    bool pumpBus(double timeout = 0);

    // Scripting, for tests and hosts.
    void setStatus(PlayerStatus status);
    void setTimeControlStatus(TimeControlStatus status);
    // The item reached its end: the player pauses and "playedToEnd" is announced.
    void playToEnd();

private:
    struct Pipeline;
    void readPosterFrame(const std::string& path);
    void loadFile(const std::filesystem::path& file);
    void download();
    void pullFrame();
    void releasePipeline();

    std::string url_;
    PlayerStatus status_ = PlayerStatus::unknown;
    TimeControlStatus timeControlStatus_ = TimeControlStatus::paused;
    bool muted_ = false;
    double rate_ = 0;
    bool playedToEnd_ = false;
    std::shared_ptr<gfx::Image> posterFrame_, currentFrame_;
    std::unique_ptr<Pipeline> pipeline_;
    std::shared_ptr<base::Timer> busTimer_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::filesystem::path downloaded_;
};

}  // namespace device
