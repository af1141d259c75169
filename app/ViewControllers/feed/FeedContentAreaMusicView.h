// The content area of one music play: song title, artists, cover and a play button that plays or pauses the
// track through the music player and follows what the player reports.
#pragma once

#include "ViewControllers/feed/FeedMusicAreaBase.h"

namespace murvel {

class FeedContentAreaMusicView : public FeedMusicAreaBase {
public:
    explicit FeedContentAreaMusicView(const gfx::Rect& frame = {});
    const char* className() const override { return "FeedContentAreaMusicView"; }

    // The text entries of a record's "artists", joined with ", ".
    static std::string artistsText(const base::Value& artists);

    bool queryShowCategoryImages() const override { return !(card_ && card_->isPartOfOpenSession); }
    void configureContentArea(const FeedItemData::Ptr& card, SizeChange onSizeChange) override;
    void layoutSubviewsForFlowType(FeedFlow flowType) override;

    void playPauseButtonPressed() override;
    void updatePlayButton() override;
    void spotifyMusicPlayerStartedPlaying(const std::string& trackUri) override;
    void spotifyMusicPlayerStoppedPlaying(const std::string& trackUri) override;
};

}  // namespace murvel
