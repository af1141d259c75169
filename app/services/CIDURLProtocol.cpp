/*
 * Serves the parts of a mail that its page refers to by "cid:" links. startLoading takes the
 * record number from the main document's URL and the Content-ID from the link, asks the backend
 * for a temporary URL, and answered() has the content fetched from there for deliver() to pass to
 * the client. Stopping, failing and delivering may meet on different threads; they share a
 * finished flag under lock_, so the client gets one ending at most. loadForWebView wraps the same
 * path for a caller that wants all bytes at once.
 */
#include "services/CIDURLProtocol.h"

#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

#include "Vello/AnswerDelivery.h"
#include "Vello/ContentManager.h"
#include "base/Settings.h"
#include "base/SharedSelf.h"
#include "base/Text.h"
#include "model/BackendCommands.h"

namespace murvel {

namespace {

std::mutex fetcherLock;
// Hold fetcherLock while using the reference.
CIDURLProtocol::ContentFetcher& installedFetcher() {
    static CIDURLProtocol::ContentFetcher fetcher;
    return fetcher;
}

// All that follows the scheme's colon.
std::string resourceSpecifier(const net::URL& url) {
    std::string text = url.absoluteString();
    // For "cid:part1" the scheme is three characters long, so the text from index 4 on is "part1".
    // The length test keeps substr from throwing when nothing follows the scheme.
    return text.size() > url.scheme().size() ? text.substr(url.scheme().size() + 1) : std::string();
}

bool isRecordNumber(const std::string& text) {
    // The test for empty text is needed because all_of is true for an empty range. "42" passes;
    // "-1", "4a" and anything above 19 digits do not.
    return !text.empty() && text.size() <= 19 &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Gathers a web view's sub-resource from whatever thread the protocol answers on, and hands it on once.
class WebViewPartClient : public net::URLProtocol::Client {
public:
    explicit WebViewPartClient(std::function<void(std::optional<base::Data>)> done)
        : done_(std::move(done)) {}
    // The response is dropped, so the receiver of the bytes learns neither the MIME type nor the
    // announced length.
    void didReceiveResponse(const net::URLProtocol::LoadResponse&) override {}
    void didLoadData(const base::Data& data) override {
        std::lock_guard guard(lock_);
        bytes_.insert(bytes_.end(), data.bytes(), data.bytes() + data.size());
    }
    void didFinishLoading() override {
        std::vector<std::uint8_t> bytes;
        {
            std::lock_guard guard(lock_);
            // Takes the bytes out under the lock but calls finish() after releasing it, because
            // finish() locks the same mutex.
            bytes.swap(bytes_);
        }
        finish(base::Data(std::move(bytes)));
    }
    void didFailWithError(const base::Error&) override { finish(std::nullopt); }

private:
    void finish(std::optional<base::Data> result) {
        std::function<void(std::optional<base::Data>)> done;
        {
            std::lock_guard guard(lock_);
            // Emptying done_ under the lock makes the first ending win; a later one finds it null
            // and does nothing. The callback itself runs unlocked, so it may call back into the
            // load.
            done = std::exchange(done_, nullptr);
        }
        if (done) done(std::move(result));
    }
    std::mutex lock_;
    std::vector<std::uint8_t> bytes_;
    std::function<void(std::optional<base::Data>)> done_;
};

}  // namespace

// `done` receives the bytes, or nothing on failure, and may run before this function returns,
// since an unusable link fails at once. When no protocol takes the link, the returned function is
// empty and must not be called.
std::function<void()> CIDURLProtocol::loadForWebView(const std::string& url,
                                                     const std::string& mainDocumentURL,
                                                     std::function<void(std::optional<base::Data>)> done) {
    auto link = net::URL::parse(url);
    auto client = std::make_shared<WebViewPartClient>(std::move(done));
    auto protocol =
        link ? net::URLProtocol::protocolForRequest({*link, net::URL::parse(mainDocumentURL)}, client)
             : nullptr;
    if (!protocol) {
        client->didFailWithError(base::Error{ErrorDomain, NoSuchFileError, "Nothing serves the link.", {}});
        return {};
    }
    protocol->startLoading();
    // The returned function also owns the protocol. A CIDURLProtocol is held only weakly by its
    // own request and content fetch, so keep the function until `done` has run; a load that is
    // dropped or stopped before then ends silently.
    return [protocol] { protocol->stopLoading(); };
}

CIDURLProtocol::~CIDURLProtocol() {
    temporaryURLRetriever_.observation.cancel();
}

// Schemes are compared here as exact text, so lower-casing lets a setting such as "Murvel-Dent"
// still match.
std::string CIDURLProtocol::recordScheme() {
    return base::toLower(base::Settings::shared().string("recordURLScheme", "murvel-dent"));
}

// Builds the main document URL that startLoading later takes apart: record 42 becomes
// "murvel-dent:42" under the default scheme.
std::string CIDURLProtocol::baseURLForDent(const base::Value& dentId) {
    return recordScheme() + ":" + dentId.stringValue();
}

// Affects content fetches that begin afterwards, since answered() copies the fetcher just before
// using it. Installing an empty one brings back the content store.
void CIDURLProtocol::setContentFetcher(ContentFetcher fetcher) {
    std::lock_guard guard(fetcherLock);
    installedFetcher() = std::move(fetcher);
}

// The record scheme is claimed as well, although startLoading fails such a request at once: the
// scheme serves as a page's base URL and has no content of its own.
bool CIDURLProtocol::canInitWithRequest(const LoadRequest& request) {
    const std::string& scheme = request.url.scheme();
    return scheme == "cid" || scheme == recordScheme();
}

void CIDURLProtocol::registerProtocol() {
    static std::once_flag once;
    // Repeated calls, also from several threads, register the class a single time.
    std::call_once(once, [] {
        net::URLProtocol::registerClass(
            "CIDURLProtocol", canInitWithRequest, [](LoadRequest request, std::shared_ptr<Client> client) {
                return std::make_shared<CIDURLProtocol>(std::move(request), std::move(client));
            });
    });
}

// Whoever gets true may report the ending to the client; everyone later has to stay silent.
// stopLoading sets the flag directly and so shuts out both fail() and deliver().
bool CIDURLProtocol::claimFinish() {
    std::lock_guard guard(lock_);
    if (finished_) return false;
    finished_ = true;
    return true;
}

void CIDURLProtocol::fail() {
    if (!claimFinish()) return;
    if (client())
        client()->didFailWithError(
            base::Error{ErrorDomain, NoSuchFileError, "The part of the mail was not found.", {}});
}

void CIDURLProtocol::startLoading() {
    const auto& url = request().url;
    if (url.scheme() != "cid") return fail();
    std::string recordId;
    // Without a main document of the record scheme the number stays empty, and the check below
    // fails the load.
    if (const auto& main = request().mainDocumentURL; main && main->scheme() == recordScheme())
        recordId = resourceSpecifier(*main);
    // The link carries the Content-ID URL-escaped; the backend gets it escaped once, as a path component.
    std::string contentId = net::URL::percentDecode(resourceSpecifier(url));
    if (!isRecordNumber(recordId) || contentId.empty()) return fail();

    auto retriever = BackendCommands::getTemporaryURLForSubdent(recordId, contentId);
    if (!retriever) return fail();
    auto weak = base::weakSelf(this);
    {
        std::lock_guard guard(lock_);
        // Observation and request are stored under one lock, and the handler takes the same lock
        // before it reads them, so it cannot see a half-filled slot.
        temporaryURLRetriever_.observation = deliverOnAnswerQueue(
            retriever, weak, [](CIDURLProtocol& self, const std::shared_ptr<JSONVelloRetriever>&) {
                std::shared_ptr<JSONVelloRetriever> request;
                base::Subscription observation;
                {
                    std::lock_guard guard(self.lock_);
                    // Taking the request out decides between this answer and stopLoading: if
                    // stopLoading came first, the slot is empty and the answer is ignored.
                    request = std::exchange(self.temporaryURLRetriever_.request, nullptr);
                    observation = std::move(self.temporaryURLRetriever_.observation);
                }
                if (!request) return;  // stopped meanwhile
                observation.cancel();
                self.answered(request->response());
            });
        temporaryURLRetriever_.request = retriever;
    }
    // Started after the slot is filled; an answer that found no request there would be taken for a
    // stopped load.
    retriever->fetch();
}

// The client hears nothing more from an answer or content that arrives later. Cancelling is done
// after the lock is released.
void CIDURLProtocol::stopLoading() {
    base::Subscription observation;
    {
        std::lock_guard guard(lock_);
        temporaryURLRetriever_.request.reset();
        observation = std::move(temporaryURLRetriever_.observation);
        finished_ = true;
    }
    observation.cancel();
}

void CIDURLProtocol::answered(const std::optional<base::Value>& answer) {
    const base::Dictionary* object = answer ? answer->getDictionary() : nullptr;
    const base::String* location = object ? object->getString("url") : nullptr;
    const base::String* digest = object ? object->getString("digest") : nullptr;
    const base::String* mimeType = object ? object->getString("contentType") : nullptr;
    std::optional<net::URL> url = location ? net::URL::parse(*location) : std::nullopt;
    // All three fields must be strings, and the address needs https and a host; otherwise the load
    // fails before anything is fetched. A missing or non-object answer ends here too, because the
    // pointers above are then null.
    if (!url || !digest || !mimeType || url->scheme() != "https" || url->host().empty()) return fail();

    ContentFetcher fetcher;
    {
        std::lock_guard guard(fetcherLock);
        fetcher = installedFetcher();
    }
    auto weak = base::weakSelf(this);
    // Copied because mimeType points into the answer, which may be gone by the time the content
    // arrives.
    std::string type = *mimeType;
    if (!fetcher) {
        // The content store, unless another fetcher was installed.
        fetcher = [](const net::URL& url, const std::string& digest, ContentCompletion completion) {
            ContentManager::manager().requestContentWithURL(url, digest, std::move(completion));
        };
    }
    fetcher(*url, *digest, [weak, type](const std::optional<base::Data>& content) {
        if (auto self = weak.lock()) self->deliver(content, type);
    });
}

// Missing content is not treated as an error: the client gets a response of length 0 and a normal
// finish, without a data call. The claim comes first, so a stopped load passes nothing on.
void CIDURLProtocol::deliver(const std::optional<base::Data>& content, const std::string& mimeType) {
    if (!claimFinish() || !client()) return;
    long long length = content ? static_cast<long long>(content->size()) : 0;
    client()->didReceiveResponse(LoadResponse{request().url, mimeType, length, std::nullopt});
    if (content && !content->empty()) client()->didLoadData(*content);
    client()->didFinishLoading();
}

}  // namespace murvel
