// The layer under HttpSession that moves requests and answers: the network (libcurl) in the application,
// a scripted fake in tests.
//
// The process has one default transport. HttpSession takes it when a session is made, unless the session is
// given one. Tests replace the default with `Transport::setDefault(fake)` (and restore it with nullptr).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/Error.h"
#include "base/Value.h"
#include "net/HttpHeaders.h"
#include "net/URL.h"

namespace net {

struct Request {
    std::string method = "GET";
    URL url;
    HttpHeaders headers;
    base::Data body;
    // Seconds without progress (connecting, sending or receiving) after which the request fails with TimedOut
    // (-1001); 0: none. A slow but moving transfer is not cut off.
    double timeout = 60;
    // Seconds the whole exchange may take from its start (a wait for a free place to the server not
    // counted), however steadily it moves; 0: none. A backend that trickles its answer ends here, with
    // TimedOut (-1001).
    double totalTimeout = 120;
    // For transfers whose size sets their time (uploads, content downloads), instead of a total: the
    // fewest bytes a second, sent and received together, averaged over each stretch of `timeout` seconds
    // (the first counted from the start); slower fails with TimedOut. 0: none.
    double minimumBytesPerSecond = 0;
    // The floor of a large transfer: 60 KiB a minute, which any link that works at all still moves.
    static constexpr double SlowestLargeTransfer = 1024;
    // A transfer that may be large: no total, and at least `bytesPerSecond` over each stretch.
    void limitBySpeed(double bytesPerSecond = SlowestLargeTransfer) {
        totalTimeout = 0;
        minimumBytesPerSecond = bytesPerSecond;
    }
    bool followRedirects = false;  // redirects are answers unless asked for
    // The most body bytes this request takes (0: the transport's own bound); a larger answer is cut off
    // as it arrives and fails with DataLengthExceedsMaximum.
    std::size_t maxBytes = 0;
};

struct Response {
    long status = 0;
    HttpHeaders headers;  // in the order the server sent them
    base::Data body;
    URL url;  // the URL that answered (after redirects, when followed)
};

// What a request ended with: an answer, an error, or (rarely) both.
struct Result {
    std::optional<Response> response;
    std::optional<base::Error> error;
    // A connection to the server was made (or an open one was used), whatever came of the request after
    // that: a request that timed out or lost its connection on the way still found the host.
    bool reachedServer = false;

    bool ok() const { return response.has_value() && !error.has_value(); }
    long status() const { return response ? response->status : 0; }
    static Result success(Response response) {
        Result result;
        result.response = std::move(response);
        result.reachedServer = true;
        return result;
    }
    static Result failure(base::Error error) {
        Result result;
        result.error = std::move(error);
        return result;
    }
};

using Completion = std::function<void(Result)>;

class Transport {
public:
    using TaskId = std::uint64_t;

    virtual ~Transport() = default;

    // Starts `request`. `completion` runs exactly once, on a thread of the transport's choosing (a fake may
    // run it before send returns).
    virtual TaskId send(Request request, Completion completion) = 0;
    // Ends a task that has not completed yet: its completion runs with the Cancelled error (-999).
    // Unknown or finished tasks are ignored.
    virtual void cancel(TaskId task) = 0;

    static std::shared_ptr<Transport> defaultTransport();
    static void setDefault(std::shared_ptr<Transport> transport);  // nullptr: the network again
    // The network transport (one libcurl multi handle on one background thread for the whole process).
    static std::shared_ptr<Transport> network();

protected:
    static TaskId nextTaskId();
};

}  // namespace net
