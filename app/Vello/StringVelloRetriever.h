// A request whose answer is text, published as the observable "response" (nothing after a failure, and
// failure() says why: Vello/RequestFailure.h).
// In demo mode the write commands (tags, merges, preferences, pinmarks, accounts, providers, topics, messages
// read) are answered "ok" locally.
#pragma once

#include <functional>
#include <mutex>
#include "base/SourceLocation.h"

#include "Vello/VelloRetriever.h"
#include "base/Value.h"

namespace murvel {

class StringVelloRetriever : public VelloRetriever {
public:
    using Ptr = std::shared_ptr<StringVelloRetriever>;
    // Says who tells the person of a failure (Vello/RequestFailure.h).
    using ErrorHandler = FailureHandler;

    StringVelloRetriever(Token t, std::optional<std::string> commandName, std::vector<std::string> query);
    static Ptr withQuery(std::vector<std::string> query);
    static Ptr withCommand(std::string commandName, std::vector<std::string> query);

    std::optional<std::string> response() const;
    const std::optional<base::Dictionary>& userInfo() const { return userInfo_; }
    void setUserInfo(std::optional<base::Dictionary> userInfo) { userInfo_ = std::move(userInfo); }
    void setErrorHandler(ErrorHandler handler) { errorHandler_ = std::move(handler); }
    const std::optional<std::string>& commandName() const { return commandName_; }
    const std::optional<std::string>& path() const { return path_; }

    std::string requestPathWithoutSession() const;
    std::optional<std::string> requestPath() override;
    void fetch() override;
    void retrieveData(const base::Data& data, const std::optional<std::string>& contentType) override;
    bool handleError(const std::optional<base::Error>& error, const std::optional<net::Response>& response,
                     const net::URL& url, const base::Data& data,
                     base::SourceLocation where = base::SourceLocation::current()) override;

    // The commands answered locally in demo mode.
    static bool isSimulatedInDemoMode(const std::string& commandName);
    // A command that changes something on the backend: every one answered locally in demo mode, the
    // events reported, account upgrades, password resets and messages marked read.
    bool changesBackend() const override;
    // Whether the application runs in demo mode (VelloHooks::demoModeOn).
    static bool isDemoMode();

protected:
    void setResponse(std::optional<std::string> response);
    void requestDisabled() override;
    // Publishes a failure the backend did not answer (status 0), after telling the error handler.
    void failWithoutAnswer() override;

private:
    mutable std::mutex responseLock_;
    std::optional<std::string> response_;
    std::optional<base::Dictionary> userInfo_;
    ErrorHandler errorHandler_;
    std::optional<std::string> commandName_;
    std::optional<std::string> path_;
};

}  // namespace murvel
