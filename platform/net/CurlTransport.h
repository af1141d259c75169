// The network transport: one libcurl multi handle served by one background thread.
//
// Connections are kept alive and reused across every session of the process; a request that fails because the
// server had closed its idle connection is sent again on a new one (see retryOnNewConnection). TLS peers are always verified
// against the system's trust store, plus the CA certificates of the extra CA file when one is set (the local
// backend's CA). Paths go out exactly as built (no dot-segment removal); redirects are followed only when the
// request asks; no cookies, cache or stored credentials. libcurl failures become base::Error values of the URL
// domain (time-out -1001, host not found -1003, cannot connect -1004, connection lost -1005, offline -1009,
// untrusted certificate -1202, other TLS failures -1200, cancelled -999, bad URL -1000).
#pragma once

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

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

    // What an answer may cost: its body, decoded, at most this many bytes (the setting "maxAnswerBytes", 64 MB
    // when unset; 0 here goes back to the setting), and, past its first megabyte, at most kMaxCompressionRatio
    // times the bytes that came over the wire. An answer past either fails with DataLengthExceedsMaximum.
    static constexpr std::size_t kDefaultMaxAnswerBytes = std::size_t{64} << 20;
    static constexpr double kMaxCompressionRatio = 100;
    static constexpr std::size_t kRatioFreeBytes = std::size_t{1} << 20;
    static void setMaxAnswerBytes(std::size_t bytes);
    static std::size_t maxAnswerBytes();

    // The URL-domain error for a libcurl result (`osErrno`: the socket error libcurl saw, 0 if none).
    static base::Error errorFor(int curlCode, long osErrno, const std::string& detail);

    struct Transfer;

private:
    void run();
    void start(std::unique_ptr<Transfer> transfer);
    void finish(Transfer* transfer, int curlCode);
    bool retryOnNewConnection(Transfer* transfer, int curlCode);

    void* multi_ = nullptr;
    std::mutex mutex_;
    std::vector<std::unique_ptr<Transfer>> incoming_;
    std::vector<TaskId> cancelled_;
    bool stopping_ = false;
    std::map<TaskId, std::unique_ptr<Transfer>> running_;  // only touched by the thread
    std::thread thread_;
    std::mutex joinMutex_;
};

}  // namespace net
