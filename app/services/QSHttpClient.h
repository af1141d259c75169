// A delegate-driven HTTP client for one request at a time, with progress reports. The delegate hears
// everything on the main queue; a method it does not override does nothing. The delegate is not kept alive
// by the client.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "base/Value.h"
#include "net/HttpSession.h"

namespace murvel {

class QSHttpClient;

class QSHttpClientDelegate {
public:
    virtual ~QSHttpClientDelegate() = default;
    virtual void httpClientErrorReceived(QSHttpClient&, const std::string& message) { (void)message; }
    virtual void httpClientRequestProgressPercentage(QSHttpClient&, double fraction) { (void)fraction; }
    virtual void httpClientResponseProgressPercentage(QSHttpClient&, double fraction) { (void)fraction; }
    virtual void httpClientResponseReceived(QSHttpClient&) {}
};

class QSHttpClient : public std::enable_shared_from_this<QSHttpClient> {
public:
    static std::shared_ptr<QSHttpClient> withUrl(std::string url, std::string httpMethod) {
        return std::make_shared<QSHttpClient>(std::move(url), std::move(httpMethod));
    }
    QSHttpClient(std::string url, std::string httpMethod)
        : url_(std::move(url)), httpMethod_(std::move(httpMethod)) {}

    void sendString(const std::string& text);
    // The file's bytes; a file that cannot be read is reported as an error.
    void sendFile(const std::filesystem::path& path);
    void sendWithData(const base::Data& data);

    std::string getResponseAsString() const { return responseData_.toString(); }
    base::Data getResponseAsRawData() const { return responseData_; }

    void setDelegate(std::weak_ptr<QSHttpClientDelegate> delegate) { delegate_ = std::move(delegate); }
    std::int64_t httpStatusCode() const { return httpStatusCode_; }
    std::int64_t timeoutInterval() const { return timeoutInterval_; }
    void setTimeoutInterval(std::int64_t seconds) { timeoutInterval_ = seconds; }
    std::int64_t tag = 0;
    std::int64_t arbitraryIdentifier = 0;

private:
    void finished(const net::Result& result, std::int64_t bodySize);
    template <class Call>
    void tell(Call call);

    std::string url_;
    std::string httpMethod_;
    std::int64_t timeoutInterval_ = 60;
    std::int64_t httpStatusCode_ = 0;
    base::Data responseData_;
    std::weak_ptr<QSHttpClientDelegate> delegate_;
    std::shared_ptr<net::HttpSession> session_;
};

}  // namespace murvel
