/*
 * Drives playback in the Spotify app through one music remote and hands out the backend's Web API
 * token. A start goes straight to the remote when one exists; otherwise a remote is made, a token
 * is fetched, and the player authorizes and plays in one request, after which the app's redirect
 * brings the connection token. Player states reported back decide which started and stopped
 * notifications are posted and whether a wrong first track is replaced. The members are unlocked
 * and belong to the main thread; only the flag that admits a redirect is atomic.
 */
#include "services/SpotifyMusicPlayer.h"

#include <cstdio>

#include "base/Log.h"

#include "Vello/AnswerDelivery.h"
#include "Vello/StringVelloRetriever.h"
#include "base/Bundle.h"
#include "base/Clock.h"
#include "base/DispatchQueue.h"
#include "base/Settings.h"
#include "base/Text.h"
#include "device/AlertPresenter.h"
#include "services/SpotifyHelper.h"
#include "views/AppNotification.h"

namespace murvel {
namespace {

constexpr long DisconnectedByRequest = -2001;

constexpr const char* kNoSpotifyAccess =
    "Murvel has no access to your Spotify account (the backend gave no Spotify token), so nothing can be "
    "played. Connect Spotify in Apps.";
constexpr const char* kNoPlaylist =
    "Spotify could not be reached to make a playlist of these tracks, so they cannot be played.";
constexpr const char* kNoTracks = "None of these records names a Spotify track, so there is nothing to play.";
constexpr const char* kNotPlayed = "The music player did not take the track.";

// Monotonic time, so that setting the device's clock does not make a held token look older or
// younger.
double uptime() {
    return base::Clock::current().monotonic();
}

}  // namespace

SpotifyMusicPlayer& SpotifyMusicPlayer::getSingletonInstance() {
    static SpotifyMusicPlayer* shared = new SpotifyMusicPlayer();
    return *shared;
}

SpotifyMusicPlayer::SpotifyMusicPlayer() {
    activeObserver_ = base::NotificationCenter::defaultCenter().addObserver(
        views::AppNotification::DidBecomeActive, nullptr,
        [this](const base::Notification&) { applicationDidBecomeActive(); });
}

// An accepted play request sets the state, but the track comes with a later player state, so the
// answer can be empty for a moment while Playing.
std::optional<std::string> SpotifyMusicPlayer::currentlyPlayingUri() const {
    return playerState_ == Playing ? trackUri_ : std::nullopt;
}

void SpotifyMusicPlayer::postNotification(const char* name, const std::string& trackUri) {
    base::NotificationCenter::defaultCenter().post(name, this,
                                                   base::Dictionary{{"trackUri", base::Value(trackUri)}});
}

// ---- Playing ----

void SpotifyMusicPlayer::startPlay(const std::string& uri, BoolCompletion completion) {
    failureReason_.clear();
    // Forgotten so that starting the track that was announced last posts a started notification
    // again.
    lastNotifiedUri_.reset();
    firstTrackToPlayUri_ = uri;
    tryingToStartUri_ = uri;
    internalStartPlay(uri, std::move(completion));
}

void SpotifyMusicPlayer::failed(std::string reason, bool told) {
    failureReason_ = std::move(reason);
    if (!told)
        device::AlertPresenter::shared().present(
            device::Alert{"Cannot play", failureReason_, {{"OK", device::AlertAction::Cancel, nullptr}}});
}

void SpotifyMusicPlayer::startPlaylist(const std::vector<std::string>& uris) {
    failureReason_.clear();
    if (uris.empty()) return failed(kNoTracks, false);
    auto first = uris.front();
    SpotifyHelper::createTemporaryPlaylistWithUris(
        uris, [this, first](int code, std::optional<std::string> playlistId, bool) {
            if (!playlistId) return failed(code == -1 ? kNoSpotifyAccess : kNoPlaylist, false);
            std::string uri = "spotify:playlist:" + *playlistId;
            lastNotifiedUri_.reset();
            // The two targets differ here: a restart must replay the whole playlist, while the
            // player reports single tracks and so is checked against the first URI of the list.
            tryingToStartUri_ = uri;
            firstTrackToPlayUri_ = first;
            internalStartPlay(uri, [](bool succeeded) {
                if (!succeeded) base::Log::warning("[Spotify Music Player]: started playlist ERROR");
            });
        });
}

void SpotifyMusicPlayer::internalStartPlay(const std::string& uri, BoolCompletion completion) {
    if (!appRemote_) {
        authorizeAndPlay(uri, std::move(completion));
        return;
    }
    // Success only when the app accepted the play request.
    appRemote_->play(uri, [this, completion](std::optional<base::Error> error) {
        // An error with a description counts as already told by the remote and gets no second
        // alert; one without gets the general wording and an alert.
        if (!error)
            playerState_ = Playing;
        else
            failed(error->description.empty() ? kNotPlayed : error->description, !error->description.empty());
        if (completion) completion(!error);
    });
}

void SpotifyMusicPlayer::authorizeAndPlay(const std::string& uri, BoolCompletion completion) {
    device::MusicRemote::Configuration configuration;
    configuration.clientId = base::Settings::shared().string("spotifyClientId");
    // The host part is what handleURL looks for in the redirect.
    configuration.redirectURL = base::Bundle::main().bundleIdentifier() + "://spotify";
    configuration.companyName = "Murvel";
    configuration.logLevel = 3;
    appRemote_ = device::MusicRemote::make(configuration);
    appRemote_->setDelegate(this);
    base::Log::info("[Spotify Music Player]: Loading access token from backend...");
    // Held by the token callback, so that this remote is still there for the request even if
    // appRemote_ is dropped while the token is loading.
    auto remote = appRemote_;
    loadAccessTokenIfNeeded([this, remote, uri, completion](std::optional<std::string> token) {
        if (!token) {
            base::Log::warning("[Spotify Music Player]: No access token from backend!");
            failed(kNoSpotifyAccess, false);
            if (completion) completion(false);
            return;
        }
        // Raised before the request, because handleURL turns away a redirect that arrives while
        // the flag is down.
        beginAuthorization();
        // Weak, so that the callback handed to the remote does not keep that same remote alive.
        std::weak_ptr<device::MusicRemote> weakRemote = remote;
        remote->authorizeAndPlayURI(uri, [this, weakRemote, completion](bool succeeded) {
            if (succeeded) {
                playerState_ = Playing;
            } else {
                authorizationPending_ = false;
                // The remote has said why.
                auto said = weakRemote.lock();
                std::string reason = said ? said->failureReason() : std::string();
                failed(reason.empty() ? kNotPlayed : reason, !reason.empty());
            }
            if (completion) completion(succeeded);
        });
    });
}

void SpotifyMusicPlayer::pausePlayWithCompletion(BoolCompletion completion) {
    // Set before the remote answers, so currentlyPlayingUri gives nothing from here on.
    playerState_ = Paused;
    if (!appRemote_) {
        if (completion) completion(false);
        return;
    }
    appRemote_->pause([completion](std::optional<base::Error> error) {
        if (completion) completion(!error);
    });
}

// ---- The app's redirect and the connection ----

void SpotifyMusicPlayer::beginAuthorization() {
    authorizationPending_ = true;
}

std::optional<std::string> SpotifyMusicPlayer::connectionToken() const {
    return redirectToken_;
}

bool SpotifyMusicPlayer::handleURL(const net::URL& url) {
    if (base::toLower(url.host()) != "spotify") return false;
    // Only a redirect the player is waiting for; others are left to the other handlers.
    bool expected = true;
    // Test and clear are one atomic step: of two redirects arriving at once on different threads,
    // one is taken and the other gets false.
    if (!authorizationPending_.compare_exchange_strong(expected, false)) return false;
    base::DispatchQueue::main()->async([this, url] {
        // With no remote left, a fresh one only reads the URL: the token is kept in
        // redirectToken_, but nothing is connected.
        auto remote = appRemote_ ? appRemote_ : device::MusicRemote::make({});
        auto parameters = remote->authorizationParametersFromURL(url);
        if (const auto* token = parameters.getString("access_token")) {
            redirectToken_ = token->str();
            if (appRemote_) {
                appRemote_->setConnectionToken(redirectToken_);
                appRemote_->connect();
            }
        } else if (const auto* description = parameters.getString("error_description")) {
            base::Log::warning("Spotify error: %s", description->str().c_str());
        }
    });
    return true;
}

void SpotifyMusicPlayer::remoteDidEstablishConnection() {
    if (!appRemote_) return;
    appRemote_->subscribeToPlayerState([](std::optional<base::Error> error) {
        if (error) base::Log::warning("[Spotify Music Player]: Failed to subscribe to player state!");
    });
}

void SpotifyMusicPlayer::remoteDidFailConnectionAttempt(const base::Error&) {
    base::Log::warning("[Spotify Music Player]: Connection failed!");
}

void SpotifyMusicPlayer::remoteDidDisconnect(const std::optional<base::Error>& error) {
    if (error && error->code != DisconnectedByRequest)
        base::Log::warning("[Spotify Music Player]: Disconnected with error = %ld", error->code);
    appRemote_.reset();
    playerState_ = Unknown;
    // Read before the reset below; the notification carries an empty URI when no track was known.
    auto stopped = trackUri_.value_or("");
    trackUri_.reset();
    postNotification(StoppedNotification, stopped);
}

void SpotifyMusicPlayer::applicationDidBecomeActive() {
    if (appRemote_ && appRemote_->connectionToken() && !appRemote_->isConnected()) appRemote_->connect();
}

// Turns repeated states into one notification per change. After startPlay of track A: B playing
// restarts A and posts nothing; A playing posts started A; A again is ignored; B playing now posts
// started B, with no stopped for A; B paused posts stopped B. A second pause is silent because
// lastNotifiedUri_ is empty by then, and for the same reason resuming B posts started again.
void SpotifyMusicPlayer::playerStateDidChange(const device::MusicPlayerState& state) {
    const std::string& track = state.trackUri;
    if (lastNotifiedUri_ != track) {
        if (!state.paused) {
            if (firstTrackToPlayUri_ && *firstTrackToPlayUri_ != track) {
                base::Log::warning("WRONG TRACK! Restarting...");
                // The caller's completion already went to the first attempt, so the restart gets
                // none.
                if (tryingToStartUri_) internalStartPlay(*tryingToStartUri_, nullptr);
                return;
            }
            // The expected first track plays: later track changes are the app moving on, not a wrong start.
            firstTrackToPlayUri_.reset();
            trackUri_ = track;
            lastNotifiedUri_ = track;
            postNotification(StartedNotification, track.empty() ? std::string("?") : track);
            return;
        }
    }
    if (lastNotifiedUri_ && state.paused) {
        auto stopped = *lastNotifiedUri_;
        trackUri_.reset();
        lastNotifiedUri_.reset();
        postNotification(StoppedNotification, stopped);
    }
}

// ---- The Web API token ----

void SpotifyMusicPlayer::loadAccessTokenIfNeeded(TokenCompletion completion) {
    // The age counts from when the request was sent: a token asked for at uptime 100 serves up to
    // and including 3400, and a call at 3401 fetches anew.
    if (accessToken_ && uptime() - accessTokenTimestamp_ <= AccessTokenLifetime) {
        if (completion) completion(accessToken_);
        return;
    }
    loadAccessToken(std::move(completion));
}

void SpotifyMusicPlayer::loadAccessToken(TokenCompletion completion) {
    accessTokenCompletionHandlers_.push_back(std::move(completion));
    if (tokenRequest_.request) return;  // a fetch is running: this caller shares it
    accessToken_.reset();
    accessTokenTimestamp_ = uptime();
    // Tags this fetch, so that finishTokenFetch can drop its answer if reset has moved the count
    // on.
    auto generation = ++tokenGeneration_;
    auto retriever = StringVelloRetriever::withCommand("accesstoken", {std::to_string(SpotifyProviderType)});
    tokenRequest_.request = retriever;
    tokenRequest_.observation =
        deliverOnMain(retriever, this, anyAnswer,
                      [generation](SpotifyMusicPlayer& self, const std::shared_ptr<StringVelloRetriever>& r) {
                          auto text = r->response();
                          self.finishTokenFetch(generation, text && !text->empty() ? text : std::nullopt);
                      });
    // A failure leaves the player without a token: asked for again by the next caller.
    retriever->setErrorHandler([](const RequestFailure&) { return FailureReport::byOwner; });
    retriever->fetch();
}

void SpotifyMusicPlayer::finishTokenFetch(std::uint64_t generation, std::optional<std::string> token) {
    if (generation != tokenGeneration_) return;
    // The slot is freed and the list moved out before a handler runs, so that a handler calling
    // loadAccessToken starts a new fetch and joins a new list rather than the one being walked.
    tokenRequest_.reset();
    accessToken_ = token;
    auto waiting = std::move(accessTokenCompletionHandlers_);
    accessTokenCompletionHandlers_.clear();
    for (auto& handler : waiting)
        if (handler) handler(token);
}

void SpotifyMusicPlayer::haveAccessToSpotify(BoolCompletion completion) {
    loadAccessTokenIfNeeded([completion](std::optional<std::string> token) {
        if (completion) completion(token.has_value());
    });
}

// Only the token, the remote and the state go: the track and start URIs stay, and no stopped
// notification is posted. The next start makes a new remote.
void SpotifyMusicPlayer::resetAuthorization() {
    accessToken_.reset();
    accessTokenTimestamp_ = 0;
    appRemote_.reset();
    playerState_ = Unknown;
}

void SpotifyMusicPlayer::reset() {
    resetAuthorization();
    // An answer already on its way no longer matches and is ignored; the callers waiting for it
    // are dropped below without an answer.
    ++tokenGeneration_;
    tokenRequest_.reset();
    accessTokenCompletionHandlers_.clear();
    trackUri_.reset();
    lastNotifiedUri_.reset();
    tryingToStartUri_.reset();
    firstTrackToPlayUri_.reset();
    authorizationPending_ = false;
    redirectToken_.reset();
}

}  // namespace murvel
