/*
 * Runs a request for a text answer and publishes its end through setResponse, which notifies the
 * observers of "response". fetch either answers a write command locally in demo mode or hands over
 * to VelloRetriever::fetch. An answer then arrives in retrieveData and a failure in handleError,
 * requestDisabled or failWithoutAnswer. Failures are settled or recorded first and published
 * second.
 */
#include "Vello/StringVelloRetriever.h"

#include <algorithm>
#include <array>
#include <atomic>

#include "Vello/VelloHooks.h"
#include "base/Text.h"

namespace murvel {

StringVelloRetriever::StringVelloRetriever(Token t, std::optional<std::string> commandName,
                                           std::vector<std::string> query)
    : VelloRetriever(t), commandName_(std::move(commandName)), path_(joined(query)) {}

StringVelloRetriever::Ptr StringVelloRetriever::withQuery(std::vector<std::string> query) {
    return adopt(std::make_shared<StringVelloRetriever>(Token{}, std::nullopt, std::move(query)));
}

StringVelloRetriever::Ptr StringVelloRetriever::withCommand(std::string commandName,
                                                            std::vector<std::string> query) {
    return adopt(std::make_shared<StringVelloRetriever>(Token{}, std::move(commandName), std::move(query)));
}

std::optional<std::string> StringVelloRetriever::response() const {
    std::lock_guard guard(responseLock_);
    return response_;
}

// The inner scope releases the lock before didChange, because an observer that calls response()
// from the notification would otherwise lock the same non-recursive mutex twice.
void StringVelloRetriever::setResponse(std::optional<std::string> response) {
    {
        std::lock_guard guard(responseLock_);
        response_ = std::move(response);
    }
    didChange("response");
}

std::string StringVelloRetriever::requestPathWithoutSession() const {
    if (!commandName_) return path_.value_or("");
    return joinedPath({*commandName_, path_.value_or("")});
}

// Only a request with a command goes through sessionPath; a bare query is sent just as it was
// joined.
std::optional<std::string> StringVelloRetriever::requestPath() {
    if (!commandName_) return path_.value_or("");
    return sessionPath(*commandName_, {path_.value_or("")});
}

bool StringVelloRetriever::isSimulatedInDemoMode(const std::string& commandName) {
    // Every write: the demo account never changes, and neither does anything the person owns.
    static constexpr std::array<std::string_view, 17> commands = {
        "addtagtodent",         "addtagtodents", "mergecontacts",     "preferences",   "createpinmark",
        "updatepinmark",        "deletepinmark", "removetagfromdent", "attachaccount", "detachaccount",
        "deleteaccount",        "createtopic",   "updatetopic",       "removetopic",   "removeprovider",
        "removeproviderbytype", "markread"};
    return std::find(commands.begin(), commands.end(), commandName) != commands.end();
}

// A bare query counts as changing nothing. The "messages" command depends on its path: one
// starting with "markread" is a write, any other is not.
bool StringVelloRetriever::changesBackend() const {
    if (!commandName_) return false;
    const std::string& command = *commandName_;
    if (isSimulatedInDemoMode(command)) return true;
    // These change the backend but are not in the demo list, so fetch still sends them in demo
    // mode.
    if (command == "reportevent" || command == "upgradeaccount" || command == "resetpassword") return true;
    return command == "messages" && path_ && path_->starts_with("markread");
}

bool StringVelloRetriever::isDemoMode() {
    return VelloHooks::installed().demoModeOn();
}

// The hook hears of the command before "ok" is published, and the base class is never reached, so
// no request goes out.
void StringVelloRetriever::fetch() {
    if (commandName_ && isSimulatedInDemoMode(*commandName_) && isDemoMode()) {
        VelloHooks::installed().commandSimulated(*commandName_);
        setResponse("ok");
        return;
    }
    VelloRetriever::fetch();
}

void StringVelloRetriever::retrieveData(const base::Data& data, const std::optional<std::string>&) {
    if (!base::isValidUTF8(data.view())) {
        // Not text: a failure for the owner, not an answer (and nothing to report).
        recordFailure(RequestFailure{200, data});
        // Published after the failure is recorded, so an observer woken by the empty response
        // already finds the reason.
        setResponse(std::nullopt);
        return;
    }
    setResponse(data.toString());
}

bool StringVelloRetriever::handleError(const std::optional<base::Error>& error,
                                       const std::optional<net::Response>& response, const net::URL& url,
                                       const base::Data& data, base::SourceLocation where) {
    // settleFailure decides the outcome. While it waits, the response stays untouched and
    // observers hear nothing; otherwise an empty response ends the request. The result is false
    // only when the failure has already been reported.
    const Settled settled = settleFailure(errorHandler_, error, response, url, data, where);
    if (settled != Settled::waits) setResponse(std::nullopt);
    return settled != Settled::reported;
}

void StringVelloRetriever::requestDisabled() {
    failWithoutAnswer();
}

// Also the path of a disabled request; the error handler is told before the observers.
void StringVelloRetriever::failWithoutAnswer() {
    settleFailureWithoutAnswer(errorHandler_);
    setResponse(std::nullopt);
}

}  // namespace murvel
