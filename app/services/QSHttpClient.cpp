/*
 * Sends a body to a fixed URL and turns the outcome into delegate calls. The string and file
 * variants end in sendWithData, which clears the previous result and starts the task; finished
 * then stores the status and body and reports progress, followed by either an error or the
 * response. The delegate reads the result back from the client, so the fields are set before the
 * calls that announce them.
 */
#include "services/QSHttpClient.h"

#include "base/Bundle.h"
#include "base/DispatchQueue.h"
#include "base/Files.h"
#include "base/SharedSelf.h"

#include <cstdlib>

namespace murvel {

// Locking the weak pointer keeps the delegate alive for the length of the call; once it is gone
// the call is dropped silently.
template <class Call>
void QSHttpClient::tell(Call call) {
    if (auto delegate = delegate_.lock()) call(*delegate);
}

void QSHttpClient::sendString(const std::string& text) {
    sendWithData(base::Data(text));
}

void QSHttpClient::sendFile(const std::filesystem::path& path) {
    auto bytes = base::Files::readFile(path);
    if (!bytes) {
        tell([this](QSHttpClientDelegate& d) {
            d.httpClientErrorReceived(
                *this, base::Bundle::main().localizedString("Could not connect to the server."));
        });
        return;
    }
    sendWithData(*bytes);
}

void QSHttpClient::sendWithData(const base::Data& data) {
    // Cleared before the URL is parsed, so a send that fails early does not leave the previous
    // answer readable.
    httpStatusCode_ = 0;
    responseData_ = base::Data();
    auto url = net::URL::parse(url_);
    if (!url) {
        tell([this](QSHttpClientDelegate& d) {
            d.httpClientErrorReceived(
                *this, base::Bundle::main().localizedString("Could not connect to the server."));
        });
        return;
    }
    if (!session_) session_ = net::HttpSession::make("QSHttpClient");
    net::Request request;
    request.method = httpMethod_;
    request.url = *url;
    request.body = data;
    request.timeout = static_cast<double>(timeoutInterval_);
    // The task holds the client weakly: if the owner lets go of it before the answer arrives, the
    // delegate hears nothing more.
    auto weak = base::weakSelf(this);
    auto size = static_cast<std::int64_t>(data.size());
    session_->dataTask(std::move(request), [weak, size](net::Result result) {
        base::DispatchQueue::main()->async([weak, size, result = std::move(result)] {
            if (auto self = weak.lock()) self->finished(result, size);
        });
    });
}

void QSHttpClient::finished(const net::Result& result, std::int64_t bodySize) {
    if (!result.response) {
        tell([this](QSHttpClientDelegate& d) {
            d.httpClientErrorReceived(
                *this, base::Bundle::main().localizedString("Could not connect to the server."));
        });
        return;
    }
    // Upload progress is a single 1.0 sent once an answer is there, and an empty body reports
    // none.
    if (bodySize > 0)
        tell([this](QSHttpClientDelegate& d) { d.httpClientRequestProgressPercentage(*this, 1.0); });
    const auto& response = *result.response;
    httpStatusCode_ = response.status;
    // Stays -1 without a Content-Length header. With 1000 announced and 500 bytes received the
    // fraction below is 0.5; with no length, or one that parses as 0, it is 0.0.
    long long expected = -1;
    if (auto length = response.headers.value("Content-Length")) expected = std::atoll(length->c_str());
    tell([this](QSHttpClientDelegate& d) { d.httpClientResponseProgressPercentage(*this, 0.0); });
    responseData_ = response.body;
    if (!responseData_.empty()) {
        double fraction =
            expected > 0 ? static_cast<double>(responseData_.size()) / static_cast<double>(expected) : 0.0;
        tell([this, fraction](QSHttpClientDelegate& d) {
            d.httpClientResponseProgressPercentage(*this, fraction);
        });
    }
    // Status and body are already stored, so the delegate can still read the server's error body
    // during the error call.
    if (httpStatusCode_ < 200 || httpStatusCode_ > 299) {
        // The localized text is a resource: its "%d" is filled here, never used as a printf format.
        std::string text =
            base::Bundle::main().localizedString("Received error status code '%d' from the server.");
        // A 404 puts "404" in place of the first "%d"; a translation without the placeholder is
        // shown unchanged.
        if (auto at = text.find("%d"); at != std::string::npos)
            text.replace(at, 2, std::to_string(httpStatusCode_));
        tell([this, text](QSHttpClientDelegate& d) { d.httpClientErrorReceived(*this, text); });
        return;
    }
    tell([this](QSHttpClientDelegate& d) { d.httpClientResponseReceived(*this); });
}

}  // namespace murvel
