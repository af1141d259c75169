// Video view: the loaded block once per video when frames play, the completion block at the end and on stop,
// following only the current player; the desktop player's loading and poster frame.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "device/VideoPlayer.h"
#include "gfx/Context.h"
#include "gfx/Image.h"
#include "ui/VideoView.h"
#include "views/Renderer.h"

namespace murvel {
namespace {

using device::PlayerStatus;
using device::TimeControlStatus;

struct VideoViewFixture : ::testing::Test {
    VideoViewFixture() {
        view->setPlayerFactory([this](const std::string& url) {
            players.push_back(std::make_shared<device::VideoPlayer>(url));
            return players.back();
        });
    }
    void play(const std::string& url) {
        view->playVideoWithUrl(
            url, [this] { ++loadedCount; }, [this] { ++completeCount; });
    }

    std::shared_ptr<VideoView> view = std::make_shared<VideoView>(gfx::Rect{{0, 0}, {160, 90}});
    std::vector<std::shared_ptr<device::VideoPlayer>> players;
    int loadedCount = 0, completeCount = 0;
};

TEST_F(VideoViewFixture, LoadedWhenFramesPlayAndCompleteAtTheEnd) {
    play("https://videos.example/help.mp4");
    ASSERT_EQ(players.size(), 1u);
    auto& player = *players[0];
    EXPECT_TRUE(view->initialized());
    EXPECT_EQ(view->player(), players[0]);

    // Data arriving is not playing: the loaded block waits for frames.
    player.setTimeControlStatus(TimeControlStatus::waitingToPlayAtSpecifiedRate);
    EXPECT_EQ(loadedCount, 0);
    // Ready: unmuted and played, and the stand-in plays at once.
    player.setMuted(true);
    player.setStatus(PlayerStatus::readyToPlay);
    EXPECT_FALSE(player.isMuted());
    EXPECT_EQ(player.rate(), 1);
    EXPECT_EQ(player.timeControlStatus(), TimeControlStatus::playing);
    EXPECT_EQ(loadedCount, 1);
    EXPECT_TRUE(view->loaded());

    // Pausing and resuming does not load again.
    view->pausePlayer();
    EXPECT_EQ(player.timeControlStatus(), TimeControlStatus::paused);
    view->resumePlayer();
    EXPECT_EQ(player.timeControlStatus(), TimeControlStatus::playing);
    EXPECT_EQ(loadedCount, 1);

    player.playToEnd();
    EXPECT_EQ(completeCount, 1);
    EXPECT_FALSE(view->isFollowingPlayer());
    // Stopping after the end runs the completion again and changes nothing else.
    view->stopPlayer();
    EXPECT_EQ(completeCount, 2);
    EXPECT_EQ(loadedCount, 1);
    EXPECT_FALSE(player.hasObservers("status"));
}

TEST_F(VideoViewFixture, AFailedVideoRunsNeitherBlock) {
    play("https://videos.example/missing.mp4");
    players[0]->setStatus(PlayerStatus::failed);
    EXPECT_EQ(players[0]->rate(), 0);
    EXPECT_EQ(loadedCount + completeCount, 0);
    // The owner gives up by stopping it; the player is not paused by that.
    view->stopPlayer();
    EXPECT_EQ(completeCount, 1);
}

TEST_F(VideoViewFixture, ASecondVideoFollowsOnlyTheNewPlayer) {
    play("https://videos.example/one.mp4");
    players[0]->setStatus(PlayerStatus::readyToPlay);
    players[0]->setTimeControlStatus(TimeControlStatus::playing);
    play("https://videos.example/two.mp4");
    ASSERT_EQ(players.size(), 2u);
    EXPECT_FALSE(view->loaded());
    for (const char* key : {"status", "timeControlStatus", "playedToEnd"})
        EXPECT_FALSE(players[0]->hasObservers(key)) << key;
    players[0]->playToEnd();
    EXPECT_EQ(completeCount, 0);

    players[1]->setStatus(PlayerStatus::readyToPlay);  // plays at once: loaded for the second video
    EXPECT_EQ(loadedCount, 2);
    players[1]->playToEnd();
    EXPECT_EQ(completeCount, 1);
}

TEST(VideoPlayerTest, DesktopLoadingAndPosterFrame) {
    auto dir = std::filesystem::temp_directory_path() / ("murvel-video-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "intro.mp4") << "not decoded";
    auto poster = gfx::Image::create(32, 18);
    ASSERT_TRUE(poster->writePng(dir / "intro.png"));
    device::VideoPlayer::setAudioOutputEnabled(false);

    device::VideoPlayer local("file://" + (dir / "intro.mp4").string());
    local.load();
    ASSERT_TRUE(local.posterFrame());
    EXPECT_EQ(local.posterFrame()->pixelWidth(), 32);
    if (device::VideoPlayer::decodesVideo()) {
        // A file that is no video fails once the pipeline has looked at it.
        for (int i = 0; i < 50 && local.status() == PlayerStatus::unknown; ++i) local.pumpBus(5);
        EXPECT_EQ(local.status(), PlayerStatus::failed);
    } else {
        EXPECT_EQ(local.status(), PlayerStatus::readyToPlay);
    }

    for (std::string url :
         {std::string("https://videos.example/a.mp4"), (dir / "absent.mp4").string(), std::string()}) {
        device::VideoPlayer player(url);
        player.play();
        player.load();
        EXPECT_EQ(player.status(), PlayerStatus::failed) << url;
        EXPECT_EQ(player.timeControlStatus(), TimeControlStatus::waitingToPlayAtSpecifiedRate);
        EXPECT_FALSE(player.posterFrame());
    }
    std::filesystem::remove_all(dir);
}

// The renderer first draws a view on a tiny context to learn whether it draws at all; a video view that shows
// nothing yet must still draw the pictures that come later.
TEST(VideoViewDrawing, ThePictureShowsOnceItArrives) {
    auto dir = std::filesystem::temp_directory_path() / ("murvel-video-draw-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "intro.mp4") << "not decoded";
    gfx::BitmapContext red({16, 9}, 1, true);
    red.setFillColor(gfx::Color(1, 0, 0, 1));
    red.fillRect({0, 0, 16, 9});
    ASSERT_TRUE(red.makeImage()->writePng(dir / "intro.png"));

    auto view = std::make_shared<VideoView>(gfx::Rect{{0, 0}, {160, 90}});
    view->setBackgroundColor(gfx::Color(0.5, 0.5, 0.5, 1));
    auto before = views::Renderer::snapshot(*view, 1);
    EXPECT_NEAR(before->pixelAt(80, 45).red, 0.5, 0.02);

    device::VideoPlayer::setAudioOutputEnabled(false);
    auto player = std::make_shared<device::VideoPlayer>((dir / "intro.mp4").string());
    player->load();
    ASSERT_TRUE(player->posterFrame());
    view->setPlayer(player);
    auto after = views::Renderer::snapshot(*view, 1);
    EXPECT_NEAR(after->pixelAt(80, 45).red, 1, 0.02);
    EXPECT_NEAR(after->pixelAt(80, 45).green, 0, 0.02);
    std::filesystem::remove_all(dir);
}

// A 2-second clip made by GStreamer's own test source plays through the view to its end, with every state.
TEST(VideoPlayerTest, AGeneratedClipPlaysToItsEnd) {
    if (!device::VideoPlayer::decodesVideo()) GTEST_SKIP() << "this build decodes no video";
    auto dir = std::filesystem::temp_directory_path() / ("murvel-clip-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto clip = dir / "clip.mp4";
    const std::string command =
        "gst-launch-1.0 -q videotestsrc num-buffers=50 ! video/x-raw,width=160,height=90,framerate=25/1"
        " ! videoconvert ! avenc_mpeg4 ! mp4mux ! filesink location=" +
        clip.string() + " >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0 || !std::filesystem::exists(clip))
        GTEST_SKIP() << "no GStreamer encoder here";
    device::VideoPlayer::setAudioOutputEnabled(false);
    device::VideoPlayer::setPlaysInRealTime(false);

    VideoView view(gfx::Rect{{0, 0}, {160, 90}});
    std::vector<std::string> seen;
    int loaded = 0, complete = 0;
    view.playVideoWithUrl(
        clip.string(), [&] { ++loaded; }, [&] { ++complete; });
    auto player = view.player();
    ASSERT_TRUE(player);
    auto statusWatch = player->observe("status", [&] {
        seen.push_back(player->status() == PlayerStatus::readyToPlay ? "ready" : "failed");
    });
    auto timeWatch = player->observe("timeControlStatus", [&] {
        if (player->timeControlStatus() == TimeControlStatus::playing) seen.push_back("playing");
        if (player->timeControlStatus() == TimeControlStatus::paused) seen.push_back("paused");
    });
    auto endWatch = player->observe("playedToEnd", [&] { seen.push_back("end"); });
    // The app sink keeps the last frames until they are pulled, and holds the end back until then; a pump
    // pulls a frame when it returns. Short pumps, as the player's own timer makes, keep the frames flowing.
    for (int i = 0; i < 3000 && !player->playedToEnd() && player->status() != PlayerStatus::failed; ++i)
        player->pumpBus(0.02);
    // The view starts playing from its own status observer, which runs before this test's.
    EXPECT_EQ(seen, (std::vector<std::string>{"playing", "ready", "paused", "end"}));
    EXPECT_EQ(loaded, 1);
    EXPECT_EQ(complete, 1);
    ASSERT_TRUE(player->currentFrame());
    EXPECT_EQ(player->currentFrame()->pixelWidth(), 160);
    EXPECT_EQ(player->currentFrame()->pixelHeight(), 90);
    device::VideoPlayer::setPlaysInRealTime(true);
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace murvel
