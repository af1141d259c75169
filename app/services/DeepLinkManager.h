// Holds the start view that a deep link asked for ("<scheme>://dl/<token>") until the root container can show
// it: at start-up when it chooses the start view, and each time the application becomes active. The holder
// only remembers; it never switches views itself. Main thread only.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace murvel {

class DeepLinkManager {
public:
    static DeepLinkManager& getSingletonInstance();

    // The position of the text among the known tokens ("feed" 0 ... "statistics" 9), -1 when it is none of
    // them (exact, case-sensitive).
    static int tokenNumberForToken(std::string_view token);

    // True for the tokens that name a screen the application can show now.
    static bool leadsToAScreen(std::string_view token);
    // Keeps the token as pending when it leads to a screen; anything else leaves the pending token unchanged.
    void requestDeepLink(const std::string& token);
    bool isDeepLinkRequested() const { return deepLinkRequestToken_.has_value(); }
    // The pending token, which doubles as the start-view id of the root container.
    std::optional<std::string> deepLinkStartViewId() const { return deepLinkRequestToken_; }
    void resetDeepLink() { deepLinkRequestToken_.reset(); }

    const std::optional<std::string>& deepLinkRequestToken() const { return deepLinkRequestToken_; }
    void setDeepLinkRequestToken(std::optional<std::string> token) {
        deepLinkRequestToken_ = std::move(token);
    }

private:
    std::optional<std::string> deepLinkRequestToken_;
};

}  // namespace murvel
