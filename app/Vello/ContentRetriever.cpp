/*
 * Downloads one encrypted object, decrypts it with the key material in its digest and announces
 * the outcome as a change of "data". fetch() downloads from the known URL, while fetchWithDigest()
 * first asks the backend for a link; a download refused with 401 goes back to that step while
 * retries are left. The requests under way, the retry count and the result are shared under
 * `lock_`. finish() ends the retriever once, and whatever comes after it has no effect on the
 * result.
 */
#include "Vello/ContentRetriever.h"
#include "Vello/AnswerDelivery.h"

#include "Vello/DataRetriever.h"
#include "Vello/StringVelloRetriever.h"
#include "base/Crypto.h"
#include "base/DispatchQueue.h"
#include "base/Log.h"
#include "base/SharedSelf.h"
#include "base/Text.h"

namespace murvel {

ContentRetriever::ContentRetriever(net::URL url, std::string digest)
    : url_(std::move(url)), digest_(std::move(digest)) {}

// Accepts the digest with or without its padding. 64 bytes take 86 characters of base64 plus "==",
// so up to two "=" are stripped and the text is filled up again to 88, a multiple of four.
std::optional<base::Data> ContentRetriever::decodedDigest(std::string_view digest) {
    std::string text(digest);
    std::size_t padding = 0;
    while (!text.empty() && text.back() == '=' && padding < 2) {
        text.pop_back();
        ++padding;
    }
    if (text.empty()) return std::nullopt;
    // Only letters, digits, "-" and "_" pass; "+", "/" and "." are refused. The store relies on
    // this when it uses the digest as a file name, since no accepted digest can contain a path
    // separator.
    for (char& c : text) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        if (c == '-')
            c = '+';
        else if (c == '_')
            c = '/';
        else if (!plain)
            return std::nullopt;
    }
    while (text.size() % 4) text += '=';
    auto bytes = base::Crypto::base64Decode(text);
    // The exact size is what lets decryptedData() cut out its ranges without checking them.
    if (!bytes || bytes->size() != 64) return std::nullopt;
    return bytes;
}

std::optional<base::Data> ContentRetriever::decryptedData(std::string_view encrypted,
                                                          std::string_view digest) {
    auto raw = decodedDigest(digest);
    if (!raw) return std::nullopt;
    const std::string_view bytes = raw->view();
    // Bytes 32 to 63 of the decoded digest are the AES-256 key, bytes 16 to 31 the initialization
    // vector.
    auto plain = base::Crypto::aes256CbcDecrypt(bytes.substr(32, 32), bytes.substr(16, 16), encrypted);
    if (!plain) base::Log::error("%s: Object data decryption failed with %d.", __func__, -4304);
    return plain;
}

std::optional<base::Data> ContentRetriever::data() const {
    std::lock_guard guard(lock_);
    return data_;
}

net::URL ContentRetriever::url() const {
    std::lock_guard guard(lock_);
    return url_;
}

std::int64_t ContentRetriever::retryUrlCount() const {
    std::lock_guard guard(lock_);
    return retryUrlCount_;
}

// Armed once per retriever, although fetch() runs again after each new link: the time limit covers
// link requests, downloads and retries together. A timer that fires after the end changes nothing,
// as finish() returns early.
void ContentRetriever::armTimeout() {
    {
        std::lock_guard guard(lock_);
        if (timeoutArmed_) return;
        timeoutArmed_ = true;
    }
    auto weak = base::weakSelf(this);
    base::DispatchQueue::main()->asyncAfter(FetchTimeout, [weak] {
        if (auto self = weak.lock()) self->finish(std::nullopt);
    });
}

void ContentRetriever::fetch() {
    armTimeout();
    net::URL url;
    {
        std::lock_guard guard(lock_);
        // The time limit may have passed while the link was being asked for; then no download is
        // started.
        if (ended_) return;
        url = url_;
    }
    auto download = DataRetriever::make(url);
    auto weak = base::weakSelf(this);
    // This test mirrors the one in downloadAnswered(), which does the actual retry. The two must
    // change together, or a failure would be retried and also reported, or neither.
    download->setErrorHandler([weak](const RequestFailure& failure) {
        // An expired link is asked for anew while retries are left; any other failure is reported.
        auto self = weak.lock();
        return self && failure.status == 401 && self->mayAskForNewUrl() ? FailureReport::byOwner
                                                                        : FailureReport::byRequestLayer;
    });
    auto observation = deliverOnAnswerQueue(download, weak, &ContentRetriever::downloadAnswered);
    // Receives the replaced subscription, so that it is released after the lock and not under it.
    base::Subscription previous;
    {
        std::lock_guard guard(lock_);
        retriever_.request = download;
        previous = std::exchange(retriever_.observation, std::move(observation));
    }
    download->fetch();
}

void ContentRetriever::fetchWithDigest() {
    armTimeout();
    {
        std::lock_guard guard(lock_);
        // A fetch started by digest begins with the full number of retries.
        retryUrlCount_ = 0;
    }
    requestTemporaryUrl();
}

void ContentRetriever::requestTemporaryUrl() {
    auto request = StringVelloRetriever::withCommand("gettemporaryurl", {digest_});
    auto observation = deliverOnAnswerQueue(
        request, base::weakSelf(this), [](ContentRetriever& self, const StringVelloRetriever::Ptr& request) {
            {
                std::lock_guard guard(self.lock_);
                if (self.urlRetriever_.request != request)
                    return;  // an answer for a request given up meanwhile
            }
            self.urlAnswered(request->response());
        });
    base::Subscription previous;
    {
        std::lock_guard guard(lock_);
        if (ended_) return;
        urlRetriever_.request = request;
        previous = std::exchange(urlRetriever_.observation, std::move(observation));
    }
    request->fetch();
}

// Takes the answered request and its observation out of the members, then goes on to fetch() with
// the new link. An answer that is missing, unparsable or not a fetchable link ends the retriever
// with nothing.
void ContentRetriever::urlAnswered(const std::optional<std::string>& answer) {
    std::shared_ptr<StringVelloRetriever> request;
    base::Subscription observation;
    {
        std::lock_guard guard(lock_);
        request = std::move(urlRetriever_.request);
        observation = std::move(urlRetriever_.observation);
    }
    std::optional<net::URL> url;
    if (answer) url = net::URL::parse(base::trim(*answer));
    if (!url || !isFetchableLink(*url)) {
        finish(std::nullopt);
        return;
    }
    {
        std::lock_guard guard(lock_);
        url_ = *url;
    }
    fetch();
}

bool ContentRetriever::mayAskForNewUrl() const {
    std::lock_guard guard(lock_);
    return retryUrlCount_ < MaxUrlRetries && !ended_;
}

// Decides between decrypting, retrying and giving up. If MaxUrlRetries were 2, the first two 401
// answers would each bring a new link and the third would end the fetch; other failures end it at
// once.
void ContentRetriever::downloadAnswered(const std::shared_ptr<DataRetriever>& download) {
    if (!download) return;
    auto body = download->response();
    const auto failure = download->failure();
    base::Subscription observation;
    bool retry = false;
    {
        std::lock_guard guard(lock_);
        // finish() empties this member and a newer fetch() replaces it, so an answer from an
        // abandoned download stops here.
        if (retriever_.request != download) return;
        retriever_.request.reset();
        observation = std::move(retriever_.observation);
        if (body) {
            retryUrlCount_ = 0;
        } else if (failure && failure->status == 401 && retryUrlCount_ < MaxUrlRetries && !ended_) {
            ++retryUrlCount_;
            retry = true;
        }
    }
    if (retry) {
        requestTemporaryUrl();
        return;
    }
    // Decryption runs without the lock, so data() and url() are not held up by a large object. A
    // failed decryption ends the retriever with nothing, like a failed download.
    finish(body ? decryptedData(body->view(), digest_) : std::nullopt);
}

// The first caller wins, be it the answer or the time limit; `ended_` is tested and set under one
// lock, so the result is stored and announced once.
void ContentRetriever::finish(std::optional<base::Data> data) {
    std::shared_ptr<DataRetriever> download;
    std::shared_ptr<StringVelloRetriever> request;
    base::Subscription downloadObservation, requestObservation;
    {
        std::lock_guard guard(lock_);
        if (ended_) return;
        ended_ = true;
        data_ = std::move(data);
        // Emptying the members makes late answers fail their comparison, and the locals put off
        // the release until the lock is free.
        download = std::move(retriever_.request);
        request = std::move(urlRetriever_.request);
        downloadObservation = std::move(retriever_.observation);
        requestObservation = std::move(urlRetriever_.observation);
    }
    // Announced after unlocking, because the store's observer calls data(), which takes `lock_`
    // again.
    didChange("data");
}

}  // namespace murvel
