// A synchronous HTTPS client for integration tests (for example against the stand-in backend).
//
// It uses the process's libcurl transport directly, so a FakeTransport installed as the default does not
// affect it. The CA file given is trusted process-wide (HttpSession::setExtraCAFile), as the application's
// settings would do for the local backend.
#pragma once

#include <string>
#include <string_view>

#include "net/Transport.h"

namespace support {

class TestHttpClient {
public:
    explicit TestHttpClient(std::string baseURL, std::string caFile = {});

    net::Result get(std::string_view pathAndQuery, net::HttpHeaders headers = {}) const;
    net::Result post(std::string_view pathAndQuery, std::string body, net::HttpHeaders headers = {}) const;
    // `request.url` as given; waits at most request.timeout (+ a margin).
    net::Result send(net::Request request) const;

    // The answer's body as text ("" without an answer).
    static std::string bodyText(const net::Result& result);

    double timeout = 30;

private:
    net::Request make(std::string method, std::string_view pathAndQuery, net::HttpHeaders headers) const;
    std::string baseURL_;
};

}  // namespace support
