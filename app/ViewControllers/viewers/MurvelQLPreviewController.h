// The document preview of a record: the platform's preview with a "Done" button at the left of its bar that
// closes it. The preview file is removed once the preview has gone.
#pragma once

#include <functional>
#include <memory>

#include "device/PreviewController.h"

namespace murvel {

class MurvelQLPreviewController : public device::PreviewController {
public:
    // Called once the preview has been dismissed (the owner removes the file).
    std::function<void()> onDismissed;

    const std::shared_ptr<views::View>& doneButton() const { return doneButton_; }
    void viewDidLoad() override;
    void doneButtonPressed();

private:
    std::shared_ptr<views::View> doneButton_;
};

}  // namespace murvel
