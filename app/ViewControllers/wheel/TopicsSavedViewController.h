// The screen that confirms a topic made from the add menu: the topic's name among the saved topics, and a
// "Done" button that leaves through the unwind segue to the add menu, which closes with it.
#pragma once

#include <memory>
#include <string>

#include "ui/ModalMessageBoxViewController.h"

namespace views {
class Button;
class Label;
}  // namespace views

namespace murvel {

class TopicsSavedViewController : public ModalMessageBoxViewController {
public:
    static constexpr const char* DoneSegue = "Done";
    static constexpr const char* DoneAction = "unwindToSlidingActionMenu_Done:";

    // The name the topic was saved under.
    std::string topicName;

    // "“Name” is among your saved topics."
    static std::string messageFor(const std::string& name);

    void viewDidLoad() override;
    void pressedDone();

    std::shared_ptr<views::Label> titleLabel;
    std::shared_ptr<views::Label> messageLabel;
    std::shared_ptr<views::Button> doneButton;
};

}  // namespace murvel
