// What every connected-service sign-in controller shares: the caller's completion, run exactly once on the
// main queue (with the credentials post's outcome, or with NO when the sign-in ends early), and the post that
// hands the service's code or token to the backend.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "Vello/AnswerDelivery.h"
#include "Vello/VelloPoster.h"
#include "base/Value.h"

namespace murvel {

class CredentialsSignIn : public std::enable_shared_from_this<CredentialsSignIn> {
public:
    using Completion = std::function<void(bool success, const std::optional<base::Data>& answer)>;

    explicit CredentialsSignIn(Completion completion) : completion_(std::move(completion)) {}
    virtual ~CredentialsSignIn() = default;

    // A newer sign-in of the same service replaced this one: unless its post is under way (its answer still
    // comes), it ends with NO.
    void abandon();

protected:
    // Runs the completion if it has not run yet (on the main queue: at once there, else handed over).
    void complete(bool success, const std::optional<base::Data>& answer);
    // Completes with NO from the main queue (a sign-in that cannot start).
    void failLater();
    // Sends `poster` and completes with its outcome, also when the sign-in has been replaced meanwhile;
    // without a poster (no account to attach to) the sign-in completes with NO.
    void postCredentials(std::shared_ptr<VelloPoster> poster);

private:
    // The post's outcome (main queue).
    void posted(const std::shared_ptr<VelloPoster>& poster);

    std::mutex completionLock_;
    Completion completion_;
    RequestSlot<VelloPoster> post_;
};

}  // namespace murvel
