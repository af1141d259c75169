#include "services/CredentialsSignIn.h"

#include "Vello/VelloPoster.h"
#include "base/DispatchQueue.h"

namespace murvel {

void CredentialsSignIn::complete(bool success, const std::optional<base::Data>& answer) {
    Completion completion;
    {
        std::lock_guard guard(completionLock_);
        completion = std::exchange(completion_, nullptr);
    }
    if (completion) completion(success, answer);
}

void CredentialsSignIn::failLater() {
    std::weak_ptr<CredentialsSignIn> weak = weak_from_this();
    base::DispatchQueue::main()->async([weak] {
        if (auto self = weak.lock()) self->complete(false, std::nullopt);
    });
}

void CredentialsSignIn::abandon() {
    {
        std::lock_guard guard(completionLock_);
        if (poster_) return;
    }
    complete(false, std::nullopt);
}

void CredentialsSignIn::postCredentials(std::shared_ptr<VelloPoster> poster) {
    if (!poster) return complete(false, std::nullopt);
    {
        std::lock_guard guard(completionLock_);
        poster_ = poster;
    }
    // The sign-in stays alive until the answer, which then lets the poster go.
    auto self = shared_from_this();
    poster->postWithCompletion([self](bool success, const std::optional<base::Data>& answer) {
        self->complete(success, answer);
        std::lock_guard guard(self->completionLock_);
        self->poster_.reset();
    });
}

}  // namespace murvel
