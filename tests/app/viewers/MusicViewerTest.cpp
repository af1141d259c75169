// The music viewer: its fields from the record and its play-history content, and its play button against the
// scriptable music remote. The screen is written to $MURVEL_RENDER_DIR when it is set.
#include <gtest/gtest.h>

#include <cstdlib>

#include "ViewControllers/viewers/MusicDentViewController.h"
#include "app/services/SpotifyFixture.h"
#include "support/FakeMusicRemote.h"
#include "support/NoSessionBus.h"
#include "ui/UIImageEffects.h"
#include "views/AnimationEngine.h"
#include "views/Application.h"
#include "views/Button.h"
#include "views/Label.h"
#include "views/Storyboard.h"
#include "views/TestDriver.h"
#include "views/Window.h"

namespace murvel {
namespace {

using support::FakeMusicRemote;

// Presents the viewer in a window of its own and drives it from both sides: the button is pressed
// on the viewer, and the player's answers come through the fake remote or as notifications.
class MusicViewerTest : public SpotifyFixture {
protected:
    // The animation engine and the application are shared by the whole process, so they are reset
    // before the window is made as well as afterwards; otherwise a test could start with what an
    // earlier one left there.
    void SetUp() override {
        SpotifyFixture::SetUp();
        FakeMusicRemote::install();
        views::AnimationEngine::shared().reset();
        views::Application::shared().reset();
        window = std::make_shared<views::Window>(gfx::Rect{0, 0, 390, 844});
        root = std::make_shared<views::ViewController>();
        window->setRootViewController(root);
        window->makeKeyAndVisible();
    }
    // Undoes SetUp, with the base fixture last. The fake remote may already be gone, because
    // AFailedPlayIsShown takes it out itself, so uninstalling has to work twice.
    void TearDown() override {
        window.reset();
        root.reset();
        views::AnimationEngine::shared().reset();
        views::Application::shared().reset();
        FakeMusicRemote::uninstall();
        SpotifyFixture::TearDown();
    }
    // Steps the frames first, so that the presentation can finish, and then runs the work that is
    // still queued.
    void settle() {
        for (int i = 0; i < 90; ++i) views::TestDriver::stepFrames(1);
        runUntilIdle();
    }
    // Builds the record, gives it to the viewer before presenting it, and returns once the screen
    // has settled. The number among the artists is deliberate input: the label must skip it and
    // join only the two names.
    std::shared_ptr<MusicDentViewController> open(const std::string& playlist, bool withContent = true) {
        auto record = Dent::withDictionary(base::Dictionary{
            {"id", 4},
            {"dentId", 4},
            {"category", "music"},
            {"title", "Dancing in the Moonlight"},
            {"date", 1'718'900'000},
            {"playlist", base::Value(playlist)},
            {"artists", base::Array{base::Value("Anna Ek"), base::Value(3), base::Value("Bo Lund")}}});
        if (withContent)
            record->setContentData(base::Data::fromString(
                R"({"track": {"uri": "spotify:track:moon", "duration_ms": 215500, "album": {"name": "Summer Nights"}}})"));
        auto viewer = std::dynamic_pointer_cast<MusicDentViewController>(
            views::Storyboard("Main").instantiate(MusicDentViewController::kStoryboardIdentifier));
        viewer->dent = record;
        root->present(viewer, true);
        settle();
        return viewer;
    }
    // Posts what the player announces when a track starts or stops. The viewer tells its own track
    // from others by the uri carried in the notification.
    void post(const char* name, const std::string& uri) {
        base::NotificationCenter::defaultCenter().post(name, nullptr,
                                                       base::Dictionary{{"trackUri", base::Value(uri)}});
    }

    std::shared_ptr<views::Window> window;
    std::shared_ptr<views::ViewController> root;
};

TEST_F(MusicViewerTest, ShowsTheRecordsFields) {
    auto viewer = open("Road trip");
    EXPECT_EQ(viewer->songTitleLabel->text(), "Dancing in the Moonlight");
    EXPECT_EQ(viewer->artistAndAlbumNameLabel->text(), "Anna Ek, Bo Lund \u2022 Summer Nights");
    // 215500 ms is 215.5 s, which rounds up to 216 s, or 3:36; cutting off the fraction would give
    // 3:35.
    EXPECT_EQ(viewer->playbackTimeLabel->text(), "3:36");
    EXPECT_EQ(viewer->playlistNameLabel->text(), "Playlist: Road trip");
    // The expected text comes from the same function, so this checks only that the record's date
    // is used. The format itself is fixed by the check of dateText(0) below.
    EXPECT_EQ(viewer->dentTimeLabel->text(), MusicDentViewController::dateText(1'718'900'000));
    EXPECT_EQ(viewer->trackUri, "spotify:track:moon");
    EXPECT_TRUE(viewer->playButton->isEnabled());
    if (const char* dir = std::getenv("MURVEL_RENDER_DIR"))
        if (auto picture = UIImageEffects::takeSnapshotOfView(*window))
            picture->writePng(std::string(dir) + "/music-viewer.png");

    // An empty name gives no text, not a bare "Playlist: ", and a missing album leaves out the
    // bullet too.
    EXPECT_EQ(MusicDentViewController::playlistText(""), "");
    EXPECT_EQ(MusicDentViewController::artistAndAlbumText("Anna", std::nullopt), "Anna");
    EXPECT_EQ(MusicDentViewController::dateText(0), "01 Jan 1970");
}

TEST_F(MusicViewerTest, ARecordWithoutContentCannotBePlayed) {
    // Set before open(), because the viewer's queued work already runs in there.
    answerContents({});
    auto viewer = open("", false);
    // The uri, the duration and the album are in the content, so without it the button is off, the
    // time is empty and the artists stand without an album.
    EXPECT_FALSE(viewer->playButton->isEnabled());
    EXPECT_EQ(viewer->playlistNameLabel->text(), "");
    EXPECT_EQ(viewer->playbackTimeLabel->text(), "");
    EXPECT_EQ(viewer->artistAndAlbumNameLabel->text(), "Anna Ek, Bo Lund");
}

TEST_F(MusicViewerTest, PlaysPausesAndFollowsThePlayer) {
    auto viewer = open("");
    viewer->playButtonPressed();
    runUntilIdle();
    // The button shows pause before the test has reported any state from the remote.
    EXPECT_TRUE(viewer->showsPause());
    auto remote = FakeMusicRemote::last();
    ASSERT_TRUE(remote);
    // The second argument says whether the track is paused: false here while it plays, true
    // further down after the pause.
    remote->reportState("spotify:track:moon", false);
    post(SpotifyMusicPlayer::StoppedNotification, "spotify:track:other");  // another track: ignored
    EXPECT_TRUE(viewer->showsPause());

    // Pressing again pauses this track.
    viewer->playButtonPressed();
    // The press has to send the command. The button is checked only after the remote has reported
    // the pause.
    EXPECT_EQ(remote->calls.back(), "pause");
    remote->reportState("spotify:track:moon", true);
    EXPECT_FALSE(viewer->showsPause());

    // Started from elsewhere, then stopped because another track started.
    post(SpotifyMusicPlayer::StartedNotification, "spotify:track:moon");
    // This start did not come from the viewer's button, yet the button follows it because the uri
    // is the viewer's own.
    EXPECT_TRUE(viewer->showsPause());
    post(SpotifyMusicPlayer::StoppedNotification, "spotify:track:moon");
    EXPECT_FALSE(viewer->showsPause());
}

TEST_F(MusicViewerTest, AFailedPlayIsShown) {
    FakeMusicRemote::uninstall();  // no music player on this machine
    // Declared before the viewer, so it stays in force from the opening to the last check.
    support::NoSessionBusScope noBus;
    auto viewer = open("");
    viewer->playButtonPressed();
    settle();
    // A failed play must bring the play button back as well as a message. The wording is left
    // open.
    EXPECT_FALSE(viewer->showsPause());
    EXPECT_FALSE(viewer->playbackStatusLabel->text().empty());
    if (const char* dir = std::getenv("MURVEL_RENDER_DIR"))
        if (auto picture = UIImageEffects::takeSnapshotOfView(*window))
            picture->writePng(std::string(dir) + "/music-viewer-failed.png");
}

}  // namespace
}  // namespace murvel
