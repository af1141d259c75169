// The backend's raw-record query ("when/get/<id>/raw") answered from the sample archive, for pages whose mail
// cards fetch their bodies: `RawRecords` puts the answering transport, an address, a session and an app
// folder of its own in place while it lives, and takes them away again.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "LoginController.h"
#include "LookBook.h"
#include "MailBody.h"
#include "Vello/BackendURL.h"
#include "base/Crypto.h"
#include "base/DispatchQueue.h"
#include "net/Transport.h"

namespace lookbook {

// Answers the raw-record query as the backend does: the record with its mail body prepared, an empty list
// for the record named `missing` (its body cannot be had), 404 for a record it does not know. Every other
// request stays unanswered, as by a backend that has not answered yet.
class RawRecordTransport : public net::Transport {
public:
    RawRecordTransport(const Stage& stage, std::string missing)
        : stage_(stage), missing_(std::move(missing)) {}
    TaskId send(net::Request request, net::Completion completion) override {
        net::Response response;
        response.url = request.url;
        response.status = 404;
        std::string path = request.url.path();
        auto at = path.find("/when/get/");
        if (at == std::string::npos) return nextTaskId();
        std::string id = path.substr(at + 10, path.find('/', at + 10) - at - 10);
        for (const auto& record : stage_.records) {
            if (std::to_string(record->dentId().intValue()) != id) continue;
            response.status = 200;
            response.body = base::Data("[]");
            auto body = backend::MailBody::prepare(stage_.content(*record).value_or(""));
            if (!body || id == missing_) break;
            response.body =
                base::Data(R"([{"dentId":)" + id + R"(,"contentType":")" + body->contentType +
                           R"(","content":")" + base::Crypto::base64Encode(body->text) + R"("}])");
        }
        base::DispatchQueue::main()->async(
            [completion, response] { completion(net::Result::success(response)); });
        return nextTaskId();
    }
    void cancel(TaskId) override {}

private:
    const Stage& stage_;
    std::string missing_;
};

class RawRecords {
public:
    explicit RawRecords(const Stage& stage, std::string missing = "") {
        net::Transport::setDefault(std::make_shared<RawRecordTransport>(stage, std::move(missing)));
        murvel::BackendURL::load("https://127.0.0.1:8443/Vello/");
        murvel::LoginController::controller().setSessionId("lookbook");
    }
    ~RawRecords() {
        murvel::LoginController::controller().setSessionId(std::nullopt);
        net::Transport::setDefault(nullptr);
        murvel::BackendURL::load("");
    }
    RawRecords(const RawRecords&) = delete;
    RawRecords& operator=(const RawRecords&) = delete;

private:
    AppFolder folder_{"mail"};
};

}  // namespace lookbook
