/*
 * Shows one played track and ties its button to the shared player. Configuring the view fills in
 * the texts at once, then asks separately for the cover and for the track's uri, whose handlers
 * may find the view gone or showing another card and check for that. trackUri_ is the link between
 * card and player: the button image depends on whether it equals the uri that the player gives,
 * and a press without it does nothing. The player's start and stop reports then keep the image
 * current.
 */
#include "ViewControllers/feed/FeedContentAreaMusicView.h"

#include "base/Log.h"
#include "base/SharedSelf.h"
#include "services/SpotifyHelper.h"
#include "services/SpotifyMusicPlayer.h"
#include "views/Button.h"
#include "views/ImageView.h"
#include "views/Label.h"

namespace murvel {

FeedContentAreaMusicView::FeedContentAreaMusicView(const gfx::Rect& frame) : FeedMusicAreaBase(frame, 0.8) {
    titleLabel_->setNumberOfLines(2);
}

std::string FeedContentAreaMusicView::artistsText(const base::Value& artists) {
    std::string text;
    if (const auto* list = artists.getArray()) {
        for (const auto& entry : *list) {
            // Entries that are not text are skipped, and the separator is added only after earlier
            // text, so "A", 3, "B" gives "A, B" and a skipped first entry leaves no leading comma.
            if (!entry.isString()) continue;
            if (!text.empty()) text += ", ";
            text += entry.string();
        }
    }
    return text;
}

void FeedContentAreaMusicView::configureContentArea(const FeedItemData::Ptr& card, SizeChange onSizeChange) {
    FeedContentAreaView::configureContentArea(card, std::move(onSizeChange));
    // The old uri has to go before updatePlayButton(), or the button would be judged by the
    // previous card's track.
    trackUri_.reset();
    updatePlayButton();
    const DentPtr dent = card ? card->dent : nullptr;
    titleLabel_->setText(dent ? dent->title().value_or("") : "");
    artistLabel_->setText(dent ? artistsText(dent->artists()) : "");
    sideBarView_->setHidden(!(card && card->isPartOfOpenSession));
    if (!card) return;
    auto weak = base::weakSelf(this);
    if (card->image) {
        showCover(card->image);
    } else {
        showPlaceholder();
        if (dent) {
            dent->requestImageWithCompletion(
                [weak, card](std::shared_ptr<gfx::Image> image, WheelActionItemPtr) {
                    if (!image) return;
                    // The cover is stored in the card before the view is checked, so it is kept
                    // for the next view of this card even if this one has gone or moved on.
                    card->image = image;
                    card->picturesChanged();
                    auto self = weak.lock();
                    if (self && self->card_ == card) self->showCover(image);
                },
                [](WheelActionItemPtr) {
                    base::Log::warning("[FeedContentAreaMusicView]: Failed to get image");
                });
        }
    }
    if (!dent) return;
    SpotifyHelper::loadTrackUriFromDent(dent, [weak, card](std::optional<std::string> uri) {
        auto self = weak.lock();
        if (!uri || !self || self->card_ != card) return;
        // The uri is set before the button is updated because updatePlayButton() compares it with
        // the player. This also catches a track that was already playing before its uri was known
        // here.
        self->trackUri_ = std::move(uri);
        self->updatePlayButton();
        self->playButton_->setEnabled(true);
    });
}

void FeedContentAreaMusicView::playPauseButtonPressed() {
    auto& player = SpotifyMusicPlayer::getSingletonInstance();
    // The first test matters when the player has no current track: two empty optionals compare
    // equal, which would turn the press into a pause.
    if (trackUri_ && trackUri_ == player.currentlyPlayingUri()) {
        player.pausePlayWithCompletion([](bool) {});
        return;
    }
    if (!trackUri_) return;
    // This is set before startPlay(), so that a failure reported during the call itself is not
    // painted over afterwards.
    setPauseShown(true);
    auto weak = base::weakSelf(this);
    player.startPlay(*trackUri_, [weak](bool succeeded) {
        if (succeeded) return;
        base::Log::warning("FAILED PLAYBACK!");
        // Nothing plays (the player has said why): the button offers play again.
        if (auto self = weak.lock()) self->setPauseShown(false);
    });
}

void FeedContentAreaMusicView::updatePlayButton() {
    auto playing = SpotifyMusicPlayer::getSingletonInstance().currentlyPlayingUri();
    // Without the first test, an idle player and a card without a uri would count as equal and
    // show the pause image.
    setPauseShown(playing && playing == trackUri_);
}

void FeedContentAreaMusicView::spotifyMusicPlayerStartedPlaying(const std::string& trackUri) {
    // Any start counts: when another track starts, this button goes back to the play image.
    setPauseShown(trackUri_ && *trackUri_ == trackUri);
}

void FeedContentAreaMusicView::spotifyMusicPlayerStoppedPlaying(const std::string& trackUri) {
    // A stop of some other track says nothing about this one, so it leaves the image alone.
    if (trackUri_ && *trackUri_ == trackUri) setPauseShown(false);
}

void FeedContentAreaMusicView::layoutSubviewsForFlowType(FeedFlow flowType) {
    flowType_ = flowType;
    double w = bounds().width();
    switch (flowType) {
        case FeedFlow::Clean:
        case FeedFlow::Detailed:
            // The limits leave room at the right: a width of 320 gives 220 and 150.
            layOutBesideCover(w - 100, w - 170, 2);
            break;
        case FeedFlow::Grid:
            titleLabel_->setAlpha(0);
            layOutGrid();
            break;
        case FeedFlow::Compressed:
            layOutList();
            break;
        default:
            break;
    }
}

}  // namespace murvel
