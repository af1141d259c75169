// Plays one video from a URL and tells its owner when playback has really started (the first frames play,
// not when data begins to arrive) and when the video ended or was stopped. While nothing plays the view shows
// its grey background; the player's pictures (its poster frame until the first decoded one), letterboxed.
//
// The player comes from the player factory (by default a device::VideoPlayer loaded the desktop's way); the
// view follows its "status", "timeControlStatus" and end of item. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "base/Subscription.h"
#include "device/VideoPlayer.h"
#include "views/View.h"

namespace murvel {

class VideoView : public views::View {
public:
    using PlayerFactory = std::function<std::shared_ptr<device::VideoPlayer>(const std::string& url)>;

    explicit VideoView(const gfx::Rect& frame = {});

    bool loaded() const { return loaded_; }
    bool initialized() const { return initialized_; }
    const std::shared_ptr<device::VideoPlayer>& player() const { return player_; }
    void setPlayer(std::shared_ptr<device::VideoPlayer> player);
    void setPlayerFactory(PlayerFactory factory) { playerFactory_ = std::move(factory); }

    // `loaded` runs once per video when it starts playing; `complete` when it ends or is stopped.
    void playVideoWithUrl(const std::string& url, std::function<void()> loaded,
                          std::function<void()> complete);
    // Stops following the player (which is not paused) and runs the completion block.
    void stopPlayer();
    void pausePlayer();
    void resumePlayer();
    void addObservers();
    void removeObservers();
    bool isFollowingPlayer() const { return following_; }

    void drawRect(gfx::Context& context, const gfx::Rect& rect) override;

private:
    void statusChanged();
    void timeControlStatusChanged();
    void playerItemDidReachEnd();

    bool loaded_ = false;
    bool initialized_ = false;
    std::function<void()> completionBlock_;
    std::function<void()> loadedBlock_;
    std::shared_ptr<device::VideoPlayer> player_;
    PlayerFactory playerFactory_;
    bool following_ = false;
    base::Subscription statusObservation_, timeControlObservation_, endObservation_, frameObservation_;
};

}  // namespace murvel
