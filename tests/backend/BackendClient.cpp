/*
 * Sends each request through a single libcurl handle and collects the answer in a `Reply`.
 * `get()`, `post()` and `getUrl()` only choose the URL, body and headers; `perform()` does the
 * transfer. An HTTP error status comes back as a normal reply, while a failed transfer throws. As
 * the handle is shared, requests must run one at a time.
 */
#include "BackendClient.h"

#include <stdexcept>

namespace backendtest {

namespace {
// libcurl may call this several times for one body, so the data is appended. Returning less than
// it was given would abort the transfer.
size_t collect(char* data, size_t size, size_t n, void* user) {
    static_cast<std::string*>(user)->append(data, size * n);
    return size * n;
}
}  // namespace

BackendClient::BackendClient(std::string origin, std::string caFile)
    : origin_(std::move(origin)), caFile_(std::move(caFile)), curl_(curl_easy_init()) {
    if (!curl_) throw std::runtime_error("curl");
}

BackendClient::~BackendClient() {
    curl_easy_cleanup(curl_);
}

std::string BackendClient::escape(const std::string& text) {
    static const std::string safe = "!$()*-.@_";
    std::string out;
    // Unsigned, because `isalnum()` is undefined for negative values, which bytes above 127 could
    // otherwise be.
    for (unsigned char c : text) {
        if (std::isalnum(c) || safe.find(static_cast<char>(c)) != std::string::npos) {
            out += static_cast<char>(c);
        } else {
            // Room for "%", two hex digits and the closing null. "a b/c" becomes "a%20b%2Fc".
            char buf[4];
            std::snprintf(buf, sizeof buf, "%%%02X", c);
            out += buf;
        }
    }
    // Dots are otherwise left alone, but a component of "." or ".." alone would be read as a step
    // in the path.
    if (out == "." || out == "..") out = out.size() == 1 ? "%2E" : "%2E%2E";
    return out;
}

Reply BackendClient::perform(const std::string& url, const std::string* body,
                             const std::vector<std::string>& headers) {
    Reply reply;
    // Clears the previous request's options, such as its body, but keeps the open connection.
    curl_easy_reset(curl_);
    curl_easy_setopt(curl_, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl_, CURLOPT_CAINFO, caFile_.c_str());
    curl_easy_setopt(curl_, CURLOPT_PATH_AS_IS, 1L);
    curl_easy_setopt(curl_, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(curl_, CURLOPT_WRITEDATA, &reply.body);
    curl_slist* list = nullptr;
    for (const auto& h : headers) list = curl_slist_append(list, h.c_str());
    // A header name without a value removes it: curl then does not wait for a "100 Continue"
    // before a larger body.
    list = curl_slist_append(list, "Expect:");
    curl_easy_setopt(curl_, CURLOPT_HTTPHEADER, list);
    if (body) {
        curl_easy_setopt(curl_, CURLOPT_POST, 1L);
        // libcurl does not copy the body, so it must live until the transfer ends. The explicit
        // size lets it hold null bytes.
        curl_easy_setopt(curl_, CURLOPT_POSTFIELDS, body->data());
        curl_easy_setopt(curl_, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size()));
    }
    CURLcode rc = curl_easy_perform(curl_);
    // Freed before the check below, so the throw does not leak the list.
    curl_slist_free_all(list);
    if (rc != CURLE_OK) throw std::runtime_error(std::string("request failed: ") + curl_easy_strerror(rc));
    curl_easy_getinfo(curl_, CURLINFO_RESPONSE_CODE, &reply.status);
    return reply;
}

Reply BackendClient::get(const std::string& path, std::vector<std::string> headers) {
    return perform(origin_ + path, nullptr, headers);
}

Reply BackendClient::post(const std::string& path, const std::string& body,
                          std::vector<std::string> headers) {
    return perform(origin_ + path, &body, headers);
}

Reply BackendClient::getUrl(const std::string& absoluteUrl) {
    return perform(absoluteUrl, nullptr, {});
}

}  // namespace backendtest
