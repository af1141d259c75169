// The owner of the session id and of sign-in.
//
// Only the part that the request objects use exists so far: the session id that every session request
// carries, and the sign-in request that an endpoint switch makes. The handshake, the sign-in exchange and
// the session notifications come with the sign-in itself; until then the session id is set by whoever
// signs in (tests), and a requested sign-in is only recorded.
#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace murvel {

class LoginController {
public:
    static LoginController& controller();

    // The current session id; nothing before the first usable sign-in answer and after it was cleared.
    std::optional<std::string> sessionId() const;
    void setSessionId(std::optional<std::string> sessionId);

    // Signs in again. Reasons: 0 activation or invalid session, 1 retry or changed credentials,
    // 2 endpoint switch.
    void loginWithReason(int reason);
    // The reasons of the sign-ins requested so far (oldest first) and a hook that sees each request.
    std::vector<int> requestedLoginReasons() const;
    void setLoginHandler(std::function<void(int reason)> handler);
    void reset();  // forgets the session id, the requests and the hook

private:
    LoginController() = default;
    mutable std::mutex lock_;
    std::optional<std::string> sessionId_;
    std::vector<int> requestedReasons_;
    std::function<void(int)> loginHandler_;
};

}  // namespace murvel
