// The player that controls playback in the Spotify app. Here: the part that receives the app's
// authorization redirect. The redirect (host "spotify", with "access_token") is taken only while an
// authorization that the player started is waiting for it; the token is then kept on the main queue.
#pragma once

#include <mutex>
#include <optional>
#include <string>

#include "net/URL.h"

namespace murvel {

class SpotifyMusicPlayer {
public:
    static SpotifyMusicPlayer& getSingletonInstance();

    // The player starts an authorization in the Spotify app and waits for its redirect.
    void beginAuthorization();
    bool isAuthorizationPending() const;
    bool handleURL(const net::URL& url);
    std::optional<std::string> accessToken() const;
    void reset();  // tests

private:
    mutable std::mutex lock_;
    bool authorizationPending_ = false;
    std::optional<std::string> accessToken_;
};

}  // namespace murvel
