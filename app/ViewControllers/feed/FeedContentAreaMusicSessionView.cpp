/*
 * Fills the feed cell area of a listening session from its card and keeps the play button in step
 * with the shared player. Configuring the view hands the card to the base class first, since the
 * button state and the collage are then worked out from card_. The track list and the collage
 * arrive through completion handlers, which hold the view weakly and act only if it still shows
 * the card they were asked for. Whether the session is playing is not stored but worked out from
 * the session's track list and the player's current track each time it is needed.
 */
#include "ViewControllers/feed/FeedContentAreaMusicSessionView.h"

#include <algorithm>

#include "base/SharedSelf.h"
#include "model/HTMLColor.h"
#include "services/SpotifyMusicPlayer.h"
#include "ui/Theme.h"
#include "views/Button.h"
#include "views/ImageView.h"
#include "views/Label.h"

namespace murvel {

namespace {

// The colour is read from the theme on the first call and kept from then on, so a later change of
// theme does not reach it.
const gfx::Color& sessionInk() {
    static const gfx::Color ink = Theme::brand();
    return ink;
}

}  // namespace

FeedContentAreaMusicSessionView::FeedContentAreaMusicSessionView(const gfx::Rect& frame)
    : FeedMusicAreaBase(frame, 0.2) {
    titleLabel_->setNumberOfLines(1);
}

std::string FeedContentAreaMusicSessionView::songCountText(bool expanded, std::int64_t count) {
    return std::string(expanded ? "\u2228" : ">") + " " + std::to_string(count) + " songs";
}

void FeedContentAreaMusicSessionView::configureContentArea(const FeedItemData::Ptr& card,
                                                           SizeChange onSizeChange) {
    FeedContentAreaView::configureContentArea(card, std::move(onSizeChange));
    // A session is matched against its whole track list in isPlaying(), so no single track is kept
    // here.
    trackUri_.reset();
    updatePlayButton();
    auto session = card ? card->sessionItem : nullptr;
    bool expanded = card && card->isPartOfOpenSession;
    // A card without a session still gets a title, with a count of 0: "> 0 songs" when folded.
    titleLabel_->setText(songCountText(expanded, session ? session->count : 0));
    playButtonImage_->setHidden(expanded);
    playButton_->setHidden(expanded);
    albumArtImageView_->setHidden(expanded);
    artistLabel_->setText(session ? session->uniqueArtistList() : "");
    loadImageCollage();
    if (!session) return;
    auto weak = base::weakSelf(this);
    session->getUrisWithCompletionHandler([weak, card](std::optional<std::vector<std::string>> uris) {
        auto self = weak.lock();
        if (!uris || !self || self->card_ != card) return;
        // The first updatePlayButton() above finds nothing playing if the session has no track
        // list yet, so the state is worked out again now that the list has come.
        self->updatePlayButton();
        self->playButton_->setEnabled(true);
    });
}

void FeedContentAreaMusicSessionView::loadImageCollage() {
    if (!card_) return;
    if (card_->image) {
        showCover(card_->image);
        return;
    }
    // The placeholder goes up before the request, so it stays when no collage can be made.
    showPlaceholder();
    if (!card_->sessionItem) return;
    auto weak = base::weakSelf(this);
    auto card = card_;
    card_->sessionItem->getImageCollageWithCompletionHandler(
        [weak, card](std::shared_ptr<gfx::Image> collage) {
            auto self = weak.lock();
            if (!collage || !self || self->card_ != card) return;
            // The collage is kept in the card, so the next loadImageCollage() for it takes the
            // early return above and asks for nothing.
            card->image = collage;
            card->picturesChanged();
            self->showCover(collage);
        });
}

bool FeedContentAreaMusicSessionView::isPlaying() const {
    auto playing = SpotifyMusicPlayer::getSingletonInstance().currentlyPlayingUri();
    auto session = card_ ? card_->sessionItem : nullptr;
    // Until the session's tracks are loaded this answers false, even if the player is on one of
    // them.
    if (!playing || !session || !session->uris) return false;
    return std::find(session->uris->begin(), session->uris->end(), *playing) != session->uris->end();
}

void FeedContentAreaMusicSessionView::updatePlayButton() {
    setPauseShown(isPlaying());
}

void FeedContentAreaMusicSessionView::playPauseButtonPressed() {
    // The image is not changed on pausing; the stopped-playing handler works it out again when the
    // player reports.
    if (isPlaying()) {
        SpotifyMusicPlayer::getSingletonInstance().pausePlayWithCompletion([](bool) {});
        return;
    }
    auto session = card_ ? card_->sessionItem : nullptr;
    if (!session) return;
    // The pause image is shown before the tracks are known, so the press has an effect at once.
    // The handler below takes it back if there is nothing to play, while playback itself starts
    // even if the view is gone by then.
    setPauseShown(true);
    auto weak = base::weakSelf(this);
    session->getUrisWithCompletionHandler([weak](std::optional<std::vector<std::string>> uris) {
        // An empty list plays nothing either: the play image comes back.
        if (uris && !uris->empty()) {
            SpotifyMusicPlayer::getSingletonInstance().startPlaylist(*uris);
        } else if (auto self = weak.lock()) {
            self->setPauseShown(false);
        }
    });
}

void FeedContentAreaMusicSessionView::layoutSubviewsForFlowType(FeedFlow flowType) {
    flowType_ = flowType;
    double w = bounds().width();
    bool expanded = card_ && card_->isPartOfOpenSession;
    switch (flowType) {
        case FeedFlow::Clean:
        case FeedFlow::Detailed: {
            // An open session hides its cover and play button, so the text may run wider: at a
            // width of 320 the limits are 305 and 235 when open, 220 and 150 when folded.
            double r = expanded ? w - 15 : w - 100;
            titleLabel_->setTextColor(sessionInk());
            layOutBesideCover(r, r - 70, 1);
            break;
        }
        case FeedFlow::Grid: {
            layOutGrid();
            // The bar's frame is read after layOutGrid(), so the title follows the grid's layout.
            // A bar 150 wide gives a title 130 wide, 10 in from either side.
            gfx::Rect bar = sideBarView_->frame();
            titleLabel_->setNumberOfLines(1);
            titleLabel_->setFrame({bar.x() + 10, bar.y(), bar.width() - 20, bar.height()});
            titleLabel_->setTextColor(gfx::Color::white());
            titleLabel_->setAlpha(1);
            break;
        }
        case FeedFlow::Compressed:
            // The grid paints this same label white, so the other flows have to set the ink again.
            titleLabel_->setTextColor(sessionInk());
            layOutList();
            break;
        default:
            break;
    }
}

}  // namespace murvel
