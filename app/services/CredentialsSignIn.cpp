#include "services/CredentialsSignIn.h"

#include "Vello/VelloPoster.h"
#include "base/DispatchQueue.h"
#include "base/SharedSelf.h"

namespace murvel {

void CredentialsSignIn::complete(bool success, const std::optional<base::Data>& answer) {
    Completion completion;
    {
        std::lock_guard guard(completionLock_);
        completion = std::exchange(completion_, nullptr);
    }
    if (!completion) return;
    // A sign-in may end on a service client's queue; the caller hears of it on the main queue.
    if (base::DispatchQueue::isMainThread())
        completion(success, answer);
    else
        base::DispatchQueue::main()->async([completion, success, answer] { completion(success, answer); });
}

void CredentialsSignIn::failLater() {
    auto weak = base::weakSelf(this);
    base::DispatchQueue::main()->async([weak] {
        if (auto self = weak.lock()) self->complete(false, std::nullopt);
    });
}

void CredentialsSignIn::abandon() {
    {
        std::lock_guard guard(completionLock_);
        if (post_.request) return;
    }
    complete(false, std::nullopt);
}

void CredentialsSignIn::postCredentials(std::shared_ptr<VelloPoster> poster) {
    if (!poster) return complete(false, std::nullopt);
    // The delivery holds the sign-in until the answer, also when a newer sign-in replaced it; posted() lets
    // both go.
    auto self = shared_from_this();
    {
        std::lock_guard guard(completionLock_);
        post_.request = poster;
        post_.observation =
            deliverOnMain(poster, self, &CredentialsSignIn::post_,
                          [self](CredentialsSignIn&, const std::shared_ptr<VelloPoster>& answered) {
                              self->posted(answered);
                          });
    }
    poster->post();
}

void CredentialsSignIn::posted(const std::shared_ptr<VelloPoster>& poster) {
    auto answer = poster->response();
    complete(answer.has_value(), answer);
    RequestSlot<VelloPoster> ended;
    {
        std::lock_guard guard(completionLock_);
        ended = std::exchange(post_, {});
    }
}

}  // namespace murvel
