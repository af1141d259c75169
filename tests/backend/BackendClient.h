// A small HTTPS client for the backend tests: one libcurl handle (so requests reuse the connection),
// trusting only the service's own CA, paths given below the origin.
#pragma once

#include <curl/curl.h>

#include <string>
#include <vector>

namespace backendtest {

struct Reply {
    long status = 0;
    std::string body;
};

class BackendClient {
public:
    BackendClient(std::string origin, std::string caFile);
    ~BackendClient();
    BackendClient(const BackendClient&) = delete;
    BackendClient& operator=(const BackendClient&) = delete;

    // Request-object headers ("X-Tarvik-Version: 13") unless other headers are given.
    Reply get(const std::string& path, std::vector<std::string> headers = {"X-Tarvik-Version: 13"});
    Reply post(const std::string& path, const std::string& body,
               std::vector<std::string> headers = {"X-Tarvik-Version: 13", "Content-Type: application/json"});
    Reply getUrl(const std::string& absoluteUrl);  // no protocol header, like a content download

    // One path component, escaped like the application escapes its parameters.
    static std::string escape(const std::string& text);

private:
    Reply perform(const std::string& url, const std::string* body, const std::vector<std::string>& headers);

    std::string origin_, caFile_;
    CURL* curl_;
};

}  // namespace backendtest
