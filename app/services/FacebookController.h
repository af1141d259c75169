// Facebook: application id and scope from "clientidsandscopes"; the redirect comes back as
// fb<application id>://authorize/.
#pragma once

#include "services/OAuthSignInController.h"

namespace murvel {

class FacebookController : public OAuthService<FacebookController> {
public:
    using OAuthService::OAuthService;
    static Service service();
};

}  // namespace murvel
