#include "device/ShareSheet.h"

#include <mutex>
#include <thread>

#include "base/DispatchQueue.h"

namespace device {

namespace {

std::mutex& recordLock() {
    static std::mutex mutex;
    return mutex;
}

std::vector<std::vector<ShareSheet::SharedItem>>& recorded() {
    static std::vector<std::vector<ShareSheet::SharedItem>> shares;
    return shares;
}

}  // namespace

void ShareSheet::present(std::vector<std::shared_ptr<ActivityItemProvider>> providers, Completion completion,
                         std::string subject) {
    std::thread([providers = std::move(providers), completion = std::move(completion), subject = std::move(subject)] {
        std::vector<SharedItem> items;
        Result result = Result::Shared;
        for (const auto& provider : providers) {
            auto item = provider->item();
            if (!item) {
                result = Result::Cancelled;
                items.clear();
                break;
            }
            items.push_back({std::move(*item), subject.empty() ? provider->subject() : subject, provider->dataTypeIdentifier()});
        }
        if (result == Result::Shared) {
            std::lock_guard guard(recordLock());
            recorded().push_back(items);
        }
        base::DispatchQueue::main()->async([completion, result, items] {
            if (completion) completion(result, items);
        });
    }).detach();
}

std::vector<std::vector<ShareSheet::SharedItem>> ShareSheet::recordedShares() {
    std::lock_guard guard(recordLock());
    return recorded();
}

void ShareSheet::clearRecordedShares() {
    std::lock_guard guard(recordLock());
    recorded().clear();
}

}  // namespace device
