/*
 * Carries out HTTP and HTTPS requests on one thread per transport, which drives a libcurl multi
 * handle. Callers put requests and cancellations into queues under the core's mutex and wake that
 * thread; each turn of its loop takes them over, starts what has a place, lets libcurl move data
 * and finishes what is done or over its limits. A Transfer owns a request on its way from the
 * incoming queue, perhaps through its server's waiting list, into the running map. Completions run
 * on the transport's thread, except for a request sent after shutdown began. The extra
 * certificates and the answer limit are shared by all transports.
 */
#include "net/CurlTransport.h"

#include <curl/curl.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include "base/Settings.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace net {

namespace {

// ---- the extra CA file, loaded once per path -------------------------------------------------------------

struct ExtraCA {
    // Guards the path and the certificates: setExtraCAFile writes them on the caller's thread
    // while a transport's thread reads them.
    std::mutex mutex;
    std::string path;
    std::vector<X509*> certificates;  // owned

    // Drops this object's references only. A connection's store took its own reference in
    // X509_STORE_add_cert, so connections already set up keep their certificates. Call it with the
    // mutex held.
    void clear() {
        for (X509* cert : certificates) X509_free(cert);
        certificates.clear();
    }
};

ExtraCA& extraCA() {
    static ExtraCA* ca = new ExtraCA;  // lives as long as the transport thread may use it
    return *ca;
}

// Reads PEM certificates one after another until the first one that cannot be read, which is also
// how the end of the file shows; those before it are kept. A file that cannot be opened gives an
// empty list. The caller owns the certificates.
std::vector<X509*> readCertificates(const std::string& path) {
    std::vector<X509*> out;
    FILE* file = std::fopen(path.c_str(), "r");
    if (!file) return out;
    while (X509* cert = PEM_read_X509(file, nullptr, nullptr, nullptr)) out.push_back(cert);
    std::fclose(file);
    return out;
}

// Called by libcurl once it has loaded the system store into a new connection's SSL_CTX.
CURLcode addExtraCertificates(CURL*, void* sslContext, void*) {
    auto& ca = extraCA();
    // Runs inside curl_multi_perform, long after start() gave up this lock, so the mutex is not
    // taken twice. The certificates added are those set at this moment, not those set when the
    // request started.
    std::lock_guard lock(ca.mutex);
    X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(sslContext));
    for (X509* cert : ca.certificates) X509_STORE_add_cert(store, cert);
    return CURLE_OK;
}

std::string trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() &&
           (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
        text.remove_suffix(1);
    return std::string(text);
}

struct CurlGlobal {
    CurlGlobal() { curl_global_init(CURL_GLOBAL_DEFAULT); }
};

}  // namespace

// ---- one exchange
// ------------------------------------------------------------------------------------------

struct CurlTransport::Transfer {
    // Set in send() and the key under which the request is later held in `running`; cancel() finds
    // it by this id.
    TaskId id = 0;
    Request request;
    Completion completion;
    CURL* easy = nullptr;
    curl_slist* headerList = nullptr;
    Response response;
    std::string url;
    std::string hostKey;  // the server it counts against (see kMaxRequestsPerHost)
    // Set by retryOnNewConnection, so that a request is repeated at most once.
    bool retried = false;
    std::size_t maxBytes = CurlTransport::kDefaultMaxAnswerBytes;
    // Points to a literal. Not null means that onBody stopped the exchange itself, and finish()
    // then reports this text instead of libcurl's own error.
    const char* refused = nullptr;  // why the body was refused
    // Must stay declared before startedAt and stretchStart, which are initialised from it: members
    // are initialised in the order of their declaration.
    std::chrono::steady_clock::time_point lastActivity = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point startedAt = lastActivity;
    curl_off_t uploaded = 0;
    std::size_t moved = 0;  // bytes sent and received, headers included
    // The stretch the speed floor is measured over: when it began and the bytes moved by then.
    std::chrono::steady_clock::time_point stretchStart = lastActivity;
    // The rate of a stretch is taken from the difference to `moved`, so the counter itself runs on
    // for the whole exchange.
    std::size_t movedAtStretchStart = 0;
    // libcurl writes its message here for as long as the handle lives, so the buffer is part of
    // the Transfer, whose address does not change.
    char errorText[CURL_ERROR_SIZE] = {};

    using Clock = std::chrono::steady_clock;
    using Seconds = std::chrono::duration<double>;

    // Puts all clocks and counters back to zero together. Used when a request gets its place and
    // again before it is repeated, so the second try has its full time.
    void started(Clock::time_point now) {
        lastActivity = startedAt = stretchStart = now;
        moved = movedAtStretchStart = 0;
        uploaded = 0;
    }
    // True when nothing moved for longer than the request's time-out.
    bool idleTooLong(Clock::time_point now) const {
        // A time-out of 0 or less switches this check off.
        return request.timeout > 0 && now - lastActivity > Seconds(request.timeout);
    }
    // True when the whole exchange took longer than allowed, or the last full stretch moved too little.
    // Starts the next stretch when one has ended.
    bool overLimits(Clock::time_point now) {
        if (idleTooLong(now)) return true;
        if (request.totalTimeout > 0 && now - startedAt > Seconds(request.totalTimeout)) return true;
        // The stretch is as long as the time-out, or 60 seconds without one. Example: with a
        // time-out of 30 and a floor of 100 bytes per second, 2400 bytes moved in 30 seconds give
        // a rate of 80, and the request is over its limits; 6000 bytes give 200, and a new stretch
        // starts.
        const double stretch = request.timeout > 0 ? request.timeout : 60;
        if (request.minimumBytesPerSecond > 0 && now - stretchStart >= Seconds(stretch)) {
            const double rate = double(moved - movedAtStretchStart) / Seconds(now - stretchStart).count();
            if (rate < request.minimumBytesPerSecond) return true;
            stretchStart = now;
            movedAtStretchStart = moved;
        }
        return false;
    }
    // When the next of the limits falls due (at the latest).
    Clock::time_point nextCheck() const {
        // max() stands for "no limit set"; run() tests for it and then keeps its own waiting time.
        auto next = Clock::time_point::max();
        if (request.timeout > 0)
            next = std::min(
                next, lastActivity + std::chrono::duration_cast<Clock::duration>(Seconds(request.timeout)));
        if (request.totalTimeout > 0)
            next = std::min(
                next, startedAt + std::chrono::duration_cast<Clock::duration>(Seconds(request.totalTimeout)));
        if (request.minimumBytesPerSecond > 0)
            next = std::min(next, stretchStart + std::chrono::duration_cast<Clock::duration>(
                                                     Seconds(request.timeout > 0 ? request.timeout : 60)));
        return next;
    }

    // The handle goes first because it still refers to the header list, the request body and the
    // error buffer. It must have been taken out of the multi handle before this.
    ~Transfer() {
        if (easy) curl_easy_cleanup(easy);
        if (headerList) curl_slist_free_all(headerList);
    }

    // Collects the decoded body. Returning fewer bytes than were given makes libcurl fail the
    // transfer, which is how an answer is refused. Both checks come before the append, so the
    // stored body never grows past maxBytes.
    static size_t onBody(char* data, size_t size, size_t count, void* self) {
        auto* transfer = static_cast<Transfer*>(self);
        transfer->lastActivity = std::chrono::steady_clock::now();
        transfer->moved += size * count;
        std::size_t total = transfer->response.body.size() + size * count;
        if (total > transfer->maxBytes) {
            transfer->refused = "The answer is larger than allowed.";
            return 0;
        }
        // Small bodies skip the ratio check. Beyond that size the decoded total is compared with
        // the bytes that came over the wire, counted as at least 1 so that the bound is not zero
        // when libcurl has counted none yet.
        if (total > kRatioFreeBytes) {
            curl_off_t wire = 0;  // the body's bytes as they came, before decoding
            curl_easy_getinfo(transfer->easy, CURLINFO_SIZE_DOWNLOAD_T, &wire);
            if (static_cast<double>(total) >
                kMaxCompressionRatio * static_cast<double>(std::max<curl_off_t>(wire, 1))) {
                transfer->refused = "The answer expands far more than allowed.";
                return 0;
            }
        }
        transfer->response.body.append(data, size * count);
        return size * count;
    }

    // Called with one header line at a time. Lines without a colon, such as the empty one that
    // ends a block, add no header but still count as activity and as bytes moved.
    static size_t onHeader(char* data, size_t size, size_t count, void* self) {
        auto* transfer = static_cast<Transfer*>(self);
        transfer->lastActivity = std::chrono::steady_clock::now();
        transfer->moved += size * count;
        std::string_view line(data, size * count);
        if (line.starts_with("HTTP/")) {
            // A new status line (after "100 Continue" or a followed redirect): only the last block counts.
            transfer->response.headers.clear();
        } else if (auto colon = line.find(':'); colon != std::string_view::npos) {
            // Split at the first colon only, so a value may hold more of them: "Date: 10:30" gives
            // the name "Date" and the value "10:30". trim also removes the line end.
            transfer->response.headers.add(trim(line.substr(0, colon)), trim(line.substr(colon + 1)));
        }
        return size * count;
    }

    // libcurl calls this also while nothing moves, so only a changed upload count is activity;
    // otherwise the idle time-out would never fall due. Received bytes are counted in onBody and
    // onHeader.
    static int onProgress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t uploadedNow) {
        auto* transfer = static_cast<Transfer*>(self);
        if (uploadedNow != transfer->uploaded) {
            // The count can fall back when a body is sent again from its start. That is activity
            // too, but nothing is taken off `moved`, which only grows.
            if (uploadedNow > transfer->uploaded)
                transfer->moved += static_cast<std::size_t>(uploadedNow - transfer->uploaded);
            transfer->uploaded = uploadedNow;
            transfer->lastActivity = std::chrono::steady_clock::now();
        }
        return 0;
    }
};

// ---- errors
// ------------------------------------------------------------------------------------------------

base::Error CurlTransport::errorFor(int curlCode, long osErrno, const std::string& detail) {
    using E = base::Error;
    // Codes without a case below keep this value and text.
    long code = E::Unknown;
    const char* text = "An unknown network error occurred.";
    switch (static_cast<CURLcode>(curlCode)) {
        case CURLE_OPERATION_TIMEDOUT:
            code = E::TimedOut, text = "The request timed out.";
            break;
        case CURLE_COULDNT_RESOLVE_HOST:
            code = E::CannotFindHost, text = "No server with that host name was found.";
            break;
        case CURLE_COULDNT_CONNECT:
            // The system's error number tells a device without a network from a server that does
            // not answer; it is looked at for this code only.
            if (osErrno == ENETUNREACH || osErrno == ENETDOWN)
                code = E::NotConnectedToInternet, text = "The device is not connected to a network.";
            else
                code = E::CannotConnectToHost, text = "Could not connect to the server.";
            break;
        case CURLE_GOT_NOTHING:
        case CURLE_SEND_ERROR:
        case CURLE_RECV_ERROR:
        case CURLE_PARTIAL_FILE:
        case CURLE_HTTP2:
        case CURLE_HTTP2_STREAM:
            code = E::NetworkConnectionLost, text = "The network connection was lost.";
            break;
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
            code = E::ServerCertificateUntrusted, text = "The server's certificate is not trusted.";
            break;
        case CURLE_SSL_CERTPROBLEM:
            code = E::ClientCertificateRejected, text = "The client certificate was rejected.";
            break;
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_SSL_ENGINE_NOTFOUND:
        case CURLE_SSL_ENGINE_SETFAILED:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_SHUTDOWN_FAILED:
        case CURLE_SSL_CRL_BADFILE:
        case CURLE_USE_SSL_FAILED:
            code = E::SecureConnectionFailed, text = "A secure connection to the server could not be made.";
            break;
        case CURLE_ABORTED_BY_CALLBACK:
            code = E::Cancelled, text = "The request was cancelled.";
            break;
        case CURLE_URL_MALFORMAT:
            code = E::BadURL, text = "The URL is not valid.";
            break;
        case CURLE_UNSUPPORTED_PROTOCOL:
            code = E::UnsupportedURL, text = "The URL's scheme is not supported.";
            break;
        case CURLE_TOO_MANY_REDIRECTS:
            code = E::HTTPTooManyRedirects, text = "There were too many redirects.";
            break;
        case CURLE_WEIRD_SERVER_REPLY:
            code = E::BadServerResponse, text = "The server sent an answer that could not be read.";
            break;
        case CURLE_BAD_CONTENT_ENCODING:
            code = E::CannotDecodeContentData, text = "The answer's content could not be decoded.";
            break;
        default:
            break;
    }
    std::string description = text;
    // For example "The request timed out. (detail)"; an empty detail adds no parentheses.
    if (!detail.empty()) description += " (" + detail + ")";
    return E::url(code, std::move(description));
}

// ---- the transport
// -----------------------------------------------------------------------------------------

// What the transport's thread works on. The thread holds it too, so that it can finish on its own when the
// transport is released from one of its completions.
struct CurlTransport::Core {
    // The requests of one server: how many run, and those waiting for a place, oldest first.
    struct Host {
        int running = 0;
        std::deque<std::unique_ptr<Transfer>> waiting;
        // Kept between calls of startWaiting, so the turns go on alternating even when places
        // become free one at a time.
        bool newestNext = false;  // whose turn the next free place is
    };

    // Worked on by the thread alone, apart from curl_multi_wakeup, which libcurl allows from other
    // threads.
    CURLM* multi = nullptr;
    // Guards incoming, cancelled and stopping. It is not held while a completion runs, since a
    // completion may call send() or cancel(), which take it.
    std::mutex mutex;
    std::vector<std::unique_ptr<Transfer>> incoming;
    std::vector<TaskId> cancelled;
    bool stopping = false;
    std::thread thread;
    // Guards joining and detaching, so that two callers of shutdown() do not both join the thread.
    std::mutex joinMutex;
    // Only touched by the thread.
    std::map<TaskId, std::unique_ptr<Transfer>> running;
    // An entry exists only while its server has running or waiting requests; it is made on demand
    // by operator[].
    std::map<std::string, Host> hosts;

    Core() {
        multi = curl_multi_init();
        curl_multi_setopt(multi, CURLMOPT_MAXCONNECTS, 64L);
        curl_multi_setopt(multi, CURLMOPT_MAX_HOST_CONNECTIONS, static_cast<long>(kMaxRequestsPerHost));
    }
    // By now no easy handle is left in it: run() takes out all of them before it ends.
    ~Core() { curl_multi_cleanup(multi); }

    void run();
    void admit(std::unique_ptr<Transfer> transfer);
    void start(std::unique_ptr<Transfer> transfer);
    void startWaiting(const std::string& hostKey);
    void release(Transfer* transfer);
    bool cancelWaiting(TaskId id);
    void finish(Transfer* transfer, int curlCode);
    bool retryOnNewConnection(Transfer* transfer, int curlCode);
};

namespace {

// Scheme and port are part of the key, so http and https on one host count separately. An https
// URL without a port gets 443 and shares its places with one that names 443.
std::string hostKeyFor(const URL& url) {
    int port = url.port().value_or(url.scheme() == "https" ? 443 : 80);
    return url.scheme() + "://" + url.host() + ":" + std::to_string(port);
}

void completeCancelled(std::unique_ptr<CurlTransport::Transfer> transfer);

}  // namespace

CurlTransport::CurlTransport() : core_(std::make_shared<Core>()) {
    static CurlGlobal global;
    // The lambda holds its own shared pointer to the core, not the transport, so the core outlives
    // a transport released while the thread is still working.
    core_->thread = std::thread([core = core_] { core->run(); });
}

CurlTransport::~CurlTransport() {
    shutdown();
}

// Can be called again: once the thread was joined or detached it is no longer joinable, and the
// call returns early. The destructor relies on this after an explicit shutdown.
void CurlTransport::shutdown() {
    {
        std::lock_guard lock(core_->mutex);
        core_->stopping = true;
    }
    // Without this the thread could sleep on for up to an hour when nothing is running, and join()
    // would wait that long.
    curl_multi_wakeup(core_->multi);
    std::lock_guard lock(core_->joinMutex);
    if (!core_->thread.joinable()) return;
    if (core_->thread.get_id() == std::this_thread::get_id()) {
        // Released by one of its own completions: the thread ends once that returns, and takes the core
        // along.
        core_->thread.detach();
    } else {
        core_->thread.join();
    }
}

void CurlTransport::setExtraCAFile(std::string path) {
    // Read before the lock is taken, so a slow file does not hold up connections that need the
    // certificates. The file is read on every call, also for the path already set. An unreadable
    // file leaves no extra certificates, but its path is kept.
    auto certificates = path.empty() ? std::vector<X509*>() : readCertificates(path);
    auto& ca = extraCA();
    std::lock_guard lock(ca.mutex);
    ca.clear();
    ca.path = std::move(path);
    ca.certificates = std::move(certificates);
}

namespace {
// 0 means not set, so setMaxAnswerBytes(0) goes back to the setting or the default.
std::atomic<std::size_t> answerLimitOverride{0};
}

void CurlTransport::setMaxAnswerBytes(std::size_t bytes) {
    answerLimitOverride.store(bytes);
}

// Looks at the override first, then the setting, then the default. The range check comes before
// the cast: 2048.7 becomes 2048, while 0, -5 or 1e15 fall through to the default.
std::size_t CurlTransport::maxAnswerBytes() {
    if (std::size_t bytes = answerLimitOverride.load()) return bytes;
    auto setting = base::Settings::shared().value("maxAnswerBytes");
    if (setting.isInt() || setting.isDouble()) {
        double n = setting.doubleValue();
        if (n >= 1 && n < 1e15) return static_cast<std::size_t>(n);
    }
    return kDefaultMaxAnswerBytes;
}

std::string CurlTransport::extraCAFile() {
    auto& ca = extraCA();
    std::lock_guard lock(ca.mutex);
    return ca.path;
}

// Hands the request over and returns at once with its id. The completion can run on the
// transport's thread before the caller has the id in hand.
Transport::TaskId CurlTransport::send(Request request, Completion completion) {
    auto transfer = std::make_unique<Transfer>();
    transfer->id = nextTaskId();
    transfer->request = std::move(request);
    transfer->completion = std::move(completion);
    TaskId id = transfer->id;
    {
        std::unique_lock lock(core_->mutex);
        if (core_->stopping) {
            // Unlocked first because the completion runs right here on the caller's thread and may
            // call send() or cancel(), which would lock the same mutex again.
            lock.unlock();
            auto completion = std::move(transfer->completion);
            completion(Result::failure(errorFor(CURLE_ABORTED_BY_CALLBACK, 0, "")));
            return id;
        }
        core_->incoming.push_back(std::move(transfer));
    }
    curl_multi_wakeup(core_->multi);
    return id;
}

// Only queues the id. The thread completes the request with Cancelled; an id that has already
// finished or is unknown is passed over without a call.
void CurlTransport::cancel(TaskId task) {
    {
        std::lock_guard lock(core_->mutex);
        core_->cancelled.push_back(task);
    }
    curl_multi_wakeup(core_->multi);
}

namespace {
void completeCancelled(std::unique_ptr<CurlTransport::Transfer> transfer) {
    auto completion = std::move(transfer->completion);
    // Frees the handle and the request before the completion runs. A handle that was started must
    // already be out of the multi handle.
    transfer.reset();
    completion(Result::failure(CurlTransport::errorFor(CURLE_ABORTED_BY_CALLBACK, 0, "")));
}
}  // namespace

// A new request starts when its server has a free place, and waits otherwise.
void CurlTransport::Core::admit(std::unique_ptr<Transfer> transfer) {
    const Request& request = transfer->request;
    // Checked before the request counts against a server, so a refused one takes no place. An
    // empty URL gives BadURL, another scheme UnsupportedURL.
    if (request.url.scheme() != "https" && request.url.scheme() != "http") {
        auto completion = std::move(transfer->completion);
        completion(Result::failure(request.url.empty() ? errorFor(CURLE_URL_MALFORMAT, 0, "")
                                                       : errorFor(CURLE_UNSUPPORTED_PROTOCOL, 0, "")));
        return;
    }
    transfer->hostKey = hostKeyFor(request.url);
    // The reference stays valid while start() looks up the same map again: a std::map does not
    // move its entries.
    Host& host = hosts[transfer->hostKey];
    if (host.running < kMaxRequestsPerHost) {
        start(std::move(transfer));
    } else {
        host.waiting.push_back(std::move(transfer));
    }
}

// Gives the server's free places to its waiting requests: in turn the one that waited longest and the newest.
void CurlTransport::Core::startWaiting(const std::string& hostKey) {
    auto found = hosts.find(hostKey);
    if (found == hosts.end()) return;
    Host& host = found->second;
    // start() raises host.running through the map, which ends this loop when the places are taken.
    // Example: with A, B, C, D waiting, newestNext false and places for all, the order is A, D, B,
    // C.
    while (host.running < kMaxRequestsPerHost && !host.waiting.empty()) {
        std::unique_ptr<Transfer> next;
        if (host.newestNext) {
            next = std::move(host.waiting.back());
            host.waiting.pop_back();
        } else {
            next = std::move(host.waiting.front());
            host.waiting.pop_front();
        }
        host.newestNext = !host.newestNext;
        start(std::move(next));
    }
    if (host.running == 0 && host.waiting.empty()) hosts.erase(found);
}

// A running request is done with its place (finished, failed or cancelled).
void CurlTransport::Core::release(Transfer* transfer) {
    auto found = hosts.find(transfer->hostKey);
    if (found == hosts.end()) return;
    // The place is given back before the next waiting request is looked for. Callers take the
    // handle out of the multi handle first, so that its connection no longer counts against
    // libcurl's limit per host.
    --found->second.running;
    std::string key = transfer->hostKey;
    startWaiting(key);
}

bool CurlTransport::Core::cancelWaiting(TaskId id) {
    for (auto& [key, host] : hosts) {
        auto it =
            std::find_if(host.waiting.begin(), host.waiting.end(), [id](auto& t) { return t->id == id; });
        if (it == host.waiting.end()) continue;
        auto transfer = std::move(*it);
        host.waiting.erase(it);
        // The entry may be gone after this, so the loop must not go on; the function returns right
        // after the completion.
        if (host.running == 0 && host.waiting.empty()) hosts.erase(key);
        completeCancelled(std::move(transfer));
        return true;
    }
    return false;
}

// Sets up the easy handle from the request and adds it to the multi handle; the data moves in
// later calls of curl_multi_perform. The caller has checked that the server has a free place.
void CurlTransport::Core::start(std::unique_ptr<Transfer> transfer) {
    const Request& request = transfer->request;
    ++hosts[transfer->hostKey].running;
    // The limits count from here, not from the time spent waiting for a place.
    transfer->started(std::chrono::steady_clock::now());
    CURL* easy = curl_easy_init();
    transfer->easy = easy;
    // A request can lower the general limit but not raise it: 10 MB asked with a limit of 5 MB
    // gives 5 MB.
    transfer->maxBytes =
        request.maxBytes > 0 ? std::min(request.maxBytes, maxAnswerBytes()) : maxAnswerBytes();
    transfer->url = request.url.removingFragment().absoluteString();
    Transfer* t = transfer.get();

    curl_easy_setopt(easy, CURLOPT_URL, t->url.c_str());
    // run() gets the Transfer back from this pointer when libcurl reports the handle as done.
    curl_easy_setopt(easy, CURLOPT_PRIVATE, t);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, t->errorText);
    // Keeps libcurl from using signals for its time-outs, which do not go together with several
    // threads.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    // Keeps "/../" and "/./" in the path as the caller wrote them.
    curl_easy_setopt(easy, CURLOPT_PATH_AS_IS, 1L);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    // 2 asks that the certificate also names the host, not only that its chain is valid.
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Transfer::onBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, t);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Transfer::onHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, t);
    // libcurl calls the progress function only with this switched off; without it uploads would
    // not count as activity.
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &Transfer::onProgress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, t);
    if (request.followRedirects) {
        curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 16L);
        // Never from https down to plain http.
        curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR,
                         request.url.scheme() == "https" ? "https" : "http,https");
    }
    {
        auto& ca = extraCA();
        std::lock_guard lock(ca.mutex);
        if (!ca.certificates.empty()) {
            // The store made for this connection also gets the extra CA, so it must not come from the shared
            // cache (nor go into it).
            curl_easy_setopt(easy, CURLOPT_CA_CACHE_TIMEOUT, 0L);
            curl_easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, &addExtraCertificates);
        }
    }

    // Method and body.
    const std::string& method = request.method;
    if (method == "HEAD") {
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    } else if (method == "GET" && request.body.empty()) {
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    } else {
        // The explicit size lets the body hold zero bytes. libcurl does not copy the body, so the
        // request must stay unchanged in the Transfer until the handle is gone.
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS,
                         request.body.empty() ? "" : reinterpret_cast<const char*>(request.body.bytes()));
        // The body options make it a POST; this only replaces the method's name, for PUT or for a
        // GET with a body, for example.
        if (method != "POST") curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str());
    }

    // Headers: the request's own, no content type unless it sets one, and no "Expect: 100-continue" wait.
    for (const auto& [name, value] : request.headers) {
        // In libcurl's header lists "Name;" sends a header without a value, while "Name:" would
        // remove the header.
        std::string line = value.empty() ? name + ";" : name + ": " + value;
        t->headerList = curl_slist_append(t->headerList, line.c_str());
    }
    // A name with nothing after the colon takes out the header libcurl would add by itself, here
    // the form content type that comes with a body.
    if (!request.headers.contains("Content-Type"))
        t->headerList = curl_slist_append(t->headerList, "Content-Type:");
    if (!request.headers.contains("Expect")) t->headerList = curl_slist_append(t->headerList, "Expect:");
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, t->headerList);

    curl_multi_add_handle(multi, easy);
    running.emplace(t->id, std::move(transfer));
}

// A kept-alive connection that the server closed while idle can fail the next request on it before the server
// saw anything of it. Such a request is sent once more on a new connection: always when sending failed, and
// for methods that may be repeated when the answer was missing.
bool CurlTransport::Core::retryOnNewConnection(Transfer* t, int curlCode) {
    if (t->retried) return false;
    long newConnections = 0, headerBytes = 0;
    curl_easy_getinfo(t->easy, CURLINFO_NUM_CONNECTS, &newConnections);
    curl_easy_getinfo(t->easy, CURLINFO_HEADER_SIZE, &headerBytes);
    // No new connection means that a kept one was used, and no header bytes mean that no answer
    // had begun. In other cases repeating could not help or could do the work twice.
    if (newConnections != 0 || headerBytes != 0) return false;
    const std::string& method = t->request.method;
    bool repeatable =
        method == "GET" || method == "HEAD" || method == "PUT" || method == "DELETE" || method == "OPTIONS";
    // Example: on a kept connection that gave no answer, a GET is sent again, but a POST is not,
    // since the server may have acted on it.
    if (curlCode != CURLE_SEND_ERROR &&
        !(repeatable && (curlCode == CURLE_RECV_ERROR || curlCode == CURLE_GOT_NOTHING)))
        return false;
    t->retried = true;
    t->started(std::chrono::steady_clock::now());
    t->response = Response{};
    t->errorText[0] = 0;
    // Taking the handle out and adding it again restarts it with the same options. The Transfer
    // stays in `running` and keeps its place, so the server's count does not change.
    curl_multi_remove_handle(multi, t->easy);
    curl_easy_setopt(t->easy, CURLOPT_FRESH_CONNECT, 1L);
    curl_multi_add_handle(multi, t->easy);
    return true;
}

// Ends a running request, unless it is sent once more. The order matters: results are read while
// the handle lives, the place is released while hostKey exists, then the Transfer is freed, and
// the completion comes last because it may release the transport.
void CurlTransport::Core::finish(Transfer* t, int curlCode) {
    if (curlCode != CURLE_OK && retryOnNewConnection(t, curlCode)) return;
    auto node = running.extract(t->id);
    if (node.empty()) return;
    curl_multi_remove_handle(multi, t->easy);
    Result result;
    if (curlCode == CURLE_OK) {
        long status = 0;
        curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &status);
        t->response.status = status;
        char* effective = nullptr;
        // The address after any redirects. The string belongs to the handle, so it is parsed here,
        // before the handle is freed.
        curl_easy_getinfo(t->easy, CURLINFO_EFFECTIVE_URL, &effective);
        auto url = effective ? URL::parse(effective) : std::nullopt;
        t->response.url = url ? *url : t->request.url;
        result.response = std::move(t->response);
    } else {
        long osErrno = 0;
        curl_easy_getinfo(t->easy, CURLINFO_OS_ERRNO, &osErrno);
        // A refused body ends with libcurl's general write error, so the reason noted in onBody
        // goes first.
        result.error = t->refused ? base::Error::url(base::Error::DataLengthExceedsMaximum, t->refused)
                                  : errorFor(curlCode, osErrno, t->errorText);
    }
    // The server was reached once the connection (TLS included) stood, new or kept, and the request could
    // go out on it.
    curl_off_t connectedAt = 0, transferStartedAt = 0;
    long requestBytes = 0;
    curl_easy_getinfo(t->easy, CURLINFO_CONNECT_TIME_T, &connectedAt);
    curl_easy_getinfo(t->easy, CURLINFO_PRETRANSFER_TIME_T, &transferStartedAt);
    curl_easy_getinfo(t->easy, CURLINFO_REQUEST_SIZE, &requestBytes);
    // A kept connection can have a connect time of 0, which is why the later marks are asked as
    // well.
    result.reachedServer =
        result.response.has_value() || connectedAt > 0 || transferStartedAt > 0 || requestBytes > 0;
    auto completion = std::move(t->completion);
    release(t);
    node.mapped().reset();
    completion(std::move(result));
}

void CurlTransport::Core::run() {
    while (true) {
        std::vector<std::unique_ptr<Transfer>> arrived;
        std::vector<TaskId> toCancel;
        bool stop;
        {
            std::lock_guard lock(mutex);
            // Swapped out under a short lock; the work and the completions follow without it.
            arrived.swap(incoming);
            toCancel.swap(cancelled);
            stop = stopping;
        }
        if (stop) {
            // Everything still held completes with Cancelled: the waiting, then the running.
            std::vector<std::unique_ptr<Transfer>> ending = std::move(arrived);
            for (auto& [key, host] : hosts) {
                for (auto& transfer : host.waiting) ending.push_back(std::move(transfer));
            }
            hosts.clear();
            for (auto& [id, transfer] : running) {
                if (transfer->easy) curl_multi_remove_handle(multi, transfer->easy);
                ending.push_back(std::move(transfer));
            }
            running.clear();
            // The containers are empty by now, so a completion finds no half-ended state. A send()
            // from one of them fails at once because stopping is set.
            for (auto& transfer : ending) completeCancelled(std::move(transfer));
            return;
        }
        // Requests come before cancellations, so that one sent and cancelled within the same turn
        // is found.
        for (auto& transfer : arrived) admit(std::move(transfer));
        for (TaskId id : toCancel) {
            auto node = running.extract(id);
            if (node.empty()) {
                cancelWaiting(id);
                continue;
            }
            auto transfer = std::move(node.mapped());
            // Out of the multi handle first: release() may start another request at once, and
            // completeCancelled frees the easy handle.
            curl_multi_remove_handle(multi, transfer->easy);
            release(transfer.get());
            completeCancelled(std::move(transfer));
        }

        int active = 0;
        // The Transfer callbacks run in here, on this thread, so their fields need no lock.
        curl_multi_perform(multi, &active);
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
            if (message->msg != CURLMSG_DONE) continue;
            // Copied before finish(), because the message does not outlive taking its handle out
            // of the multi handle.
            CURLcode code = message->data.result;
            Transfer* transfer = nullptr;
            curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &transfer);
            if (transfer) finish(transfer, code);
        }
        // Time-outs: a request fails when nothing moved (connecting, sending, receiving) for its time-out,
        // when the whole exchange passed its total, or when it moved slower than its floor.
        auto now = std::chrono::steady_clock::now();
        // Collected first, since finish() takes entries out of `running` and may start waiting
        // ones, which would disturb the loop over it.
        std::vector<TaskId> expired;
        // With nothing running the thread sleeps until a request or a cancellation wakes it
        // (curl_multi_wakeup): an application at rest takes no turns here.
        auto wait = std::chrono::duration<double>(running.empty() ? 3600.0 : 1.0);
        for (auto& [id, transfer] : running) {
            if (transfer->overLimits(now)) {
                expired.push_back(id);
            } else if (auto next = transfer->nextCheck();
                       next != std::chrono::steady_clock::time_point::max()) {
                wait = std::min(wait, std::chrono::duration<double>(next - now));
            }
        }
        // By id: a completion may end other requests before their turn here.
        for (TaskId id : expired) {
            auto found = running.find(id);
            if (found != running.end()) finish(found->second.get(), CURLE_OPERATION_TIMEDOUT);
        }
        // Ended requests may have let waiting ones start, and completions may have queued more, so
        // the next turn comes without a pause.
        if (!expired.empty()) continue;
        wait = std::max(wait, std::chrono::duration<double>(0));
        // Rounded up so that the thread does not wake just before a limit and spin: 0.25 seconds
        // left give 251 ms, and a limit already due gives 1 ms.
        int waitMs = static_cast<int>(wait.count() * 1000) + 1;
        // Returns early on socket activity, on libcurl's own timers or on curl_multi_wakeup.
        curl_multi_poll(multi, nullptr, 0, waitMs, nullptr);
    }
}

}  // namespace net
