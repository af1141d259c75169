// The fetch of one stored object for the content store: asks the backend for a download URL when it has
// none ("gettemporaryurl" with the digest), downloads the encrypted bytes, and decrypts them with the key and
// initialisation vector that the digest carries. A download answered 401 (an expired link) asks for a fresh
// URL, at most 3 times in a row.
//
// The fetch ends exactly once, by setting the observable "data": the plain bytes, or nothing when no bytes
// could be had (a failed or malformed URL answer, a failed download, an object that does not decrypt, or no
// end within the time-out). It ends on the HTTP callback queue that delivered the last answer, or on the
// main queue at the time-out.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "Vello/AnswerDelivery.h"
#include "base/KeyValueObservable.h"
#include "base/Subscription.h"
#include "base/Value.h"
#include "net/URL.h"

namespace murvel {

class DataRetriever;
class StringVelloRetriever;

class ContentRetriever : public base::KeyValueObservable,
                         public std::enable_shared_from_this<ContentRetriever> {
public:
    static constexpr int MaxUrlRetries = 3;
    // A fetch that has not ended after this long (a URL request waiting for a session that never comes)
    // ends with nothing.
    static constexpr double FetchTimeout = 120;

    ContentRetriever(net::URL url, std::string digest);

    void fetch();            // downloads `url`
    void fetchWithDigest();  // asks for a download URL first

    // The 64 bytes a digest stands for: URL-safe base64 ("-", "_"), "=" padding optional. Nothing for any
    // other form or length, so an unchecked text never names a file.
    static std::optional<base::Data> decodedDigest(std::string_view digest);
    static bool isValidDigest(std::string_view digest) { return decodedDigest(digest).has_value(); }
    // Objects are downloaded only over https, from a named host.
    static bool isFetchableLink(const net::URL& url) {
        return url.scheme() == "https" && !url.host().empty();
    }
    // AES-256-CBC with PKCS#7 padding; key = digest bytes 32-63, IV = bytes 16-31. Nothing when the digest is
    // not valid or the bytes do not decrypt.
    static std::optional<base::Data> decryptedData(std::string_view encrypted, std::string_view digest);

    std::optional<base::Data> data() const;
    const std::string& digest() const { return digest_; }
    net::URL url() const;
    std::int64_t retryUrlCount() const;

private:
    void requestTemporaryUrl();
    void urlAnswered(const std::optional<std::string>& answer);
    void downloadAnswered(const std::shared_ptr<DataRetriever>& download);
    // An expired download link may still be asked for anew.
    bool mayAskForNewUrl() const;
    void finish(std::optional<base::Data> data);
    void armTimeout();

    mutable std::mutex lock_;
    net::URL url_;
    const std::string digest_;
    RequestSlot<DataRetriever> retriever_;
    RequestSlot<StringVelloRetriever> urlRetriever_;
    std::optional<base::Data> data_;
    bool ended_ = false;
    bool timeoutArmed_ = false;
    std::int64_t retryUrlCount_ = 0;
};

}  // namespace murvel
