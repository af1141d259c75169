#include "ViewControllers/wheel/TopicsSavedViewController.h"

#include "ViewControllers/wheel/WheelDialogStyle.h"
#include "views/Button.h"
#include "views/Label.h"

namespace murvel {

namespace {

constexpr double kSavedBoxWidth = 300;
constexpr double kSavedBoxHeight = 196;

}  // namespace

std::string TopicsSavedViewController::messageFor(const std::string& name) {
    return "\u201c" + name + "\u201d is among your saved topics.";
}

void TopicsSavedViewController::viewDidLoad() {
    ModalMessageBoxViewController::viewDidLoad();
    auto root = view();
    dimBackground(0.55);
    auto box = wheel::box({(root->bounds().width() - kSavedBoxWidth) / 2,
                           (root->bounds().height() - kSavedBoxHeight) / 2, kSavedBoxWidth, kSavedBoxHeight},
                          10);
    placeMessageBox(box);
    titleLabel = wheel::label({20, 26, kSavedBoxWidth - 40, 28}, "Topic saved", 22, true);
    box->addSubview(titleLabel);
    messageLabel = wheel::label({20, 60, kSavedBoxWidth - 40, 56}, messageFor(topicName), 15, false,
                                gfx::Color::fromWhite(1, 0.8));
    messageLabel->setNumberOfLines(3);
    messageLabel->adjustsFontSizeToFitWidth = true;
    messageLabel->minimumScaleFactor = 0.7;
    box->addSubview(messageLabel);
    doneButton = wheel::button({20, kSavedBoxHeight - 20 - 48, kSavedBoxWidth - 40, 48}, "Done", true);
    std::weak_ptr<TopicsSavedViewController> weak =
        std::static_pointer_cast<TopicsSavedViewController>(shared_from_this());
    doneButton->addTarget(
        [weak](views::Control&) {
            if (auto me = weak.lock()) me->pressedDone();
        },
        views::ControlEvent::TouchUpInside);
    box->addSubview(doneButton);
}

void TopicsSavedViewController::pressedDone() {
    performSegue(DoneSegue, nullptr);
}

}  // namespace murvel
