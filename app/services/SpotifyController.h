// Spotify: client id from the build's settings, scope from "clientidsandscopes".
#pragma once

#include "services/OAuthSignInController.h"

namespace murvel {

class SpotifyController : public OAuthService<SpotifyController> {
public:
    using OAuthService::OAuthService;
    static Service service();
};

}  // namespace murvel
