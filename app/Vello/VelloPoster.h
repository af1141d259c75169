// Posts one JSON document to a fixed backend address (the base URL and the given path components, no session
// id) and publishes the outcome like every other request: the observable "response" (the answer bytes on a
// 200, nothing on a failure, with failure() saying why: Vello/RequestFailure.h); the "credentials" command
// travels this way. The body is never logged or attached to a report: it carries passwords, codes and tokens.
//
// The outcome is published exactly once, on the session's callback queue: the answer bytes on a 200, nothing
// on any failure (a connectivity failure too, which is neither reported nor counted against the endpoint).
// Owners take it with deliverOnMain() (Vello/AnswerDelivery.h); postWithCompletion() is the short form that
// hands it to a completion where it arrives (true and the bytes, or false and nothing). A 404 posts
// "InvalidSession" up to six times in a row; later 404s are reported. In demo mode nothing is sent and the
// post fails.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>
#include "base/SourceLocation.h"

#include "Vello/RequestFailure.h"
#include "base/Error.h"
#include "base/KeyValueObservable.h"
#include "base/Subscription.h"
#include "base/Value.h"
#include "net/HttpSession.h"

namespace murvel {

class VelloPoster : public base::KeyValueObservable, public std::enable_shared_from_this<VelloPoster> {
public:
    using Completion = std::function<void(bool success, const std::optional<base::Data>& answer)>;

    // `query`: path components, escaped here one by one; `content`: the JSON body.
    VelloPoster(std::vector<std::string> query, base::Data content);
    static std::shared_ptr<VelloPoster> make(std::vector<std::string> query, base::Data content) {
        return std::make_shared<VelloPoster>(std::move(query), std::move(content));
    }

    // Sends the post; its owner takes the outcome from "response" (deliverOnMain()).
    void post();
    // Sends the post and hands its outcome to `completion` on the session's callback queue.
    void postWithCompletion(Completion completion);
    std::optional<base::Data> response() const;
    std::optional<RequestFailure> failure() const;
    std::optional<net::URL> backendURL() const;
    // The URL the post goes to; nothing without an endpoint.
    std::optional<net::URL> postURL() const;
    void handleError(const std::optional<base::Error>& error, const std::optional<net::Response>& response,
                     const base::Data& data, const net::URL& url,
                     base::SourceLocation where = base::SourceLocation::current());
    static std::string headerListFromResponse(const net::Response& response);

    const std::shared_ptr<net::HttpSession>& urlSession() const { return urlSession_; }
    const std::vector<std::string>& queryComponents() const { return queryComponents_; }
    const base::Data& content() const { return content_; }
    std::int64_t sessionFailureCount() const { return sessionFailureCount_.load(); }

private:
    std::shared_ptr<net::HttpSession> urlSession_;
    std::vector<std::string> queryComponents_;
    base::Data content_;
    std::atomic<std::int64_t> sessionFailureCount_{0};
    mutable std::mutex lock_;
    std::optional<base::Data> response_;
    std::optional<RequestFailure> failure_;
    base::Subscription completionObservation_;

    void finish(std::optional<base::Data> answer, RequestFailure failure);
};

}  // namespace murvel
