// The terms and conditions that the account page asks the person to accept: a page of text with "Decline"
// and "Accept", each of which closes it and tells the page (through its unwind actions) what was chosen.
#pragma once

#include <functional>
#include <memory>

#include "ui/PortraitBaseViewController.h"

namespace murvel {

class XmlLabel;

class TermsViewController : public PortraitBaseViewController {
public:
    static const char* termsMarkup();

    void loadView() override;
    void viewDidLoad() override;
    // Closes the page; `accepted` tells which button it was.
    void choose(bool accepted);

    std::function<void(bool accepted)> onChoice;
    std::shared_ptr<XmlLabel> termsLabel;
};

}  // namespace murvel
