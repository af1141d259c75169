// What the two music content areas share: a title line over the artists under a hairline, the cover with a
// play button over it, the coloured side bar, the placeholder while the cover loads, and following the music
// player's started and stopped notifications from the moment the area is made until it is released. The
// areas cover the cell's header in the simple and detailed views and take 40 points of content height.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "ViewControllers/feed/FeedContentAreaView.h"
#include "base/NotificationCenter.h"

namespace views {
class Button;
class ImageView;
class Label;
}  // namespace views

namespace murvel {

class FeedMusicAreaBase : public FeedContentAreaView {
public:
    ~FeedMusicAreaBase() override;

    static double heightForData(const FeedItemData::Ptr&, FeedFlow, double) { return 40; }

    std::optional<std::string> queryTitle() const override { return std::string(); }
    bool queryIncludeTime() const override { return true; }
    bool queryContentAreaShouldIncludeHeader() const override { return true; }

    // Plays or pauses this area's music.
    virtual void playPauseButtonPressed() = 0;
    // The pause image while this area's music plays, else the play image.
    virtual void updatePlayButton() = 0;
    virtual void spotifyMusicPlayerStartedPlaying(const std::string& trackUri) = 0;
    virtual void spotifyMusicPlayerStoppedPlaying(const std::string& trackUri) = 0;

    bool showsPauseImage() const;
    const std::shared_ptr<views::Label>& titleLabel() const { return titleLabel_; }
    const std::shared_ptr<views::Label>& artistLabel() const { return artistLabel_; }
    const std::shared_ptr<views::View>& dividerLineView() const { return dividerLineView_; }
    const std::shared_ptr<views::ImageView>& albumArtImageView() const { return albumArtImageView_; }
    const std::shared_ptr<views::View>& sideBarView() const { return sideBarView_; }
    const std::shared_ptr<views::ImageView>& loadingImage() const { return loadingImage_; }
    const std::shared_ptr<views::Button>& playButton() const { return playButton_; }
    const std::shared_ptr<views::ImageView>& playButtonImage() const { return playButtonImage_; }
    const std::optional<std::string>& trackUri() const { return trackUri_; }

protected:
    // `titleFontMinimumScale`: how far the title line may shrink to fit its width.
    FeedMusicAreaBase(const gfx::Rect& frame, double titleMinimumScale);

    void setPauseShown(bool pause);
    void showPlaceholder();
    void showCover(const std::shared_ptr<gfx::Image>& image);
    // The simple and detailed views: the title and artists stacked under the divider at x 50 with width
    // `textWidth`, the 85-point cover at `coverX`, the side bar along the right edge down to the cell's
    // bottom, and the play button on the cover.
    void layOutBesideCover(double coverX, double textWidth, int titleLines);
    // The list view: the title alone on one line reaching from 255 points left of the area to 20 points left
    // of the cover, a 50-point cover at the right with the play button on it.
    void layOutList();
    // Play image, button and placeholder placed on the cover (simple, list and detailed views).
    void layOutOnCover();
    // The cover over the whole area with the bar along the bottom (the grid).
    void layOutGrid();

    std::shared_ptr<views::Label> titleLabel_;
    std::shared_ptr<views::Label> artistLabel_;
    std::shared_ptr<views::View> dividerLineView_;
    std::shared_ptr<views::ImageView> albumArtImageView_;
    std::shared_ptr<views::View> sideBarView_;
    std::shared_ptr<views::ImageView> loadingImage_;
    std::shared_ptr<views::Button> playButton_;
    std::shared_ptr<views::ImageView> playButtonImage_;
    std::shared_ptr<gfx::Image> playImage_;
    std::shared_ptr<gfx::Image> pauseImage_;
    std::optional<std::string> trackUri_;

private:
    base::ObserverToken startedObserver_;
    base::ObserverToken stoppedObserver_;
};

}  // namespace murvel
