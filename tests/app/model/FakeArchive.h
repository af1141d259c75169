// A scripted archive of `size` records (dentId 1..size) behind the fake transport: "querycount" answers the
// size, "query" answers the slice at the path's offset and chunk size. Records every filter path it saw.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "support/FakeTransport.h"

namespace murvel::testing_support {

// Ids run upwards from firstId and serve as both "id" and "dentId": (3, 2) gives records 3 and 4.
// A count of 0 gives "[]".
inline std::string recordsJson(int firstId, int count) {
    std::string body = "[";
    for (int i = 0; i < count; ++i) {
        if (i) body += ",";
        auto id = std::to_string(firstId + i);
        body += R"({"id": )" + id + R"(, "dentId": )" + id + R"(, "title": "record )" + id + R"("})";
    }
    return body + "]";
}

// Empty parts are kept, so a leading slash yields an empty first part and the indexes used below
// stay fixed: "/a/b" gives "", "a", "b".
inline std::vector<std::string> pathComponents(const std::string& path) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        auto end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        parts.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

class FakeArchive {
public:
    // Answers on `fake` from now on.
    FakeArchive(support::FakeTransport& fake, int size) : state_(std::make_shared<State>()) {
        state_->size = size;
        // The responder holds the state itself rather than this object, so it keeps working if the
        // FakeArchive is destroyed first.
        auto state = state_;
        fake.setResponder([state](const net::Request& request) -> std::optional<net::Result> {
            auto parts = pathComponents(request.url.path());  // "", "Vello", command, session, ...
            if (parts.size() < 4) return std::nullopt;
            std::lock_guard guard(state->lock);
            if (parts[2] == "querycount" && parts.size() == 5) {
                state->filters.push_back(parts[4]);
                return support::FakeTransport::answer(200, std::to_string(state->size));
            }
            if (parts[2] == "query" && parts.size() == 7) {
                state->filters.push_back(parts[4]);
                int offset = std::stoi(parts[5]);
                int chunk = std::stoi(parts[6]);
                // With size 45, offset 40 and chunk 20 this gives 5; at offset 60 the difference
                // is -15 and the count becomes 0, an empty page.
                int count = std::max(0, std::min(chunk, state->size - offset));
                // Offsets start at 0 and ids at 1, hence the added one.
                return support::FakeTransport::answer(200, recordsJson(offset + 1, count));
            }
            return std::nullopt;
        });
    }
    void setSize(int size) {
        std::lock_guard guard(state_->lock);
        state_->size = size;
    }
    // Returns a copy, so the caller can read it without the lock while further requests are
    // recorded.
    std::vector<std::string> filters() const {
        std::lock_guard guard(state_->lock);
        return state_->filters;
    }

private:
    // Shared by the responder and the test's own calls; the lock guards both the size and the
    // filters.
    struct State {
        std::mutex lock;
        int size = 0;
        std::vector<std::string> filters;
    };
    std::shared_ptr<State> state_;
};

}  // namespace murvel::testing_support
