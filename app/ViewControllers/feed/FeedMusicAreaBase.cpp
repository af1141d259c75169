/*
 * Builds the views that the music content areas share and places them for each way the feed is
 * laid out. The constructor makes the views once, from back to front, and hooks up the play button
 * and the player's notifications, both of which end in virtual methods that the derived area
 * implements. A derived area then picks one of the layout methods for the current flow and
 * switches between placeholder and cover as its picture comes in. The same views are laid out
 * again when the flow changes, so a layout sets the alpha of what it shows as well as of what it
 * hides.
 */
#include "ViewControllers/feed/FeedMusicAreaBase.h"

#include <algorithm>

#include "ViewControllers/feed/FeedImages.h"
#include "services/SpotifyMusicPlayer.h"
#include "ui/Theme.h"
#include "views/Button.h"
#include "views/ImageView.h"
#include "views/Label.h"

namespace murvel {

namespace {

constexpr double kPlayImageSide = 25;
constexpr double kPlaceholderSide = 60;

// A notification without a track URI gives an empty string, so the handlers need no case for a
// missing one.
std::string uriOf(const base::Notification& note) {
    const auto* uri = note.userInfo.getString("trackUri");
    return uri ? std::string(*uri) : std::string();
}

}  // namespace

FeedMusicAreaBase::FeedMusicAreaBase(const gfx::Rect& frame, double titleMinimumScale)
    : FeedContentAreaView(frame) {
    static const gfx::Font titleFont = Theme::font(Theme::Bold, 20);
    static const gfx::Font artistFont = Theme::font(Theme::Regular, 14);
    // Both images are kept for the life of the area: showsPauseImage compares pointers with them.
    playImage_ = feedImage("spotify_play_button");
    pauseImage_ = feedImage("spotify_pause_button");

    // Back to front: the cover (the whole area in the grid), the bar over it, the texts, the play button.
    albumArtImageView_ = std::make_shared<views::ImageView>(std::shared_ptr<gfx::Image>());
    albumArtImageView_->setContentMode(views::ContentMode::ScaleAspectFit);
    albumArtImageView_->setClipsToBounds(true);
    addSubview(albumArtImageView_);
    sideBarView_ = views::View::create();
    sideBarView_->setBackgroundColor(Theme::color(ColorRole::categoryMusic));
    addSubview(sideBarView_);
    dividerLineView_ = views::View::create();
    dividerLineView_->setBackgroundColor(Theme::color(ColorRole::musicDivider));
    addSubview(dividerLineView_);
    titleLabel_ = std::make_shared<views::Label>();
    titleLabel_->setFont(titleFont);
    titleLabel_->setTextColor(Theme::brand());
    titleLabel_->adjustsFontSizeToFitWidth = true;
    titleLabel_->minimumScaleFactor = titleMinimumScale;
    addSubview(titleLabel_);
    artistLabel_ = std::make_shared<views::Label>();
    artistLabel_->setFont(artistFont);
    artistLabel_->setTextColor(gfx::Color::darkGray());
    addSubview(artistLabel_);
    playButtonImage_ = std::make_shared<views::ImageView>(playImage_);
    addSubview(playButtonImage_);
    playButton_ = views::Button::create(views::ButtonType::Custom);
    // Starts disabled, and nothing in this class enables it.
    playButton_->setEnabled(false);
    if (playImage_) {
        // The button's own image sits exactly on the play image, at the same size.
        double inset = std::max(0.0, (playImage_->size().width - kPlayImageSide) / 2);
        // Half of what the image has beyond 25 points goes to each side: an image 45 points wide
        // gives (45 - 25) / 2 = 10, one of 25 or less gives 0.
        playButton_->imageEdgeInsets = {inset, inset, inset, inset};
        playButton_->imageView()->setContentMode(views::ContentMode::ScaleAspectFit);
    }
    playButton_->setImage(playImage_, views::ControlState::Normal);
    addSubview(playButton_);
    // The handler takes the plain pointer because the area owns the button; a shared one would
    // make a cycle of area, button and handler.
    playButton_->addTarget([this](views::Control&) { playPauseButtonPressed(); },
                           views::ControlEvent::TouchUpInside);

    auto& center = base::NotificationCenter::defaultCenter();
    // The URI is passed on as it comes, without a check whether the track belongs to this area:
    // that is for the derived class to decide.
    startedObserver_ = center.addObserver(
        SpotifyMusicPlayer::StartedNotification, nullptr,
        [this](const base::Notification& note) { spotifyMusicPlayerStartedPlaying(uriOf(note)); });
    stoppedObserver_ = center.addObserver(
        SpotifyMusicPlayer::StoppedNotification, nullptr,
        [this](const base::Notification& note) { spotifyMusicPlayerStoppedPlaying(uriOf(note)); });
}

FeedMusicAreaBase::~FeedMusicAreaBase() = default;

// Compares identity, not content. The test for a missing pause image keeps two null pointers from
// counting as a match.
bool FeedMusicAreaBase::showsPauseImage() const {
    return pauseImage_ && playButton_->imageForState(views::ControlState::Normal) == pauseImage_;
}

void FeedMusicAreaBase::setPauseShown(bool pause) {
    playButton_->setImage(pause ? pauseImage_ : playImage_, views::ControlState::Normal);
}

// The placeholder is made on first use and added last, so it lies over the play button; with
// interaction off it lets touches through. Its frame comes from the layout methods, which skip it
// until it exists.
void FeedMusicAreaBase::showPlaceholder() {
    if (!loadingImage_) {
        loadingImage_ = std::make_shared<views::ImageView>(feedImage("placeholder_coverart"));
        loadingImage_->setContentMode(views::ContentMode::ScaleAspectFit);
        loadingImage_->setUserInteractionEnabled(false);
        addSubview(loadingImage_);
    }
    loadingImage_->setHidden(false);
    albumArtImageView_->setImage(nullptr);
}

void FeedMusicAreaBase::showCover(const std::shared_ptr<gfx::Image>& image) {
    if (loadingImage_) loadingImage_->setHidden(true);
    albumArtImageView_->setImage(image);
}

void FeedMusicAreaBase::layOutBesideCover(double coverX, double t, int titleLines) {
    double w = bounds().width(), h = bounds().height();
    dividerLineView_->setFrame({50, 45, t, 0.5});
    dividerLineView_->setAlpha(1);
    // The line count has to be set before measuring, since the height depends on it. A title 24
    // points high puts the artists at 50 + 24 + 2 = 76.
    titleLabel_->setNumberOfLines(titleLines);
    double titleHeight = titleLabel_->sizeThatFits({t, 0}).height;
    titleLabel_->setFrame({50, 50, t, titleHeight});
    titleLabel_->setAlpha(1);
    double artistHeight = artistLabel_->sizeThatFits({t, 0}).height;
    artistLabel_->setFrame({50, 50 + titleHeight + 2, t, artistHeight});
    artistLabel_->setAlpha(1);
    albumArtImageView_->setContentMode(views::ContentMode::ScaleAspectFit);
    albumArtImageView_->setFrame({coverX, 15, 85, 85});
    // Runs 15 points past the area's bottom, across the space the clean flow leaves under its
    // content; the cell's main view does not clip, so that part shows.
    sideBarView_->setFrame({w - 5, 0, 5, h + 15});
    layOutOnCover();
}

// In a 70-point row the area is 62 points wide: the title then runs from -255 to -255 + 62 + 175 =
// -18, which is 20 points left of the cover at 62 - 60 = 2.
void FeedMusicAreaBase::layOutList() {
    double w = bounds().width();
    titleLabel_->setNumberOfLines(1);
    double height = titleLabel_->sizeThatFits({w + 175, 0}).height;
    // The line hangs below the small cover; it moves up as far as needed to stay whole inside the view that
    // clips it (the list cell).
    double top = 40;
    for (auto v = superview(); v; v = v->superview()) {
        if (!v->clipsToBounds()) continue;
        top = std::min(top, v->convertRectTo(v->bounds(), this).maxY() - height);
        break;
    }
    titleLabel_->setFrame({-255, top, w + 175, height});
    titleLabel_->setAlpha(1);
    dividerLineView_->setAlpha(0);
    artistLabel_->setAlpha(0);
    albumArtImageView_->setContentMode(views::ContentMode::ScaleAspectFit);
    albumArtImageView_->setFrame({w - 60, 5, 50, 50});
    layOutOnCover();
}

// Reads the cover's frame, so the cover must be placed first. A cover at {2, 5, 50, 50} has its
// centre at (27, 30) and puts the play image at (14.5, 17.5); the button takes the whole cover as
// its touch area.
void FeedMusicAreaBase::layOutOnCover() {
    gfx::Rect cover = albumArtImageView_->frame();
    gfx::Point c{cover.midX(), cover.midY()};
    playButtonImage_->setFrame(
        {c.x - kPlayImageSide / 2, c.y - kPlayImageSide / 2, kPlayImageSide, kPlayImageSide});
    playButtonImage_->setAlpha(1);
    playButton_->setFrame(cover);
    playButton_->setAlpha(1);
    if (loadingImage_)
        loadingImage_->setFrame(
            {c.x - kPlaceholderSide / 2, c.y - kPlaceholderSide / 2, kPlaceholderSide, kPlaceholderSide});
}

// Hides by alpha what has no room on a tile; the other layouts set those alphas again when the
// flow changes.
void FeedMusicAreaBase::layOutGrid() {
    gfx::Rect b = bounds();
    dividerLineView_->setAlpha(0);
    artistLabel_->setAlpha(0);
    albumArtImageView_->setContentMode(views::ContentMode::ScaleAspectFill);
    albumArtImageView_->setFrame(b);
    sideBarView_->setFrame({0, b.height() - 24, b.width(), 24});
    playButtonImage_->setAlpha(0);
    playButton_->setAlpha(0);
    if (loadingImage_) loadingImage_->setFrame(b);
}

}  // namespace murvel
