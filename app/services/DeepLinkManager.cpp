/*
 * Maps deep-link tokens to fixed positions and keeps the last accepted one as pending. An unknown
 * token is dropped without touching a pending one: "places" followed by "abc" leaves "places".
 */
#include "services/DeepLinkManager.h"

#include <array>

#include "base/MainQueue.h"

namespace murvel {

DeepLinkManager& DeepLinkManager::getSingletonInstance() {
    static DeepLinkManager instance;
    return instance;
}

int DeepLinkManager::tokenNumberForToken(std::string_view token) {
    // The array order is the returned number, so "people" gives 3; inserting a token shifts those
    // after it. Keep the size equal to the entries, as a spare slot would match an empty token.
    static constexpr std::array<std::string_view, 10> tokens = {
        "feed",  "places",  "timeline", "people",   "tags",
        "start", "connect", "account",  "settings", "statistics"};
    for (std::size_t i = 0; i < tokens.size(); ++i)
        if (tokens[i] == token) return static_cast<int>(i);
    return -1;
}

bool DeepLinkManager::leadsToAScreen(std::string_view token) {
    // Every known token: the primary views, and the side menu's screens ("connect", "account", "settings",
    // "statistics").
    return tokenNumberForToken(token) >= 0;
}

void DeepLinkManager::requestDeepLink(const std::string& token) {
    MURVEL_ASSERT_MAIN_QUEUE("DeepLinkManager");
    if (leadsToAScreen(token)) deepLinkRequestToken_ = token;
}

}  // namespace murvel
