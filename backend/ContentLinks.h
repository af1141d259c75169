// Short-lived download links for stored objects: "/content/<token>" on this server. A token names the
// object by its row, carries its expiry and is signed, so it reveals nothing of the digest (the digest
// holds the object's key) and needs no table of its own.
#pragma once

#include "Archive.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace backend {

class ContentLinks {
public:
    ContentLinks(Archive& archive, std::function<std::int64_t()> now, std::int64_t lifetimeSeconds = 3600);

    // The absolute URL of the object with this digest; nothing when no such object is stored.
    std::optional<std::string> url(const std::string& origin, const std::string& digest);

    enum class Outcome { Found, Expired, Invalid };
    // The encrypted bytes behind a token.
    Outcome resolve(const std::string& token, std::string& bytes);

private:
    std::string sign(const std::string& payload) const;

    Archive& archive_;
    std::function<std::int64_t()> now_;
    std::int64_t lifetime_;
    std::string key_;
};

}  // namespace backend
