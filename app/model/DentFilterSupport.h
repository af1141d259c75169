// What the files of DentFilter share.
#pragma once

#include <string>
#include <string_view>

#include "base/Value.h"

namespace murvel {

// A node of one key besides its operation: {"operation": operation, key: value}.
inline base::Dictionary node(std::string_view operation, std::string_view key, base::Value value) {
    return base::Dictionary{{"operation", std::string(operation)}, {std::string(key), std::move(value)}};
}

}  // namespace murvel
