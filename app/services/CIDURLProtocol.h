// Serves the "cid:" links of a mail shown in a web view: the mail's HTML is loaded with the base URL
// "<record scheme>:<dentId>", so a "cid:<content id>" sub-resource names its mail through the main document
// URL. The protocol asks the backend where that part is stored ("gettemporaryurlforsubdent"), has the
// content store fetch and decrypt it, and answers the web view with the bytes and their MIME type.
//
// Loads fail with the Cocoa error domain, code 4, when the link is not a "cid:" link of a mail shown with the
// record scheme, when the record id is not a record number, or when the backend's answer is unusable. The
// client is told from the request's callback queue or the content store's delivery thread, at most once.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "Vello/AnswerDelivery.h"
#include "base/Subscription.h"
#include "base/Value.h"
#include "net/URLProtocol.h"

namespace murvel {

class JSONVelloRetriever;

class CIDURLProtocol : public net::URLProtocol {
public:
    using ContentCompletion = std::function<void(const std::optional<base::Data>& content)>;
    // Fetches and decrypts the object at `url` with `digest`; by default the content store's
    // requestContentWithURL.
    using ContentFetcher =
        std::function<void(const net::URL& url, const std::string& digest, ContentCompletion completion)>;
    static constexpr const char* ErrorDomain = "NSCocoaErrorDomain";
    static constexpr long NoSuchFileError = 4;

    using URLProtocol::URLProtocol;
    ~CIDURLProtocol() override;

    // Registers the protocol with the URL loading registry, once per process.
    static void registerProtocol();
    static bool canInitWithRequest(const LoadRequest& request);
    // The application's record scheme (a setting of the build) and the base URL of a record's HTML.
    static std::string recordScheme();
    static std::string baseURLForDent(const base::Value& dentId);
    static void setContentFetcher(ContentFetcher fetcher);
    // A sub-resource load of a web view (views::WebView::SubresourceLoader): the protocol of the URL loading
    // registry that serves `url` for the document at `mainDocumentURL` loads it, and `done` gets the bytes,
    // or nothing when the load fails or nothing serves the link, once. Answers what stops the load.
    static std::function<void()> loadForWebView(const std::string& url, const std::string& mainDocumentURL,
                                                std::function<void(std::optional<base::Data>)> done);

    void startLoading() override;
    void stopLoading() override;

private:
    void answered(const std::optional<base::Value>& answer);
    void fail();
    void deliver(const std::optional<base::Data>& content, const std::string& mimeType);
    bool claimFinish();

    std::mutex lock_;
    RequestSlot<JSONVelloRetriever> temporaryURLRetriever_;
    bool finished_ = false;
};

}  // namespace murvel
