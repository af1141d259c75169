#include "services/SpotifyMusicPlayer.h"

#include "base/DispatchQueue.h"
#include "base/Text.h"

namespace murvel {

SpotifyMusicPlayer& SpotifyMusicPlayer::getSingletonInstance() {
    static SpotifyMusicPlayer* shared = new SpotifyMusicPlayer();
    return *shared;
}

void SpotifyMusicPlayer::beginAuthorization() {
    std::lock_guard guard(lock_);
    authorizationPending_ = true;
}

bool SpotifyMusicPlayer::isAuthorizationPending() const {
    std::lock_guard guard(lock_);
    return authorizationPending_;
}

std::optional<std::string> SpotifyMusicPlayer::accessToken() const {
    std::lock_guard guard(lock_);
    return accessToken_;
}

bool SpotifyMusicPlayer::handleURL(const net::URL& url) {
    if (base::toLower(url.host()) != "spotify") return false;
    {
        std::lock_guard guard(lock_);
        if (!authorizationPending_) return false;
        authorizationPending_ = false;
    }
    // The token comes in the fragment (or the query) as "access_token".
    std::optional<std::string> token;
    net::URL items = url.settingQuery(url.fragment() ? url.fragment() : url.query());
    for (const auto& item : items.queryItems())
        if (item.name == "access_token" && item.value && !item.value->empty()) token = item.value;
    base::DispatchQueue::main()->async([this, token] {
        std::lock_guard guard(lock_);
        if (token) accessToken_ = token;
    });
    return true;
}

void SpotifyMusicPlayer::reset() {
    std::lock_guard guard(lock_);
    authorizationPending_ = false;
    accessToken_.reset();
}

}  // namespace murvel
