// The content area of a folded listening session: the number of songs with an open or closed mark, the
// artists, a collage of the session's covers, and a play button for the whole session.
#pragma once

#include "ViewControllers/feed/FeedMusicAreaBase.h"

namespace murvel {

class FeedContentAreaMusicSessionView : public FeedMusicAreaBase {
public:
    explicit FeedContentAreaMusicSessionView(const gfx::Rect& frame = {});
    const char* className() const override { return "FeedContentAreaMusicSessionView"; }

    // "∨ 12 songs" for an expanded session, "> 12 songs" for a folded one.
    static std::string songCountText(bool expanded, std::int64_t count);

    WheelActionItemPtr actionItem() const override { return card_ ? card_->sessionItem : nullptr; }
    void configureContentArea(const FeedItemData::Ptr& card, SizeChange onSizeChange) override;
    void layoutSubviewsForFlowType(FeedFlow flowType) override;

    // Shows the kept collage, or the placeholder while the session's collage is made.
    void loadImageCollage();
    // The player plays one of the session's loaded tracks.
    bool isPlaying() const;

    void playPauseButtonPressed() override;
    void updatePlayButton() override;
    void spotifyMusicPlayerStartedPlaying(const std::string&) override { updatePlayButton(); }
    void spotifyMusicPlayerStoppedPlaying(const std::string&) override { updatePlayButton(); }
};

}  // namespace murvel
