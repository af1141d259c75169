// A command call as the handlers see it: the exchange, the positional arguments after the command (and
// after the session id, for session commands) and the signed-in user.
#pragma once

#include "Exchange.h"
#include "Record.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace backend {

struct Call {
    Exchange& exchange;
    std::vector<std::string> args;
    std::string user;  // account id or device user id of the session; empty for session-less commands
    Reach reach;       // the records the session's user reaches (none for session-less commands)

    const std::string& arg(std::size_t i) const {
        static const std::string empty;
        return i < args.size() ? args[i] : empty;
    }
    void ok(std::string text = "OK") { exchange.reply(200, std::move(text)); }
    void json(std::string text) { exchange.replyJson(std::move(text)); }
    void fail(int status, std::string text) { exchange.reply(status, std::move(text)); }
};

// Whole decimal numbers and finite decimals from path components; nothing for anything else.
std::optional<std::int64_t> parseInteger(const std::string& text);
std::optional<double> parseDecimal(const std::string& text);
bool looksLikeFilter(const std::string& text);  // a component that carries a filter's JSON text

}  // namespace backend
