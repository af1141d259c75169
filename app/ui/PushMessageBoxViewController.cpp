/*
 * Supplies the default directions for the push animator and shows a step's messages as a hint box
 * over its own view. The success and error calls both lead to showMessage, which places the hint,
 * shows it and passes its closing on to the caller.
 */
#include "ui/PushMessageBoxViewController.h"

#include "ui/HintBoxView.h"

namespace murvel {

namespace {
// The part of a dialog its title takes.
constexpr double pushedMessageTitleHeight = 60;
}  // namespace

int PushMessageBoxViewController::transitionTypeForAction(bool action) {
    // Flips the flag: true gives 1 ^ 1 = 0, false gives 0 ^ 1 = 1.
    return static_cast<int>(action) ^ 1;
}

void PushMessageBoxViewController::showSuccessMessage(const std::string& message,
                                                      std::function<void()> onClose) {
    showMessage(message, std::move(onClose));
}

void PushMessageBoxViewController::showErrorMessage(const std::string& message,
                                                    std::function<void()> onClose) {
    showMessage(message, std::move(onClose));
}

void PushMessageBoxViewController::showMessage(const std::string& message, std::function<void()> onClose) {
    auto hint = HintBoxView::hintBoxView(message, {"OK"});
    hint->backgroundBlurRadius(0, 1, gfx::Color::white().withAlpha(0.4));
    // Below the dialog's title, which says what the message is about, rather than over it.
    if (auto box = messageBoxView(); box && box->superview()) {
        gfx::Rect frame = box->convertRectTo(box->bounds(), view().get());
        // The middle of the part below the title: a box from 100 to 400 gives (100 + 60 + 400) / 2
        // = 280.
        hint->centerAt((frame.minY() + pushedMessageTitleHeight + frame.maxY()) / 2, HintBoxView::NoPointer,
                       HintBoxView::NoPointer);
    }
    hint->showInView(view(), [onClose = std::move(onClose)](int) {
        // An empty callback is allowed.
        if (onClose) onClose();
    });
}

}  // namespace murvel
