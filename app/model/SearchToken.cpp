/*
 * Supplies the fallback answers of a token that overrides nothing: no icons, no filter, and a hash
 * by address.
 */
#include "model/SearchToken.h"

#include <functional>

#include "base/Assert.h"
#include "model/DentFilter.h"

namespace murvel {

std::optional<std::string> SearchToken::instanceIconName(bool) const {
    return std::nullopt;
}

std::optional<std::string> SearchToken::classIconName(bool) const {
    return std::nullopt;
}

std::shared_ptr<DentFilter> SearchToken::dentFilter() const {
    MURVEL_ASSERT(false, "SearchToken has no filter of its own");
    return nullptr;
}

std::size_t SearchToken::hash() const {
    // Matches the identity comparison of isEqual; a subclass that compares by value must override
    // both, or equal tokens would hash differently.
    return std::hash<const void*>()(this);
}

std::string SearchToken::description() const {
    return "<SearchToken>";
}

}  // namespace murvel
