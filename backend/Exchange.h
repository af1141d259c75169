// One request to the service and its answer, independent of the HTTP library.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace backend {

struct Exchange {
    std::string method;                   // "GET" or "POST"
    std::vector<std::string> components;  // the path below the base path, one decoded component each
    std::string body;
    std::function<std::string(const std::string&)> header;  // "" when absent
    std::string origin;                                     // "https://127.0.0.1:PORT"
    std::string query;  // the raw query of the target, without "?" ("" when none)
    std::string peer;   // the client's address

    int status = 200;
    std::string answer;
    std::string contentType = "text/plain; charset=utf-8";
    std::string location;  // sent as "Location" when not empty (a redirect)

    void reply(int code, std::string text, std::string type = "text/plain; charset=utf-8") {
        status = code;
        answer = std::move(text);
        contentType = std::move(type);
    }
    void replyJson(std::string json) { reply(200, std::move(json), "application/json"); }
};

}  // namespace backend
