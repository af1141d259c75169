// Microsoft: client id from the build's settings; the scope is every selected service's scope list joined
// with spaces (the class scope from "clientidsandscopes" only when no services are given), and the posted
// code carries the selected provider-type ids.
#pragma once

#include <memory>
#include <optional>

#include "services/OAuthSignInController.h"

namespace murvel {

class MicrosoftController : public OAuthService<MicrosoftController> {
public:
    using OAuthService::OAuthService;

    // `services`: provider-type id text -> list of scope texts (or nothing). Starts the sign-in at once.
    // Microsoft starts with its services instead of `withCompletion`.
    static std::shared_ptr<MicrosoftController> withServices(const std::optional<base::Dictionary>& services,
                                                             Completion completion);

    static Service service(const std::optional<base::Dictionary>& services);
};

}  // namespace murvel
