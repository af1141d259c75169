// The one music player of the process: plays a track or a list of tracks in the Spotify app through the music
// remote (device::MusicRemote), pauses it, and posts which track started and stopped. It also holds the
// Spotify Web API token that the backend issues ("accesstoken"), reused for 3300 s of uptime.
//
// Main thread only, apart from handleURL (any thread; the work moves to the main queue). The app's redirect
// (host "spotify") is taken only while an authorization that the player started is waiting for it.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Vello/AnswerDelivery.h"
#include "base/NotificationCenter.h"
#include "device/MusicRemote.h"
#include "net/URL.h"

namespace murvel {

class StringVelloRetriever;

class SpotifyMusicPlayer : public device::MusicRemoteDelegate {
public:
    static constexpr const char* StartedNotification = "SpotifyMusicPlayerStartedNotification";
    static constexpr const char* StoppedNotification = "SpotifyMusicPlayerStoppedNotification";
    static constexpr double AccessTokenLifetime = 3300;
    static constexpr int SpotifyProviderType = 12;

    enum PlayerState : int { Unknown = 0, Playing = 1, Paused = 2 };

    using TokenCompletion = std::function<void(std::optional<std::string> token)>;
    using BoolCompletion = std::function<void(bool succeeded)>;

    static SpotifyMusicPlayer& getSingletonInstance();

    int playerState() const { return playerState_; }
    // The track being played; nothing unless the state is playing.
    std::optional<std::string> currentlyPlayingUri() const;

    // A start that fails tells the person why in an alert (the music remote tells its own failures: no player
    // running, a URI that is no track) and keeps the reason for the screen that asked.
    void startPlay(const std::string& uri, BoolCompletion completion);
    void startPlaylist(const std::vector<std::string>& uris);
    // Why the last start failed, in words; empty after a start that did not.
    const std::string& failureReason() const { return failureReason_; }
    void pausePlayWithCompletion(BoolCompletion completion);

    bool handleURL(const net::URL& url);
    // Marks an authorization started by the player as waiting for the app's redirect.
    void beginAuthorization();
    // The connection token the app's last redirect brought.
    std::optional<std::string> connectionToken() const;

    // The Web API token: the held one while it is at most 3300 s old, else a new one from the backend.
    // Callers that ask while a fetch runs share it; every caller is answered once, on the main queue (nothing
    // on failure).
    void loadAccessTokenIfNeeded(TokenCompletion completion);
    void loadAccessToken(TokenCompletion completion);
    void haveAccessToSpotify(BoolCompletion completion);
    void resetAuthorization();

    // device::MusicRemoteDelegate
    void remoteDidEstablishConnection() override;
    void remoteDidFailConnectionAttempt(const base::Error& error) override;
    void remoteDidDisconnect(const std::optional<base::Error>& error) override;
    void playerStateDidChange(const device::MusicPlayerState& state) override;

    void applicationDidBecomeActive();

    void reset();  // tests: back to the state of a new player

private:
    SpotifyMusicPlayer();
    void internalStartPlay(const std::string& uri, BoolCompletion completion);
    void authorizeAndPlay(const std::string& uri, BoolCompletion completion);
    void finishTokenFetch(std::uint64_t generation, std::optional<std::string> token);
    void postNotification(const char* name, const std::string& trackUri);
    // Keeps the reason and, unless the remote has told it already, tells it.
    void failed(std::string reason, bool told);

    int playerState_ = Unknown;
    std::shared_ptr<device::MusicRemote> appRemote_;
    std::optional<std::string> accessToken_;
    double accessTokenTimestamp_ = 0;
    RequestSlot<StringVelloRetriever> tokenRequest_;
    std::uint64_t tokenGeneration_ = 0;
    std::vector<TokenCompletion> accessTokenCompletionHandlers_;
    std::optional<std::string> trackUri_;
    std::optional<std::string> lastNotifiedUri_;
    std::optional<std::string> tryingToStartUri_;
    std::optional<std::string> firstTrackToPlayUri_;
    std::atomic<bool> authorizationPending_{false};
    std::optional<std::string> redirectToken_;
    std::string failureReason_;
    base::ObserverToken activeObserver_;
};

}  // namespace murvel
