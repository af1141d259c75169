// The music player against the scriptable music remote: plays, pauses, the app's reports and the Web API
// token.
#include <gtest/gtest.h>

#include "SpotifyFixture.h"
#include "support/FakeMusicRemote.h"
#include "support/NoSessionBus.h"

namespace murvel {
namespace {

using support::FakeMusicRemote;

// Drives the player singleton against FakeMusicRemote, which records the commands it gets in
// `calls` and lets a test send app reports and disconnects back. The started and stopped
// notifications are turned into short lines in `events`, so their order and tracks can be compared
// at once. play() starts a track and runs the loop until idle before it hands back the answer. The
// tests build up state step by step: the first play creates the remote, and the later reports act
// on that same object.
class SpotifyMusicPlayerTest : public SpotifyFixture {
protected:
    void SetUp() override {
        SpotifyFixture::SetUp();
        FakeMusicRemote::install();
        // One callback serves both notifications and tells them apart by name, so `events` keeps
        // them in the order they were posted.
        for (const char* name :
             {SpotifyMusicPlayer::StartedNotification, SpotifyMusicPlayer::StoppedNotification})
            observers_.push_back(base::NotificationCenter::defaultCenter().addObserver(
                name, nullptr, [this](const base::Notification& n) {
                    bool started = n.name == SpotifyMusicPlayer::StartedNotification;
                    events.push_back(std::string(started ? "started " : "stopped ") +
                                     n.userInfo.getString("trackUri")->str());
                }));
    }
    void TearDown() override {
        // The callbacks capture this fixture, so the tokens are dropped before the rest of the
        // tear-down can post anything.
        observers_.clear();
        FakeMusicRemote::uninstall();
        SpotifyFixture::TearDown();
    }
    SpotifyMusicPlayer& player() { return SpotifyMusicPlayer::getSingletonInstance(); }
    std::optional<bool> play(const std::string& uri) {
        // Stays empty if the completion is not called by the time the loop is idle, so a missing
        // answer matches neither true nor false.
        std::optional<bool> result;
        player().startPlay(uri, [&](bool ok) { result = ok; });
        runUntilIdle();
        return result;
    }

    std::vector<std::string> events;

private:
    std::vector<base::ObserverToken> observers_;
};

TEST_F(SpotifyMusicPlayerTest, AFirstPlayAuthorizesThroughTheAppThenPlaysThroughTheRemote) {
    EXPECT_EQ(play("spotify:track:a"), true);
    auto remote = FakeMusicRemote::last();
    ASSERT_TRUE(remote);
    // The first play sends a single command: the track travels inside the authorization and no
    // separate "play" follows. The state is Playing at once, before any report from the app.
    EXPECT_EQ(remote->calls, (std::vector<std::string>{"authorize spotify:track:a"}));
    EXPECT_EQ(remote->configuration.companyName, "Murvel");
    EXPECT_TRUE(remote->configuration.redirectURL.ends_with("://spotify"));
    EXPECT_EQ(player().playerState(), SpotifyMusicPlayer::Playing);

    // The app's redirect connects the remote; only while the authorization waits for it.
    EXPECT_TRUE(player().handleURL(*net::URL::parse("app://SPOTIFY#access_token=conn")));
    // The first redirect was accepted although its host is in upper case. Once its token has been
    // taken, nothing waits any more, so the second redirect is refused.
    runUntilIdle();
    EXPECT_EQ(remote->connectionToken(), "conn");
    EXPECT_FALSE(player().handleURL(*net::URL::parse("app://spotify#access_token=again")));
    EXPECT_FALSE(player().handleURL(*net::URL::parse("app://other#access_token=x")));
    player().remoteDidEstablishConnection();
    EXPECT_EQ(remote->calls.back(), "subscribe");

    // Later plays go through the connected remote; a refused play is a failure.
    EXPECT_EQ(play("spotify:track:b"), true);
    EXPECT_EQ(remote->calls.back(), "play spotify:track:b");
    FakeMusicRemote::script().playSucceeds = false;
    // Track b left the state at Playing. Pausing first makes the last check meaningful: the
    // refused play of c must not bring Playing back.
    player().pausePlayWithCompletion(nullptr);
    EXPECT_EQ(play("spotify:track:c"), false);
    EXPECT_NE(player().playerState(), SpotifyMusicPlayer::Playing);
}

TEST_F(SpotifyMusicPlayerTest, PlayFailsWithoutAMusicAppOrWithoutAToken) {
    FakeMusicRemote::uninstall();  // the desktop remote, with no session bus: no music player
    support::NoSessionBusScope noBus;
    EXPECT_EQ(play("spotify:track:a"), false);
    // Clears what the failed attempt left behind, so that the next play gets its remote from the
    // fake installed below.
    player().reset();
    FakeMusicRemote::install();
    // Without a backend token the remote is created but receives no command, not even "authorize".
    backendToken.reset();
    EXPECT_EQ(play("spotify:track:a"), false);
    EXPECT_EQ(FakeMusicRemote::last()->calls, std::vector<std::string>{});
}

TEST_F(SpotifyMusicPlayerTest, TheAppsReportsBecomeStartedAndStoppedNotifications) {
    play("spotify:track:a");
    auto remote = FakeMusicRemote::last();
    remote->reportState("spotify:track:x", false);  // not the track asked for: started again
    // The two commands are the authorization and the repeated play. The wrong track posts no
    // event.
    EXPECT_EQ(remote->calls.size(), 2u);
    EXPECT_EQ(remote->calls.back(), "play spotify:track:a");
    EXPECT_TRUE(events.empty());

    remote->reportState("spotify:track:a", false);
    EXPECT_EQ(player().currentlyPlayingUri(), "spotify:track:a");
    remote->reportState("spotify:track:a", false);  // repeated reports post nothing
    // Once the first track played, the app moving on is a new track, not a wrong start.
    remote->reportState("spotify:track:next", false);
    remote->reportState("spotify:track:next", true);
    // Five reports give three events: the wrong track x and the repeated a post nothing, while a,
    // next and the paused next post one each.
    EXPECT_EQ(events, (std::vector<std::string>{"started spotify:track:a", "started spotify:track:next",
                                                "stopped spotify:track:next"}));
    // Still two commands, so the move to the next track did not make the player ask for track a
    // again.
    EXPECT_EQ(remote->calls.size(), 2u);

    // Pausing; the state answers no current track afterwards.
    remote->reportState("spotify:track:next", false);
    bool paused = false;
    player().pausePlayWithCompletion([&](bool ok) { paused = ok; });
    // The answer arrives inside the call; the loop is not run in between.
    EXPECT_TRUE(paused);
    EXPECT_EQ(player().currentlyPlayingUri(), std::nullopt);

    // A disconnect asked for (-2001) posts "stopped" and drops the remote.
    events.clear();
    remote->reportDisconnect(-2001);
    // The event still names the track, although currentlyPlayingUri() has been empty since the
    // pause.
    EXPECT_EQ(events, (std::vector<std::string>{"stopped spotify:track:next"}));
    // Starts as true so that the false below can only come from the callback.
    bool pauseAnswer = true;
    player().pausePlayWithCompletion([&](bool ok) { pauseAnswer = ok; });
    EXPECT_FALSE(pauseAnswer);
    EXPECT_EQ(player().playerState(), SpotifyMusicPlayer::Paused);
}

TEST_F(SpotifyMusicPlayerTest, TheTokenIsSharedByWaitingCallersAndReusedFor3300Seconds) {
    std::vector<std::optional<std::string>> answers;
    auto ask = [&] {
        player().loadAccessTokenIfNeeded([&](std::optional<std::string> t) { answers.push_back(t); });
    };
    // Manual delivery holds the first token request open, so the second caller arrives while it is
    // under way. One pending request must then answer both.
    fake->setDelivery(support::FakeTransport::Delivery::Manual);
    ask();
    ask();
    runUntilIdle();
    EXPECT_EQ(fake->pendingCount(), 1u);
    fake->deliverAll();
    runUntilIdle();
    EXPECT_EQ(answers, (std::vector<std::optional<std::string>>{"spotify-token", "spotify-token"}));
    EXPECT_EQ(tokenRequests, 1);
    fake->setDelivery(support::FakeTransport::Delivery::Immediate);

    // The limit is inclusive: at exactly 3300 seconds the token is reused, and one second later a
    // new request goes out.
    advance(3300);
    ask();
    runUntilIdle();
    EXPECT_EQ(tokenRequests, 1);
    advance(1);
    // With the backend refusing, the caller gets nothing rather than the expired token.
    backendToken.reset();
    ask();
    runUntilIdle();
    EXPECT_EQ(tokenRequests, 2);
    EXPECT_EQ(answers.back(), std::nullopt);
}

TEST_F(SpotifyMusicPlayerTest, AListPlaysThroughTheTemporaryPlaylist) {
    player().startPlaylist({"spotify:track:1", "spotify:track:2"});
    runUntilIdle();
    auto id = SpotifyHelper::getTemporaryPlaylistId();
    ASSERT_TRUE(id);
    EXPECT_EQ(spotify.playlist(*id)->tracks,
              (std::vector<std::string>{"spotify:track:1", "spotify:track:2"}));
    auto remote = FakeMusicRemote::last();
    ASSERT_TRUE(remote);
    // The playlist itself is authorized, not its first track.
    EXPECT_EQ(remote->calls, (std::vector<std::string>{"authorize spotify:playlist:" + *id}));
    // The report names a track although a playlist was asked for. It counts as a start, not as a
    // wrong track to be replaced.
    remote->reportState("spotify:track:1", false);
    EXPECT_EQ(events, (std::vector<std::string>{"started spotify:track:1"}));
}

}  // namespace
}  // namespace murvel
