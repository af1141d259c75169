/*
 * Lays out a centred message box over a dimmed background and turns its two buttons into segues.
 * viewDidLoad builds everything once, and each button reaches the controller through a weak
 * pointer, so the view does not keep its owner alive.
 */
#include "ViewControllers/topics/TopicsMessageBoxViewController.h"

#include "ViewControllers/wheel/WheelDialogStyle.h"
#include "base/SharedSelf.h"
#include "views/Button.h"
#include "views/Label.h"

namespace murvel {

namespace {

constexpr double kTopicsBoxWidth = 300;
constexpr double kTopicsBoxHeight = 190;

}  // namespace

void TopicsMessageBoxViewController::viewDidLoad() {
    ModalMessageBoxViewController::viewDidLoad();
    auto root = view();
    dimBackground(0.55);
    auto box =
        wheel::box({(root->bounds().width() - kTopicsBoxWidth) / 2,
                    (root->bounds().height() - kTopicsBoxHeight) / 2, kTopicsBoxWidth, kTopicsBoxHeight},
                   10);
    placeMessageBox(box);
    messageLabel = wheel::label({24, 30, kTopicsBoxWidth - 48, 90}, "", 20, true);
    messageLabel->setNumberOfLines(3);
    // The text and the confirm title are read only here, so both must be set before the view
    // loads.
    if (message) messageLabel->setText(*message);
    box->addSubview(messageLabel);
    auto weak = base::weakSelf(this);
    wheel::buttonRow(
        *box, 124, kTopicsBoxWidth, confirmTitle,
        [weak] {
            if (auto me = weak.lock()) me->pressedCancel();
        },
        [weak] {
            if (auto me = weak.lock()) me->pressedOK();
        });
}

void TopicsMessageBoxViewController::pressedOK() {
    performSegue(OKSegue, nullptr);
}

void TopicsMessageBoxViewController::pressedCancel() {
    performSegue(CancelSegue, nullptr);
}

}  // namespace murvel
