// What a new archive starts with: the catalogue of source kinds the service knows and the person's
// preferences with their default values.
#pragma once

#include "Archive.h"

namespace backend {

class ServiceDefaults {
public:
    static void ensure(Archive& archive);  // fills the two tables when they are empty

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
