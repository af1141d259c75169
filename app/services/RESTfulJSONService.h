// A small JSON client bound to one host: each call sends one request and hands (status, decoded JSON value,
// error) to its completion, exactly once, on the HTTP session's callback queue (never the main thread).
// Sessions are ephemeral; redirects are answered as they come (not followed).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "base/Error.h"
#include "base/Value.h"

namespace net {
class HttpSession;
}

namespace murvel {

class RESTfulJSONService : public std::enable_shared_from_this<RESTfulJSONService> {
public:
    // Nothing, a dictionary (sent as compact JSON) or raw bytes.
    using Body = std::variant<std::monostate, base::Dictionary, base::Data>;
    using Headers = std::vector<std::pair<std::string, std::string>>;
    using Completion =
        std::function<void(long status, std::optional<base::Value> value, std::optional<base::Error> error)>;

    explicit RESTfulJSONService(std::string hostUrl);
    static std::shared_ptr<RESTfulJSONService> withHost(std::string hostUrl) {
        return std::make_shared<RESTfulJSONService>(std::move(hostUrl));
    }

    const std::string& hostUrl() const { return hostUrl_; }
    // The host alone for an empty parameter string; "/" is put between them when the string lacks it.
    std::string urlForParameterString(const std::string& parameterString) const;

    void sendCommand(const std::string& method, const std::string& parameterString,
                     const Headers& headerFields, const Body& body, Completion completion);

private:
    std::string hostUrl_;
    std::shared_ptr<net::HttpSession> session_;
};

}  // namespace murvel
