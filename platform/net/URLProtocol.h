// Custom URL loading: a registry of protocol classes that serve some URLs themselves (a web view's sub-
// resources, say) instead of the network. For each load the first registered class that can serve the
// request (the latest registered first) makes one protocol object, which tells its client what it loaded:
// a response, the bytes, then the end, or a failure. A protocol object may tell its client from any thread.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/Error.h"
#include "base/Value.h"
#include "net/URL.h"

namespace net {

class URLProtocol : public std::enable_shared_from_this<URLProtocol> {
public:
    struct LoadRequest {
        URL url;
        std::optional<URL> mainDocumentURL;  // the document the resource is loaded for
    };
    struct LoadResponse {
        URL url;
        std::string mimeType;
        long long expectedContentLength = -1;
        std::optional<std::string> textEncodingName;
    };
    class Client {
    public:
        virtual ~Client() = default;
        virtual void didReceiveResponse(const LoadResponse& response) = 0;
        virtual void didLoadData(const base::Data& data) = 0;
        virtual void didFinishLoading() = 0;
        virtual void didFailWithError(const base::Error& error) = 0;
    };
    using CanInit = std::function<bool(const LoadRequest& request)>;
    using Make =
        std::function<std::shared_ptr<URLProtocol>(LoadRequest request, std::shared_ptr<Client> client)>;

    URLProtocol(LoadRequest request, std::shared_ptr<Client> client)
        : request_(std::move(request)), client_(std::move(client)) {}
    virtual ~URLProtocol() = default;

    virtual void startLoading() = 0;
    virtual void stopLoading() = 0;
    const LoadRequest& request() const { return request_; }
    const std::shared_ptr<Client>& client() const { return client_; }

    // The registry. Registering a name again replaces that class.
    static void registerClass(const std::string& name, CanInit canInit, Make make);
    static void unregisterClass(const std::string& name);
    static bool isRegistered(const std::string& name);
    // A protocol object for the request from the first class that can serve it; nothing when none can.
    static std::shared_ptr<URLProtocol> protocolForRequest(const LoadRequest& request,
                                                           std::shared_ptr<Client> client);

private:
    LoadRequest request_;
    std::shared_ptr<Client> client_;
};

}  // namespace net
