/*
 * Plays a video by following its player: readiness starts playback, the first playing state runs
 * the loaded block, and the end runs the completion block. playVideoWithUrl stores the blocks,
 * drops the old subscriptions, then sets the new player and follows it. setPlayer alone swaps the
 * player and redraws, without following it.
 */
#include "ui/VideoView.h"

#include <algorithm>

#include "gfx/Context.h"

namespace murvel {

VideoView::VideoView(const gfx::Rect& frame) : View(frame) {
    playerFactory_ = [](const std::string& url) {
        auto player = std::make_shared<device::VideoPlayer>(url);
        player->load();
        return player;
    };
}

void VideoView::setPlayer(std::shared_ptr<device::VideoPlayer> player) {
    player_ = std::move(player);
    setNeedsDisplay();
}

void VideoView::playVideoWithUrl(const std::string& url, std::function<void()> loaded,
                                 std::function<void()> complete) {
    loadedBlock_ = std::move(loaded);
    completionBlock_ = std::move(complete);
    loaded_ = false;
    setBackgroundColor(gfx::Color::gray());
    if (initialized_) removeObservers();
    // Follow before the player can announce anything: a player made ready at once is then started too.
    auto player = playerFactory_ ? playerFactory_(url) : std::make_shared<device::VideoPlayer>(url);
    setPlayer(std::move(player));
    initialized_ = true;
    addObservers();
    // A player that was ready before the subscription may announce no further change, so the
    // handler is called by hand.
    if (player_ && player_->status() == device::PlayerStatus::readyToPlay) statusChanged();
}

void VideoView::addObservers() {
    if (!player_) return;
    statusObservation_ = player_->observe("status", [this] { statusChanged(); });
    timeControlObservation_ = player_->observe("timeControlStatus", [this] { timeControlStatusChanged(); });
    frameObservation_ = player_->observe("currentFrame", [this] { setNeedsDisplay(); });
    endObservation_ = player_->observe("playedToEnd", [this] {
        // Checks the value too, so a notification that arrives while it is false does not end the
        // video.
        if (player_ && player_->playedToEnd()) playerItemDidReachEnd();
    });
    following_ = true;
}

void VideoView::removeObservers() {
    statusObservation_.cancel();
    timeControlObservation_.cancel();
    endObservation_.cancel();
    frameObservation_.cancel();
    following_ = false;
}

void VideoView::statusChanged() {
    if (player_ && player_->status() == device::PlayerStatus::readyToPlay) {
        player_->setMuted(false);
        player_->play();
    }
}

void VideoView::timeControlStatusChanged() {
    // The flag keeps a resume after a pause from reporting the video as loaded again.
    if (player_ && player_->timeControlStatus() == device::TimeControlStatus::playing && !loaded_) {
        loaded_ = true;
        // Runs a copy, so the block survives if it calls playVideoWithUrl, which replaces the
        // member.
        if (auto block = loadedBlock_) block();
    }
}

void VideoView::playerItemDidReachEnd() {
    stopPlayer();
}

void VideoView::stopPlayer() {
    // Must come before the completion block: that block may start another video, whose new
    // subscriptions would otherwise be cancelled here.
    if (following_) removeObservers();
    if (auto block = completionBlock_) block();
}

void VideoView::pausePlayer() {
    if (player_) player_->pause();
}

void VideoView::resumePlayer() {
    if (player_) player_->play();
}

// Not the base's drawRect: the renderer takes a view that calls it for one that never draws, and would then
// keep showing the background once the pictures arrive.
void VideoView::drawRect(gfx::Context& context, const gfx::Rect&) {
    if (!player_) return;
    const auto& picture = player_->currentFrame() ? player_->currentFrame() : player_->posterFrame();
    if (!picture) return;
    const auto& poster = *picture;
    gfx::Size size = poster.size();
    gfx::Rect b = bounds();
    if (size.width <= 0 || size.height <= 0 || b.size.width <= 0 || b.size.height <= 0) return;
    // The smaller ratio fits the whole picture. 1920 x 1080 in 320 x 320 scales by 1/6 to 320 x
    // 180, leaving 70 points above and below.
    double scale = std::min(b.size.width / size.width, b.size.height / size.height);
    gfx::Size fitted{size.width * scale, size.height * scale};
    context.drawImage(poster, {{b.origin.x + (b.size.width - fitted.width) / 2,
                                b.origin.y + (b.size.height - fitted.height) / 2},
                               fitted});
}

}  // namespace murvel
