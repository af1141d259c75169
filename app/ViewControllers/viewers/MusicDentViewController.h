// The full-screen viewer of one music play: album art, song title, artists and album, track length,
// playlist, date and the provider's icon, with a play and pause button that plays the track in the music app
// through the music player and follows the player's started and stopped notifications.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "ViewControllers/viewers/DentViewerBaseViewController.h"
#include "base/NotificationCenter.h"

namespace gfx {
class Image;
}
namespace views {
class Button;
class ImageView;
class Label;
}  // namespace views

namespace murvel {

class MusicDentViewController : public DentViewerBaseViewController {
public:
    static constexpr const char* kStoryboardIdentifier = "MusicDentViewController";

    std::string artistNames;
    std::optional<std::string> albumName;
    std::optional<std::string> songDuration;
    std::optional<std::string> trackUri;
    std::shared_ptr<gfx::Image> playImage;
    std::shared_ptr<gfx::Image> pauseImage;

    std::shared_ptr<views::ImageView> albumArtImageView;
    std::shared_ptr<views::ImageView> providerIconView;
    std::shared_ptr<views::Label> songTitleLabel;
    std::shared_ptr<views::Label> artistAndAlbumNameLabel;
    std::shared_ptr<views::Label> playlistNameLabel;
    std::shared_ptr<views::Label> providerNameLabel;
    std::shared_ptr<views::Label> dentTimeLabel;
    std::shared_ptr<views::Label> playbackTimeLabel;
    std::shared_ptr<views::Button> playButton;
    std::shared_ptr<views::Label> playbackStatusLabel;  // says when the music app could not play

    // "%@ • %@" of the artists and the album, or the artists alone.
    static std::string artistAndAlbumText(const std::string& artists,
                                          const std::optional<std::string>& album);
    // "Playlist: %@", or "" without a playlist name.
    static std::string playlistText(const std::optional<std::string>& playlist);
    // "dd MMM yyyy" in en_US.
    static std::string dateText(double timestamp);
    // Whether the button shows pause: the player plays this very track.
    bool showsPause() const { return showingPause_; }

    void loadView() override;
    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;
    std::shared_ptr<views::View> swipeToCloseSwipeView() override;

    void refresh();
    void playButtonPressed();
    void shareButtonPressed() {}

private:
    void updatePlayButton();
    void showPause(bool pause);
    void playerNotification(const base::Notification& notification, bool started);

    bool showingPause_ = false;
    base::ObserverToken startedToken_;
    base::ObserverToken stoppedToken_;
};

}  // namespace murvel
