#include "device/VideoPlayer.h"

#include <filesystem>
#include <string_view>
#include <system_error>

namespace device {

VideoPlayer::VideoPlayer(std::string url) : url_(std::move(url)) {}

void VideoPlayer::play() {
    rate_ = 1;
    playedToEnd_ = false;
    setTimeControlStatus(status_ == PlayerStatus::readyToPlay ? TimeControlStatus::playing
                                                              : TimeControlStatus::waitingToPlayAtSpecifiedRate);
}

void VideoPlayer::pause() {
    rate_ = 0;
    setTimeControlStatus(TimeControlStatus::paused);
}

void VideoPlayer::setStatus(PlayerStatus status) {
    if (status == status_)
        return;
    status_ = status;
    didChange("status");
    if (status_ == PlayerStatus::readyToPlay && timeControlStatus_ == TimeControlStatus::waitingToPlayAtSpecifiedRate)
        setTimeControlStatus(TimeControlStatus::playing);
}

void VideoPlayer::setTimeControlStatus(TimeControlStatus status) {
    if (status == timeControlStatus_)
        return;
    timeControlStatus_ = status;
    didChange("timeControlStatus");
}

void VideoPlayer::playToEnd() {
    rate_ = 0;
    setTimeControlStatus(TimeControlStatus::paused);
    playedToEnd_ = true;
    didChange("playedToEnd");
}

void VideoPlayer::load() {
    std::string_view path = url_;
    constexpr std::string_view fileScheme = "file://";
    if (path.starts_with(fileScheme))
        path.remove_prefix(fileScheme.size());
    std::error_code ec;
    std::filesystem::path file(path);
    if (path.empty() || path.find("://") != std::string_view::npos || !std::filesystem::is_regular_file(file, ec)) {
        setStatus(PlayerStatus::failed);
        return;
    }
    for (const char* extension : {".png", ".jpg"}) {
        auto poster = std::filesystem::path(file).replace_extension(extension);
        if (std::filesystem::is_regular_file(poster, ec))
            if ((posterFrame_ = gfx::Image::fromFile(poster)))
                break;
    }
    setStatus(PlayerStatus::readyToPlay);
}

}  // namespace device
