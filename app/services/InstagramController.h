// Instagram: application id and scope from "clientidsandscopes". The service redirects to a page of the
// backend, which sends the person on to <bundle id>://instagram with the code and the state.
#pragma once

#include "services/OAuthSignInController.h"

namespace murvel {

class InstagramController : public OAuthService<InstagramController> {
public:
    using OAuthService::OAuthService;
    static Service service();
};

}  // namespace murvel
