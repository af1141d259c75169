#include "support/FakeTransport.h"

#include <chrono>

namespace support {

net::Result FakeTransport::answer(long status, std::string body, net::HttpHeaders headers) {
    net::Response response;
    response.status = status;
    response.headers = std::move(headers);
    response.body = base::Data(body);
    return net::Result::success(std::move(response));
}

net::Result FakeTransport::error(long urlErrorCode, std::string description) {
    if (description.empty()) description = "Scripted error " + std::to_string(urlErrorCode);
    return net::Result::failure(base::Error::url(urlErrorCode, std::move(description)));
}

void FakeTransport::on(std::string method, std::string pathPrefix, net::Result result, bool repeat) {
    std::lock_guard lock(mutex_);
    rules_.push_back(Rule{std::move(method), std::move(pathPrefix), std::move(result), repeat});
}

void FakeTransport::respond(std::string method, std::string pathPrefix, long status, std::string body,
                            net::HttpHeaders headers, bool repeat) {
    on(std::move(method), std::move(pathPrefix), answer(status, std::move(body), std::move(headers)), repeat);
}

void FakeTransport::fail(std::string method, std::string pathPrefix, long urlErrorCode, bool repeat) {
    on(std::move(method), std::move(pathPrefix), error(urlErrorCode), repeat);
}

void FakeTransport::enqueue(net::Result result) {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(result));
}

void FakeTransport::setResponder(Responder responder) {
    std::lock_guard lock(mutex_);
    responder_ = std::move(responder);
}

void FakeTransport::setFallback(net::Result result) {
    std::lock_guard lock(mutex_);
    fallback_ = std::move(result);
}

void FakeTransport::setDelivery(Delivery delivery) {
    std::lock_guard lock(mutex_);
    delivery_ = delivery;
}

std::size_t FakeTransport::pendingCount() const {
    std::lock_guard lock(mutex_);
    return pending_.size();
}

net::Result FakeTransport::chooseLocked(const net::Request& request) {
    std::string target = request.url.pathAndQuery();
    for (auto it = rules_.begin(); it != rules_.end(); ++it) {
        if ((!it->method.empty() && it->method != request.method) || !target.starts_with(it->pathPrefix))
            continue;
        net::Result result = it->result;
        if (!it->repeat) rules_.erase(it);
        return result;
    }
    if (!queue_.empty()) {
        net::Result result = std::move(queue_.front());
        queue_.pop_front();
        return result;
    }
    if (responder_) {
        if (auto result = responder_(request)) return *result;
    }
    if (fallback_) return *fallback_;
    return error(base::Error::Unknown, "FakeTransport: no scripted answer for " + request.method + " " +
                                           request.url.absoluteString());
}

FakeTransport::Exchange* FakeTransport::exchangeLocked(TaskId id) {
    for (auto& exchange : journal_)
        if (exchange.id == id) return &exchange;
    return nullptr;
}

void FakeTransport::deliver(Pending pending) {
    net::Result result;
    {
        std::lock_guard lock(mutex_);
        result = chooseLocked(pending.request);
        if (result.response && result.response->url.empty()) result.response->url = pending.request.url;
        if (Exchange* exchange = exchangeLocked(pending.id)) {  // gone when the journal was cleared
            exchange->answered = true;
            exchange->result = result;
        }
    }
    pending.completion(std::move(result));
}

bool FakeTransport::deliverNext() {
    Pending next;
    {
        std::lock_guard lock(mutex_);
        if (pending_.empty()) return false;
        next = std::move(pending_.front());
        pending_.pop_front();
    }
    deliver(std::move(next));
    return true;
}

std::size_t FakeTransport::deliverAll() {
    std::size_t count = 0;
    while (deliverNext()) ++count;
    return count;
}

std::vector<FakeTransport::Exchange> FakeTransport::journal() const {
    std::lock_guard lock(mutex_);
    return journal_;
}

std::size_t FakeTransport::requestCount() const {
    std::lock_guard lock(mutex_);
    return journal_.size();
}

net::Request FakeTransport::lastRequest() const {
    std::lock_guard lock(mutex_);
    return journal_.empty() ? net::Request{} : journal_.back().request;
}

std::vector<net::Request> FakeTransport::requests(std::string_view method,
                                                  std::string_view pathPrefix) const {
    std::lock_guard lock(mutex_);
    std::vector<net::Request> out;
    for (const auto& exchange : journal_) {
        const auto& request = exchange.request;
        if ((method.empty() || request.method == method) &&
            request.url.pathAndQuery().starts_with(pathPrefix))
            out.push_back(request);
    }
    return out;
}

void FakeTransport::clearJournal() {
    std::lock_guard lock(mutex_);
    journal_.clear();
}

bool FakeTransport::waitForRequests(std::size_t count, double timeoutSeconds) const {
    std::unique_lock lock(mutex_);
    return sent_.wait_for(lock, std::chrono::duration<double>(timeoutSeconds),
                          [&] { return journal_.size() >= count; });
}

FakeTransport::Installation::Installation(std::shared_ptr<net::Transport> transport)
    : previous_(net::Transport::defaultTransport()) {
    net::Transport::setDefault(std::move(transport));
}

FakeTransport::Installation::~Installation() {
    net::Transport::setDefault(previous_ == net::Transport::network() ? nullptr : previous_);
}

std::unique_ptr<FakeTransport::Installation> FakeTransport::installAsDefault() {
    return std::make_unique<Installation>(shared_from_this());
}

net::Transport::TaskId FakeTransport::send(net::Request request, net::Completion completion) {
    TaskId id = nextTaskId();
    bool immediate;
    {
        std::lock_guard lock(mutex_);
        journal_.push_back(Exchange{id, request, false, false, std::nullopt});
        immediate = delivery_ == Delivery::Immediate;
        if (!immediate) pending_.push_back(Pending{id, std::move(request), std::move(completion)});
    }
    sent_.notify_all();
    if (immediate) deliver(Pending{id, std::move(request), std::move(completion)});
    return id;
}

void FakeTransport::cancel(TaskId task) {
    net::Completion completion;
    {
        std::lock_guard lock(mutex_);
        for (auto it = pending_.begin(); it != pending_.end(); ++it) {
            if (it->id != task) continue;
            completion = std::move(it->completion);
            pending_.erase(it);
            if (Exchange* exchange = exchangeLocked(task)) {
                exchange->cancelled = true;
                exchange->answered = true;
                exchange->result = error(base::Error::Cancelled, "cancelled");
            }
            break;
        }
    }
    if (completion) completion(error(base::Error::Cancelled, "cancelled"));
}

}  // namespace support
