// The network transport: one libcurl multi handle served by one background thread.
//
// Connections are kept alive and reused across every session of the process; a request that fails because the
// server had closed its idle connection is sent again on a new one (see retryOnNewConnection). TLS peers are
// always verified against the system's trust store, plus the CA certificates of the extra CA file when one is
// set (the local backend's CA). Paths go out exactly as built (no dot-segment removal); redirects are
// followed only when the request asks; no cookies, cache or stored credentials. libcurl failures become
// base::Error values of the URL domain (time-out -1001, host not found -1003, cannot connect -1004,
// connection lost -1005, offline -1009, untrusted certificate -1202, other TLS failures -1200, cancelled
// -999, bad URL -1000).
//
// At most kMaxRequestsPerHost requests run at a time against one server (scheme, host and port); the others
// wait in the transport, and their time-out starts when they leave the queue. Each place that frees goes in
// turn to the request that has waited longest and to the one that came last, so a burst of requests neither
// starves a later one nor is starved by the requests that keep coming after it.
//
// The transport may be released from one of its own completions (on its thread): the thread then finishes
// what it holds on its own, and the object's owner never waits for it.
#pragma once

#include <memory>
#include <string>

#include "net/Transport.h"

namespace net {

class CurlTransport final : public Transport {
public:
    CurlTransport();
    ~CurlTransport() override;  // completes what is still running with Cancelled

    // Completes what is still running with Cancelled and ends the thread; later requests complete with
    // Cancelled at once. For the process's end.
    void shutdown();

    TaskId send(Request request, Completion completion) override;
    void cancel(TaskId task) override;

    // A PEM file of CA certificates trusted in addition to the system store ("" for none). Process-wide;
    // applies to connections made after the call.
    static void setExtraCAFile(std::string path);
    static std::string extraCAFile();

    // What an answer may cost: its body, decoded, at most this many bytes (the setting "maxAnswerBytes", 64
    // MB when unset; 0 here goes back to the setting), and, past its first megabyte, at most
    // kMaxCompressionRatio times the bytes that came over the wire. An answer past either fails with
    // DataLengthExceedsMaximum.
    static constexpr std::size_t kDefaultMaxAnswerBytes = std::size_t{64} << 20;
    static constexpr double kMaxCompressionRatio = 100;
    static constexpr std::size_t kRatioFreeBytes = std::size_t{1} << 20;
    static void setMaxAnswerBytes(std::size_t bytes);
    static std::size_t maxAnswerBytes();

    // The URL-domain error for a libcurl result (`osErrno`: the socket error libcurl saw, 0 if none).
    static base::Error errorFor(int curlCode, long osErrno, const std::string& detail);

    static constexpr int kMaxRequestsPerHost = 6;

    struct Transfer;
    struct Core;

private:
    std::shared_ptr<Core> core_;  // shared with the thread, which may outlive this object
};

}  // namespace net
