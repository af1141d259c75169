// Downloads the bytes behind an absolute URL (object-storage links of record content) with a plain GET on one
// download session shared by the process, and publishes them as the observable "response". Downloads never
// count against the backend endpoints and never read a 404 as an invalid session.
//
// A failure publishes "response" too (it stays empty), with failure() saying why: the HTTP status (0 without
// a response) and the body (Vello/RequestFailure.h). The error handler says who tells the person; without
// one, or when it leaves it to the request layer, the failure is reported. A connectivity failure is never
// reported, but the owner still hears of it (status 0), so an owner waiting for the download is always told.
// Answers, handlers and observers run on the shared session's callback queue.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include "base/SourceLocation.h"

#include "Vello/RequestFailure.h"
#include "base/Error.h"
#include "base/KeyValueObservable.h"
#include "base/Value.h"
#include "net/HttpSession.h"

namespace murvel {

class DataRetriever : public base::KeyValueObservable, public std::enable_shared_from_this<DataRetriever> {
public:
    // Says who tells the person of a failure (Vello/RequestFailure.h).
    using ErrorHandler = FailureHandler;

    explicit DataRetriever(net::URL url) : url_(std::move(url)) {}
    static std::shared_ptr<DataRetriever> make(net::URL url) {
        return std::make_shared<DataRetriever>(std::move(url));
    }

    // True when the status is 404 and the body, lower-cased, is "invalid session".
    static bool isInvalidSession(long status, std::string_view responseData);
    // The download session of the process.
    static std::shared_ptr<net::HttpSession> downloadSession();

    void fetch();
    // True when nothing was reported (the owner tells the person).
    bool handleError(const std::optional<base::Error>& error, const std::optional<net::Response>& response,
                     const net::URL& url, const base::Data& data,
                     base::SourceLocation where = base::SourceLocation::current());
    static std::string headerListFromResponse(const net::Response& response);

    std::optional<base::Data> response() const;
    std::optional<RequestFailure> failure() const;
    void setErrorHandler(ErrorHandler handler) { errorHandler_ = std::move(handler); }
    const net::URL& url() const { return url_; }

private:
    mutable std::mutex lock_;
    std::optional<base::Data> response_;
    std::optional<RequestFailure> failure_;
    ErrorHandler errorHandler_;
    net::URL url_;
};

}  // namespace murvel
