// Whether a host can be reached, and whether the path to it is cellular, as flags: Reachable (bit 1) and
// IsWWAN (bit 18).
//
// The state of each host name is kept process-wide. It comes from the outcomes of the HTTP exchanges with
// that host (an answer, or any connection made, means reachable; a failure to connect means not) and, while
// a watched host is unreachable, from a light periodic probe (installed by the application; every 30 s).
// Tests set it directly.
//
// A monitor watches one host: once scheduled, it reports the current flags on the main queue, and again at
// every change.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "net/Transport.h"

namespace net {

class Reachability : public std::enable_shared_from_this<Reachability> {
public:
    static constexpr std::uint32_t Reachable = 1u << 1;
    static constexpr std::uint32_t IsWWAN = 1u << 18;
    static constexpr double ProbeInterval = 30;

    using Callback = std::function<void(std::uint32_t flags)>;
    // Asks whether the host answers; calls `done` once with the outcome, on any thread.
    using Probe = std::function<void(const std::string& host, std::function<void(bool reached)> done)>;

    // Nothing for an empty host name.
    static std::shared_ptr<Reachability> withHostName(std::string host);
    ~Reachability();

    void setCallback(Callback callback);
    // Starts reporting (the first report follows at once, on the main queue).
    void schedule();
    void unschedule();
    const std::string& host() const { return host_; }
    std::uint32_t flags() const { return flagsForHost(host_); }

    // Process-wide state of a host (hosts never seen count as reachable over a non-cellular path until an
    // exchange says otherwise).
    static std::uint32_t flagsForHost(const std::string& host);
    static void setFlagsForHost(const std::string& host, std::uint32_t flags);
    // Whether the path is cellular (a device setting; tests flip it).
    static void setCellular(bool cellular);
    static void setHostReachable(const std::string& host, bool reachable);
    // The outcome of one exchange with a host.
    static void noteExchange(const std::string& host, const Result& result);
    static void setProbe(Probe probe);

private:
    explicit Reachability(std::string host) : host_(std::move(host)) {}
    void report(std::uint32_t flags);
    void probeLater();

    std::string host_;
    Callback callback_;
    bool scheduled_ = false;
    bool probing_ = false;
    std::optional<std::uint32_t> lastReported_;
    std::uint64_t listener_ = 0;
};

}  // namespace net
