#include "views/CompletionGroup.h"

#include "views/AnimationEngine.h"

namespace views {

void CompletionGroup::done(bool finished) {
    if (!finished) allFinished_ = false;
    if (pending_ > 0) --pending_;
    if (closed_ && pending_ == 0) fire();
}

void CompletionGroup::close() {
    if (closed_) return;
    closed_ = true;
    if (pending_ == 0) {
        // Nothing animates: complete at the next wake-up, never inside the caller's own call.
        AnimationEngine::shared().post([self = shared_from_this()] { self->fire(); });
    }
}

void CompletionGroup::fire() {
    if (fired_) return;
    fired_ = true;
    if (auto completion = std::move(completion_)) completion(allFinished_);
}

}  // namespace views
