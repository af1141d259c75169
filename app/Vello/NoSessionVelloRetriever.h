// A text request whose command is sent without the session id.
#pragma once

#include "Vello/StringVelloRetriever.h"

namespace murvel {

// Differs from its base only in the path: sending and reading the answer stay with
// StringVelloRetriever.
class NoSessionVelloRetriever : public StringVelloRetriever {
public:
    using Ptr = std::shared_ptr<NoSessionVelloRetriever>;

    NoSessionVelloRetriever(Token t, std::string commandName, std::vector<std::string> query)
        : StringVelloRetriever(t, std::move(commandName), std::move(query)) {}
    static Ptr withCommand(std::string commandName, std::vector<std::string> query) {
        return adopt(std::make_shared<NoSessionVelloRetriever>(Token{}, std::move(commandName), std::move(query)));
    }
    // Overriding this one step is enough to leave the session id out, so any new factory here
    // needs no session handling of its own.
    std::optional<std::string> requestPath() override { return requestPathWithoutSession(); }
};

}  // namespace murvel
