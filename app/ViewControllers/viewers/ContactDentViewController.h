// The full-screen viewer of a contact: the person's picture in a circle, the name, and the contact's details
// as plain text (the record's inline text without its first line). Everything comes from the record itself.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "ViewControllers/viewers/DentViewerBaseViewController.h"

namespace views {
class ImageView;
class Label;
}  // namespace views

namespace murvel {

class ContactDentViewController : public DentViewerBaseViewController {
public:
    static constexpr const char* kStoryboardIdentifier = "ContactDentViewController";

    std::weak_ptr<views::Label> nameLabel;
    std::weak_ptr<views::ImageView> personImageView;
    std::weak_ptr<views::Label> contactTextView;
    double textViewHeight = 0;

    // The details shown: the text after its first line; nothing when the bytes are not UTF-8.
    static std::string contactText(const std::optional<base::Data>& textData);

    void loadView() override;
    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;
    void shareButtonPressed() {}
};

}  // namespace murvel
