// The item and data source of the document preview: one file and the title shown above it.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "device/PreviewController.h"

namespace murvel {

class DentPreviewItem : public device::PreviewItem, public std::enable_shared_from_this<DentPreviewItem> {
public:
    DentPreviewItem(std::filesystem::path url, std::optional<std::string> title)
        : previewItemURL_(std::move(url)), previewItemTitle_(std::move(title)) {}

    std::filesystem::path previewItemURL() const override { return previewItemURL_; }
    std::optional<std::string> previewItemTitle() const override { return previewItemTitle_; }

    int numberOfPreviewItems() const { return 1; }
    // The one item, whatever the index.
    std::shared_ptr<DentPreviewItem> previewItemAtIndex(long) { return shared_from_this(); }
    void previewControllerDidDismiss() {}

private:
    std::filesystem::path previewItemURL_;
    std::optional<std::string> previewItemTitle_;
};

}  // namespace murvel
