#include "ViewControllers/viewers/MusicDentViewController.h"

#include <cstdio>

#include "base/Log.h"

#include "ViewControllers/wheel/WheelDialogStyle.h"
#include "base/Date.h"
#include "base/DateFormatter.h"
#include "base/Locale.h"
#include "base/SharedSelf.h"
#include "gfx/Font.h"
#include "gfx/Image.h"
#include "services/SpotifyHelper.h"
#include "services/SpotifyMusicPlayer.h"
#include "services/SpotifyPlayHistoryObjectExtractor.h"
#include "ui/Theme.h"
#include "views/Button.h"
#include "views/ImageView.h"
#include "views/Label.h"

namespace murvel {
namespace {

constexpr double kMusicMargin = 28;
constexpr double kPlaySide = 72;

}  // namespace

std::string MusicDentViewController::artistAndAlbumText(const std::string& artists,
                                                        const std::optional<std::string>& album) {
    if (!album) return artists;
    return artists + " \u2022 " + *album;
}

std::string MusicDentViewController::playlistText(const std::optional<std::string>& playlist) {
    if (!playlist || playlist->empty()) return "";
    return "Playlist: " + *playlist;
}

std::string MusicDentViewController::dateText(double timestamp) {
    static const base::DateFormatter formatter("dd MMM yyyy", base::Locale("en_US"));
    return formatter.string(base::Date(timestamp));
}

void MusicDentViewController::loadView() {
    auto root = views::View::create(gfx::Rect{0, 0, 390, 844});
    root->setBackgroundColor(Theme::brand());
    double width = root->bounds().width();
    auto label = [&](double size, bool bold, gfx::Color color) {
        auto view = wheel::label({}, "", size, bold, color);
        view->setTextAlignment(gfx::TextAlignment::left);
        root->addSubview(view);
        return view;
    };
    albumArtImageView = std::make_shared<views::ImageView>(std::shared_ptr<gfx::Image>());
    albumArtImageView->setContentMode(views::ContentMode::ScaleAspectFill);
    albumArtImageView->setClipsToBounds(true);
    root->addSubview(albumArtImageView);
    providerIconView = std::make_shared<views::ImageView>(std::shared_ptr<gfx::Image>());
    providerIconView->setContentMode(views::ContentMode::ScaleAspectFit);
    root->addSubview(providerIconView);
    songTitleLabel = label(26, true, gfx::Color::white());
    songTitleLabel->setNumberOfLines(2);
    artistAndAlbumNameLabel = label(17, false, gfx::Color::white().withAlpha(0.75));
    artistAndAlbumNameLabel->setNumberOfLines(2);
    playbackTimeLabel = label(15, false, gfx::Color::white().withAlpha(0.6));
    playlistNameLabel = label(15, false, gfx::Color::white().withAlpha(0.6));
    dentTimeLabel = label(15, false, gfx::Color::white().withAlpha(0.6));
    providerNameLabel = label(13, false, gfx::Color::white().withAlpha(0.5));
    playbackStatusLabel = label(15, true, Theme::color(ColorRole::musicPlaybackStatus));
    playButton = views::Button::create(views::ButtonType::Custom);
    auto weak = base::weakSelf(this);
    playButton->addTarget(
        [weak](views::Control&) {
            if (auto self = weak.lock()) self->playButtonPressed();
        },
        views::ControlEvent::TouchUpInside);
    root->addSubview(playButton);
    auto close = makeCloseButton();
    close->setTitle(std::nullopt, views::ControlState::Normal);
    close->setImage(wheel::icon("close_button"), views::ControlState::Normal);
    close->setFrame(gfx::Rect{width - 54, 44, 44, 44});
    close->setAutoresizingMask(views::Autoresizing::FlexibleLeftMargin);
    root->addSubview(close);
    setView(root);
}

void MusicDentViewController::viewDidLoad() {
    DentViewerBaseViewController::viewDidLoad();
    artistNames =
        SpotifyPlayHistoryObjectExtractor::artistsStringFromArray(dent ? dent->artists() : base::Value());
    playButton->setEnabled(false);
    albumArtImageView->layer()->setBorderWidth(0.5);
    albumArtImageView->layer()->setBorderColor(gfx::Color::darkGray());
    playImage = wheel::icon("spotify_play_button");
    pauseImage = wheel::icon("spotify_pause_button");

    auto weak = base::weakSelf(this);
    auto& center = base::NotificationCenter::defaultCenter();
    startedToken_ = center.addObserver(SpotifyMusicPlayer::StartedNotification, nullptr,
                                       [weak](const base::Notification& n) {
                                           if (auto self = weak.lock()) self->playerNotification(n, true);
                                       });
    stoppedToken_ = center.addObserver(SpotifyMusicPlayer::StoppedNotification, nullptr,
                                       [weak](const base::Notification& n) {
                                           if (auto self = weak.lock()) self->playerNotification(n, false);
                                       });

    if (dent) {
        SpotifyHelper::loadTrackUriFromDent(dent, [weak](std::optional<std::string> uri) {
            auto self = weak.lock();
            if (!self) return;
            if (uri) {
                self->trackUri = uri;
                self->playButton->setEnabled(true);
            }
            if (self->dent && self->dent->contentData()) {
                SpotifyPlayHistoryObjectExtractor reader(*self->dent->contentData());
                self->albumName = reader.extractAlbumName();
                self->songDuration = reader.extractDuration();
            }
            self->refresh();
        });
    }
    refresh();
}

void MusicDentViewController::refresh() {
    songTitleLabel->setText(dent ? dent->title().value_or("") : "");
    artistAndAlbumNameLabel->setText(artistAndAlbumText(artistNames, albumName));
    playbackTimeLabel->setText(songDuration.value_or(""));
    playlistNameLabel->setText(playlistText(dent ? dent->playlistName() : std::nullopt));
    auto time = dent ? dent->timestamp() : std::nullopt;
    dentTimeLabel->setText(time ? dateText(*time) : "");
    view()->setNeedsLayout();
    if (dent) {
        auto weak = base::weakSelf(this);
        auto shown = dent;
        dent->requestProviderTypeIconWithCompletion(
            [weak, shown](std::shared_ptr<gfx::Image> icon, std::shared_ptr<Dent> from) {
                auto self = weak.lock();
                if (self && from == shown && self->dent == shown) self->providerIconView->setImage(icon);
            });
        dent->requestImageWithCompletion(
            [weak](std::shared_ptr<gfx::Image> image, WheelActionItemPtr) {
                if (auto self = weak.lock())
                    self->albumArtImageView->setImage(image ? image : wheel::icon("placeholder_coverart"));
            },
            [weak](WheelActionItemPtr) {
                if (auto self = weak.lock())
                    self->albumArtImageView->setImage(wheel::icon("placeholder_coverart"));
            });
    } else {
        albumArtImageView->setImage(wheel::icon("placeholder_coverart"));
    }
    updatePlayButton();
}

void MusicDentViewController::viewDidLayoutSubviews() {
    DentViewerBaseViewController::viewDidLayoutSubviews();
    double width = view()->bounds().width();
    double inner = width - 2 * kMusicMargin;
    double y = 104;
    albumArtImageView->setFrame({kMusicMargin, y, inner, inner});
    y += inner + 26;
    auto fit = [&](views::Label& label, double gap) {
        double labelWidth = inner - kPlaySide - 12;
        double height = label.text().empty() ? 0 : label.sizeThatFits({labelWidth, 0}).height;
        label.setFrame({kMusicMargin, y, labelWidth, height});
        y += height + (height > 0 ? gap : 0);
    };
    double top = y;
    fit(*songTitleLabel, 6);
    fit(*artistAndAlbumNameLabel, 14);
    playButton->setFrame({width - kMusicMargin - kPlaySide, top, kPlaySide, kPlaySide});
    y = std::max(y, top + kPlaySide + 12);
    fit(*playbackTimeLabel, 4);
    fit(*playlistNameLabel, 4);
    fit(*dentTimeLabel, 14);
    fit(*playbackStatusLabel, 4);
    providerIconView->setFrame({kMusicMargin, view()->bounds().height() - 64, 28, 28});
    providerNameLabel->setFrame({kMusicMargin + 36, view()->bounds().height() - 60, inner - 36, 20});
}

std::shared_ptr<views::View> MusicDentViewController::swipeToCloseSwipeView() {
    return albumArtImageView;
}

void MusicDentViewController::showPause(bool pause) {
    showingPause_ = pause;
    playButton->setImage(pause ? pauseImage : playImage, views::ControlState::Normal);
}

void MusicDentViewController::updatePlayButton() {
    auto playing = SpotifyMusicPlayer::getSingletonInstance().currentlyPlayingUri();
    showPause(trackUri && playing == trackUri);
}

void MusicDentViewController::playButtonPressed() {
    if (!dent || !dent->contentData() || !trackUri) return;
    auto& player = SpotifyMusicPlayer::getSingletonInstance();
    if (player.currentlyPlayingUri() == trackUri) {
        player.pausePlayWithCompletion(nullptr);
        return;
    }
    showPause(true);
    playbackStatusLabel->setText("");
    auto weak = base::weakSelf(this);
    player.startPlay(*trackUri, [weak](bool succeeded) {
        if (succeeded) return;
        base::Log::warning("FAILED PLAYBACK!");
        // Nothing plays: the button says so again.
        if (auto self = weak.lock()) {
            self->showPause(false);
            const auto& reason = SpotifyMusicPlayer::getSingletonInstance().failureReason();
            self->playbackStatusLabel->setText(reason.empty() ? "Spotify could not play this track."
                                                              : reason);
            self->view()->setNeedsLayout();
        }
    });
}

void MusicDentViewController::playerNotification(const base::Notification& notification, bool started) {
    const auto* uri = notification.userInfo.getString("trackUri");
    if (!uri || !trackUri || uri->str() != *trackUri) return;
    showPause(started);
}

}  // namespace murvel
