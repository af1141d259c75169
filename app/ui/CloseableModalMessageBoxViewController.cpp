/*
 * Adds an even glow-like shadow around the message box once the view has loaded, and dismisses the
 * box with animation when the close button is pressed.
 */
#include "ui/CloseableModalMessageBoxViewController.h"

#include "views/Layer.h"
#include "views/View.h"

namespace murvel {

void CloseableModalMessageBoxViewController::viewDidLoad() {
    ModalMessageBoxViewController::viewDidLoad();
    if (auto box = messageBoxView()) {
        auto& layer = box->layer();
        layer->setShadowOpacity(0.4);
        // With no offset the shadow spreads equally to all sides.
        layer->setShadowOffset({0, 0});
        layer->setShadowRadius(8);
    }
}

void CloseableModalMessageBoxViewController::closeButtonPressed(views::Responder*) {
    dismiss(true);
}

}  // namespace murvel
