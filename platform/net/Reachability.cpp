/*
 * Keeps one process-wide table of host states and tells monitors when their flags change. Exchange
 * outcomes, probes and direct setters write the table under its lock, release it, then call
 * announce(), which posts to the main queue. There schedule() queues a report, and report() passes
 * on only flags that differ from the last ones. While a scheduled monitor's host is unreachable,
 * probeLater() keeps a cycle of delayed probes going until the host is reached.
 */
#include "net/Reachability.h"

#include <map>
#include <mutex>

#include "base/DispatchQueue.h"
#include "base/SharedSelf.h"

namespace net {

namespace {

struct Registry {
    std::mutex lock;
    std::map<std::string, bool> reachable;  // per host; absent: reachable
    bool cellular = false;
    std::map<std::uint64_t, std::weak_ptr<Reachability>> monitors;
    std::uint64_t nextId = 1;
    Reachability::Probe probe;
};

Registry& registry() {
    // Never deleted, so monitors destroyed during process exit can still lock the registry.
    static Registry* r = new Registry();
    return *r;
}

// The caller holds the registry lock. A reachable host on a cellular path gives 2 | 262144 =
// 262146; an unreachable one gives 0, cellular or not.
std::uint32_t flagsLocked(Registry& r, const std::string& host) {
    auto found = r.reachable.find(host);
    bool reachable = found == r.reachable.end() || found->second;
    if (!reachable) return 0;
    return Reachability::Reachable | (r.cellular ? Reachability::IsWWAN : 0);
}

// Tells every scheduled monitor of `host` (all hosts when empty) the current flags, on the main queue.
void announce(const std::string& host) {
    // Only weak references are taken under the lock: a monitor released meanwhile is destroyed outside it.
    std::vector<std::weak_ptr<Reachability>> monitors;
    {
        auto& r = registry();
        std::lock_guard guard(r.lock);
        for (auto& [id, weak] : r.monitors) monitors.push_back(weak);
    }
    for (auto& weak : monitors) {
        // For a monitor that is already scheduled, schedule() skips registration and only queues
        // another report.
        base::DispatchQueue::main()->async([weak, host] {
            if (auto m = weak.lock(); m && (host.empty() || m->host() == host)) m->schedule();
        });
    }
}

}  // namespace

std::shared_ptr<Reachability> Reachability::withHostName(std::string host) {
    if (host.empty()) return nullptr;
    return std::shared_ptr<Reachability>(new Reachability(std::move(host)));
}

Reachability::~Reachability() {
    auto& r = registry();
    std::lock_guard guard(r.lock);
    // A monitor that was never scheduled has id 0, which is not handed out, so this erases
    // nothing.
    r.monitors.erase(listener_);
}

void Reachability::setCallback(Callback callback) {
    callback_ = std::move(callback);
}

void Reachability::schedule() {
    if (!scheduled_) {
        scheduled_ = true;
        auto& r = registry();
        std::lock_guard guard(r.lock);
        listener_ = r.nextId++;
        r.monitors[listener_] = base::weakSelf(this);
    }
    auto weak = base::weakSelf(this);
    base::DispatchQueue::main()->async([weak] {
        auto self = weak.lock();
        if (!self || !self->scheduled_) return;
        // Flags are read when the job runs, so several quick changes may collapse into one report.
        self->report(self->flags());
    });
}

void Reachability::unschedule() {
    scheduled_ = false;
    auto& r = registry();
    std::lock_guard guard(r.lock);
    r.monitors.erase(listener_);
}

void Reachability::report(std::uint32_t flags) {
    // Comes before the duplicate check, so a repeated unreachable report still makes sure a probe
    // is pending.
    if (!(flags & Reachable)) probeLater();
    // The optional starts empty and equals no flags, so even a first report of 0 reaches the
    // callback.
    if (lastReported_ == flags) return;
    lastReported_ = flags;
    if (callback_) callback_(flags);
}

void Reachability::probeLater() {
    // Set during both the delay and the running probe, so a monitor has at most one cycle. It is
    // touched only on the main queue.
    if (probing_) return;
    probing_ = true;
    auto weak = base::weakSelf(this);
    base::DispatchQueue::main()->asyncAfter(ProbeInterval, [weak] {
        auto self = weak.lock();
        if (!self) return;
        self->probing_ = false;
        if (!self->scheduled_ || (self->flags() & Reachable)) return;
        Probe probe;
        {
            auto& r = registry();
            std::lock_guard guard(r.lock);
            // Copied so that it runs without the lock; a probe that called back into this class
            // would otherwise deadlock.
            probe = r.probe;
        }
        if (!probe) {
            // With no probe installed the cycle goes on, so one installed later is picked up at
            // the next interval.
            self->probeLater();
            return;
        }
        const std::string host = self->host_;
        self->probing_ = true;
        probe(host, [weak, host](bool reached) {
            // The outcome may come on any thread, so it returns to the main queue before touching
            // the monitor.
            base::DispatchQueue::main()->async([weak, host, reached] {
                auto again = weak.lock();
                if (!again) return;
                again->probing_ = false;
                if (reached)
                    setHostReachable(host, true);
                else if (again->scheduled_)
                    again->probeLater();
            });
        });
    });
}

std::uint32_t Reachability::flagsForHost(const std::string& host) {
    auto& r = registry();
    std::lock_guard guard(r.lock);
    return flagsLocked(r, host);
}

void Reachability::setFlagsForHost(const std::string& host, std::uint32_t flags) {
    {
        auto& r = registry();
        std::lock_guard guard(r.lock);
        r.reachable[host] = (flags & Reachable) != 0;
        r.cellular = (flags & IsWWAN) != 0;
    }
    // The cellular flag is shared by all hosts, so every monitor is told, not just this host's.
    announce("");
}

void Reachability::setCellular(bool cellular) {
    {
        auto& r = registry();
        std::lock_guard guard(r.lock);
        if (r.cellular == cellular) return;
        r.cellular = cellular;
    }
    announce("");
}

void Reachability::setHostReachable(const std::string& host, bool reachable) {
    if (host.empty()) return;
    {
        auto& r = registry();
        std::lock_guard guard(r.lock);
        auto found = r.reachable.find(host);
        // An unseen host counts as reachable: a first success is stored silently, while a first
        // failure is announced.
        bool was = found == r.reachable.end() || found->second;
        r.reachable[host] = reachable;
        if (was == reachable) return;
    }
    announce(host);
}

// An outcome that fits neither branch leaves the stored state as it was.
void Reachability::noteExchange(const std::string& host, const Result& result) {
    // A server that was connected to is reachable, even when it was slow to answer or dropped the
    // connection (a busy server, or one that closed a kept connection as it was taken up): only a host that
    // could not be connected to at all counts as unreachable.
    if (result.response || result.reachedServer)
        setHostReachable(host, true);
    else if (result.error && result.error->isConnectivityError())
        setHostReachable(host, false);
}

void Reachability::setProbe(Probe probe) {
    auto& r = registry();
    std::lock_guard guard(r.lock);
    r.probe = std::move(probe);
}

}  // namespace net
