// The remote control of the music app on the same device: authorize and start a URI, connect with the token
// the app hands back in a redirect, play and pause, and report the app's player states. On a desktop the
// remote made by default controls a running music player through MPRIS on the session bus (the first
// "org.mpris.MediaPlayer2.*" name): it opens the track's URI there (nothing to authorize; a player that took
// it is the connection), pauses it and reports its playback state and track. With no player running (or no
// session bus) every request fails and an alert says that no music player is running. Only the service's own
// track and playlist URIs ("spotify:track:<id>", "spotify:playlist:<id>") go to a player: any other URI a
// record names (a file, a web address) is refused, and an alert says so. Tests install a factory that makes a
// scriptable remote. Main thread only; reports come on the main thread.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/Error.h"
#include "base/Value.h"
#include "net/URL.h"

namespace device {

struct MusicPlayerState {
    std::string trackUri;
    bool paused = false;
};

class MusicRemoteDelegate {
public:
    virtual ~MusicRemoteDelegate() = default;
    virtual void remoteDidEstablishConnection() {}
    virtual void remoteDidFailConnectionAttempt(const base::Error& error) { (void)error; }
    virtual void remoteDidDisconnect(const std::optional<base::Error>& error) { (void)error; }
    virtual void playerStateDidChange(const MusicPlayerState& state) { (void)state; }
};

class MusicRemote {
public:
    struct Configuration {
        std::string clientId;
        std::string redirectURL;
        std::string companyName;
        int logLevel = 0;
    };
    using Callback = std::function<void(std::optional<base::Error> error)>;

    virtual ~MusicRemote() = default;

    // Opens the music app, which authorizes this application and starts `uri`; true when it did.
    virtual void authorizeAndPlayURI(const std::string& uri,
                                     std::function<void(bool succeeded)> completion) = 0;
    // The parameters of the app's redirect: "access_token" or "error_description".
    virtual base::Dictionary authorizationParametersFromURL(const net::URL& url) const;
    virtual void setConnectionToken(std::optional<std::string> token) { connectionToken_ = std::move(token); }
    const std::optional<std::string>& connectionToken() const { return connectionToken_; }
    virtual void connect() = 0;
    virtual bool isConnected() const = 0;

    // The player.
    virtual void play(const std::string& uri, Callback callback) = 0;
    virtual void pause(Callback callback) = 0;
    virtual void subscribeToPlayerState(Callback callback) = 0;

    // Whether a player may be handed the URI: "spotify:track:" or "spotify:playlist:" and an id of letters
    // and digits.
    static bool isPlayableURI(const std::string& uri);
    // Why the last request failed, in words for the person; empty when the last one did not fail.
    const std::string& failureReason() const { return failureReason_; }

    void setDelegate(MusicRemoteDelegate* delegate) { delegate_ = delegate; }
    MusicRemoteDelegate* delegate() const { return delegate_; }

    using Factory = std::function<std::shared_ptr<MusicRemote>(const Configuration&)>;
    static std::shared_ptr<MusicRemote> make(const Configuration& configuration);
    static void setFactory(Factory factory);  // nullptr: the desktop stand-in again

protected:
    void setFailureReason(std::string reason) { failureReason_ = std::move(reason); }

private:
    std::string failureReason_;
    std::optional<std::string> connectionToken_;
    MusicRemoteDelegate* delegate_ = nullptr;
};

}  // namespace device
