// The share sheet: offers items to other applications. Here there are no other applications: present()
// asks every item provider for its item on a worker thread of its own (as the phone's sheet does), records
// what would have been shared (tests read recordedShares()) and tells the completion on the main queue:
// Shared with the items, or Cancelled when a provider answered nothing.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/Value.h"
#include "device/ActivityItemProvider.h"

namespace device {

class ShareSheet {
public:
    enum class Result { Shared, Cancelled };
    struct SharedItem {
        base::Value item;
        std::string subject;
        std::string dataTypeIdentifier;
    };
    using Completion = std::function<void(Result result, const std::vector<SharedItem>& items)>;

    // `subject`, when given, is what mail-like targets use as subject for every item (the sheet's own subject
    // replaces the items').
    static void present(std::vector<std::shared_ptr<ActivityItemProvider>> providers, Completion completion,
                        std::string subject = {});

    static std::vector<std::vector<SharedItem>> recordedShares();
    static void clearRecordedShares();
};

}  // namespace device
