// What a new archive starts with: the catalogue of source kinds the service knows and the person's
// preferences with their default values; and the service's settings.
#pragma once

#include "Archive.h"

namespace backend {

class ServiceDefaults {
public:
    static void ensure(Archive& archive);  // fills the two tables when they are empty

    // Seconds a session answers from its sign-in; after that its requests answer "Invalid Session" and the
    // client signs in again.
    static constexpr std::int64_t SessionLifetime = 12 * 3600;

    struct ProviderKind {
        int id;
        const char* uuid;
        const char* name;
        const char* displayName;
        int credentialType;
    };
    static const std::vector<ProviderKind>& providerKinds();
};

}  // namespace backend
