// The confirmation box of saving and deleting topics: the message the topics view set, a Cancel and an OK
// button. Each button closes the box by its unwind segue ("OK" or "Cancel") to the topics view's action.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "ui/ModalMessageBoxViewController.h"

namespace views {
class Label;
}

namespace murvel {

class TopicsMessageBoxViewController : public ModalMessageBoxViewController {
public:
    static constexpr const char* OKSegue = "OK";
    static constexpr const char* CancelSegue = "Cancel";

    std::optional<std::string> message;
    std::shared_ptr<views::Label> messageLabel;
    // The confirm button's title ("Save" or "Delete"; "OK" by default).
    std::string confirmTitle = "OK";

    void viewDidLoad() override;
    void pressedOK();
    void pressedCancel();
};

}  // namespace murvel
