// An item that the share sheet asks for its data only when the person has picked a target: it answers a
// placeholder at once and the real item later, on the sheet's worker thread (item() may block there).
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "base/Value.h"

namespace gfx {
class Image;
}

namespace device {

class ActivityItemProvider {
public:
    explicit ActivityItemProvider(base::Value placeholderItem)
        : placeholderItem_(std::move(placeholderItem)) {}
    virtual ~ActivityItemProvider() = default;

    const base::Value& placeholderItem() const { return placeholderItem_; }
    // The data or text to share, produced on the share sheet's worker thread; nothing cancels the share.
    virtual std::optional<base::Value> item() = 0;
    // What mail-like targets use as subject; the type identifier of the item's data; the sheet's thumbnail.
    virtual std::string subject() const { return {}; }
    virtual std::string dataTypeIdentifier() const { return {}; }
    virtual std::shared_ptr<gfx::Image> thumbnailImage() const { return nullptr; }

private:
    base::Value placeholderItem_;
};

}  // namespace device
