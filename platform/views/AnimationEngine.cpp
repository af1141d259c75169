#include "views/AnimationEngine.h"

#include <algorithm>
#include <cmath>

#include "base/Clock.h"
#include "base/DispatchQueue.h"
#include "views/Animation.h"

namespace views {

namespace {
// Wake-ups are set a hair before the event so that an `advance` that ends exactly on it includes it; events
// count as due within this margin.
constexpr double kLead = 1e-7;
}  // namespace

AnimationEngine& AnimationEngine::shared() {
    static AnimationEngine engine;
    return engine;
}

void AnimationEngine::watch(const std::shared_ptr<FrameClient>& client) {
    bool known = std::any_of(clients_.begin(), clients_.end(), [&](const std::weak_ptr<FrameClient>& w) {
        return !w.owner_before(client) && !client.owner_before(w);
    });
    if (!known) clients_.push_back(client);
    // With a wake-up planned on this clock, only the new client can bring it forward: asking every client
    // again made adding many animations at once (hundreds of map discs popping in) quadratic.
    if (!ticking_ && scheduled_ && clock_ == base::Clock::current().serial()) {
        double next = client->nextEventTime();
        if (!std::isinf(next)) scheduleAt(next);
        return;
    }
    schedule();
}

void AnimationEngine::post(std::function<void()> callback) {
    posted_.push_back(std::move(callback));
    if (!ticking_) scheduleAt(currentMediaTime());
}

void AnimationEngine::reset() {
    clients_.clear();
    posted_.clear();
    scheduled_ = false;
    ++generation_;
    clock_ = 0;
}

double AnimationEngine::nextEventTime() const {
    double next = Animation::infinity;
    for (auto& weak : clients_) {
        if (auto c = weak.lock()) next = std::min(next, c->nextEventTime());
    }
    if (!posted_.empty()) next = std::min(next, currentMediaTime());
    return next;
}

void AnimationEngine::schedule() {
    if (ticking_) return;  // the tick reschedules when it is done
    double next = Animation::infinity;
    for (auto& weak : clients_) {
        if (auto c = weak.lock()) next = std::min(next, c->nextEventTime());
    }
    if (!posted_.empty()) next = std::min(next, currentMediaTime());
    if (std::isinf(next)) return;
    scheduleAt(next);
}

void AnimationEngine::scheduleAt(double mediaTime) {
    // A wake-up planned on another clock never comes: a new clock (a test's, maybe made at the address of the
    // one before) starts the plan afresh.
    std::uint64_t clock = base::Clock::current().serial();
    if (clock != clock_) {
        clock_ = clock;
        scheduled_ = false;
    }
    if (scheduled_ && scheduledAt_ <= mediaTime) return;
    scheduled_ = true;
    scheduledAt_ = mediaTime;
    uint64_t generation = ++generation_;
    double delay = std::max(0.0, mediaTime - kLead - currentMediaTime());
    base::DispatchQueue::main()->asyncAfter(delay, [this, generation] {
        if (generation != generation_) return;
        scheduled_ = false;
        tick();
    });
}

void AnimationEngine::tick() {
    if (ticking_) return;
    ticking_ = true;
    double now = currentMediaTime() + kLead;
    std::vector<std::function<void()>> events;
    auto clients = clients_;
    for (auto& weak : clients) {
        if (auto c = weak.lock()) c->processFrame(now, events);
    }
    for (auto& e : events) e();
    while (!posted_.empty()) {
        auto callback = std::move(posted_.front());
        posted_.pop_front();
        callback();
    }
    // Drop clients that are gone or idle for good.
    std::erase_if(clients_, [](const std::weak_ptr<FrameClient>& w) {
        auto c = w.lock();
        return !c || std::isinf(c->nextEventTime());
    });
    ticking_ = false;
    schedule();
}

}  // namespace views
