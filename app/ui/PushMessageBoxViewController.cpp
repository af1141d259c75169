#include "ui/PushMessageBoxViewController.h"

#include "ui/HintBoxView.h"

namespace murvel {

int PushMessageBoxViewController::transitionTypeForAction(bool action) { return static_cast<int>(action) ^ 1; }

void PushMessageBoxViewController::showSuccessMessage(const std::string& message, std::function<void()> onClose) {
    showMessage(message, std::move(onClose));
}

void PushMessageBoxViewController::showErrorMessage(const std::string& message, std::function<void()> onClose) {
    showMessage(message, std::move(onClose));
}

void PushMessageBoxViewController::showMessage(const std::string& message, std::function<void()> onClose) {
    auto hint = HintBoxView::hintBoxView(message, {"OK"});
    hint->backgroundBlurRadius(0, 1, gfx::Color::fromWhite(1, 0.4));
    hint->showInView(view(), [onClose = std::move(onClose)](int) {
        if (onClose) onClose();
    });
}

}  // namespace murvel
