// A request whose answer is a JSON value, published as the observable "response" (nothing after a failure,
// with failure() saying why, Vello/RequestFailure.h, or when the body does not parse). Made from a command,
// positional parameters (already escaped), or both; a request without a command carries no session id.
#pragma once

#include <functional>
#include <mutex>
#include "base/SourceLocation.h"

#include "Vello/VelloRetriever.h"
#include "base/Value.h"

namespace murvel {

class JSONVelloRetriever : public VelloRetriever {
public:
    using Ptr = std::shared_ptr<JSONVelloRetriever>;
    // Says who tells the person of a failure (Vello/RequestFailure.h).
    using ErrorHandler = FailureHandler;

    JSONVelloRetriever(Token t, std::optional<std::string> command,
                       std::optional<std::vector<std::string>> query);
    static Ptr withQuery(std::vector<std::string> query);
    static Ptr withCommand(std::string command);
    static Ptr withCommand(std::string command, std::vector<std::string> query);

    bool filterNulls() const { return filterNulls_; }
    void setFilterNulls(bool filterNulls) { filterNulls_ = filterNulls; }
    std::optional<base::Value> response() const;
    void setErrorHandler(ErrorHandler handler) { errorHandler_ = std::move(handler); }
    const std::optional<std::string>& path() const { return path_; }
    const std::optional<std::string>& command() const { return command_; }

    void fetch() override;
    std::optional<std::string> requestPath() override;
    void retrieveData(const base::Data& data, const std::optional<std::string>& contentType) override;
    bool handleError(const std::optional<base::Error>& error, const std::optional<net::Response>& response,
                     const net::URL& url, const base::Data& data,
                     base::SourceLocation where = base::SourceLocation::current()) override;

protected:
    void setResponse(std::optional<base::Value> response);
    void requestDisabled() override;
    // A parameter could not be formed (already reported): fetch() fails at once instead of sending.
    void markArgumentsInvalid() { argumentsInvalid_ = true; }
    // Publishes a failure that was not answered by the backend (status 0), after telling the error handler.
    void failWithoutAnswer() override;

private:
    bool filterNulls_ = false;
    mutable std::mutex responseLock_;
    std::optional<base::Value> response_;
    ErrorHandler errorHandler_;
    std::optional<std::string> path_;
    std::optional<std::string> command_;
    bool argumentsInvalid_ = false;
};

}  // namespace murvel
