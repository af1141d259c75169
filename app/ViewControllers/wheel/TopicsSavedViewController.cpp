/*
 * Builds a small message box whose height follows the length of the topic's name, and leaves
 * through a segue when "Done" is pressed. The name is read once, while the view loads, so it must
 * be set before that.
 */
#include "ViewControllers/wheel/TopicsSavedViewController.h"

#include <algorithm>
#include <cmath>

#include "ViewControllers/wheel/WheelDialogStyle.h"
#include "base/SharedSelf.h"
#include "views/Button.h"
#include "views/Label.h"

namespace murvel {

namespace {

constexpr double kSavedBoxWidth = 300;
constexpr double kMessageTop = 60;
constexpr double kMessageLines = 5;

}  // namespace

std::string TopicsSavedViewController::messageFor(const std::string& name) {
    return "\u201c" + name + "\u201d is among your saved topics.";
}

void TopicsSavedViewController::viewDidLoad() {
    ModalMessageBoxViewController::viewDidLoad();
    auto root = view();
    dimBackground(0.55);
    // The message takes the lines the topic's name needs (a very long name ends in an ellipsis on the last
    // one), and the box grows with it, so that no line is cut.
    messageLabel = wheel::label({20, kMessageTop, kSavedBoxWidth - 40, 0}, messageFor(topicName), 15, false,
                                gfx::Color::white().withAlpha(0.8));
    messageLabel->setNumberOfLines(kMessageLines);
    // The text is measured at the 260 it will have and rounded up, with 20 as the least height. A
    // measured 53.4 becomes 54, so the box is 60 + 54 + 20 + 48 + 20 = 202 high and the button
    // starts at 134, 20 below the message.
    const double messageHeight =
        std::max(20.0, std::ceil(messageLabel->sizeThatFits({kSavedBoxWidth - 40, 0}).height));
    messageLabel->setFrame({20, kMessageTop, kSavedBoxWidth - 40, messageHeight});
    const double boxHeight = kMessageTop + messageHeight + 20 + 48 + 20;
    auto box = wheel::box({(root->bounds().width() - kSavedBoxWidth) / 2,
                           (root->bounds().height() - boxHeight) / 2, kSavedBoxWidth, boxHeight},
                          10);
    placeMessageBox(box);
    titleLabel = wheel::label({20, 26, kSavedBoxWidth - 40, 28}, "Topic saved", 22, true);
    box->addSubview(titleLabel);
    box->addSubview(messageLabel);
    doneButton = wheel::button({20, boxHeight - 20 - 48, kSavedBoxWidth - 40, 48}, "Done", true);
    auto weak = base::weakSelf(this);
    doneButton->addTarget(
        [weak](views::Control&) {
            if (auto me = weak.lock()) me->pressedDone();
        },
        views::ControlEvent::TouchUpInside);
    box->addSubview(doneButton);
}

// The box does not dismiss itself: the unwind handler of the add menu closes both screens.
void TopicsSavedViewController::pressedDone() {
    performSegue(DoneSegue, nullptr);
}

}  // namespace murvel
