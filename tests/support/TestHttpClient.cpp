/*
 * Sends blocking requests for tests through a session of its own. get() and post() build on
 * make(), which joins the base URL and the path, and both end in send(). A URL that does not parse
 * travels on as an empty one, and send() turns it into a failed result.
 */
#include "support/TestHttpClient.h"

#include "net/HttpSession.h"

namespace support {

// An empty `caFile` leaves the process-wide CA setting as it is.
TestHttpClient::TestHttpClient(std::string baseURL, std::string caFile) : baseURL_(std::move(baseURL)) {
    if (!caFile.empty()) net::HttpSession::setExtraCAFile(std::move(caFile));
}

net::Request TestHttpClient::make(std::string method, std::string_view pathAndQuery,
                                  net::HttpHeaders headers) const {
    net::Request request;
    request.method = std::move(method);
    // Plain joining, no slash added: the base or the path must bring it.
    auto url = net::URL::parse(baseURL_ + std::string(pathAndQuery));
    if (url) request.url = *url;
    request.headers = std::move(headers);
    request.timeout = timeout;
    return request;
}

net::Result TestHttpClient::get(std::string_view pathAndQuery, net::HttpHeaders headers) const {
    return send(make("GET", pathAndQuery, std::move(headers)));
}

net::Result TestHttpClient::post(std::string_view pathAndQuery, std::string body,
                                 net::HttpHeaders headers) const {
    auto request = make("POST", pathAndQuery, std::move(headers));
    request.body = base::Data(body);
    return send(std::move(request));
}

net::Result TestHttpClient::send(net::Request request) const {
    if (request.url.empty()) return net::Result::failure(base::Error::url(base::Error::BadURL, "not a URL"));
    // Read before the request is moved away in the call below.
    double wait = request.timeout;
    net::HttpSession session("support.TestHttpClient", net::Transport::network());
    return session.sendSynchronously(std::move(request), wait);
}

// An empty string can also mean an answer with an empty body; check result.response to tell them
// apart.
std::string TestHttpClient::bodyText(const net::Result& result) {
    return result.response ? result.response->body.toString() : std::string();
}

}  // namespace support
