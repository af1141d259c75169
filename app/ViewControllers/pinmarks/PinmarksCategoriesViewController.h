// The choice of a new pinmark's category: vehicle, residence or another kind, each leading to its editor.
#pragma once

#include <memory>

#include "views/ViewController.h"

namespace views {
class Button;
}

namespace murvel {

class PinmarksCategoriesViewController : public views::ViewController {
public:
    static constexpr const char* kSceneIdentifier = "PinmarksCategoriesViewController";
    static constexpr const char* VehicleSegue = "CreateVehicleSegue";
    static constexpr const char* ResidenceSegue = "CreateResidenceSegue";
    static constexpr const char* OtherSegue = "CreateOtherSegue";

    void loadView() override;
    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;
    void cancel() { dismiss(true); }

    const std::shared_ptr<views::View>& infoView() const { return infoView_; }
    // The choices in order: vehicle, residence, something else.
    const std::vector<std::shared_ptr<views::Button>>& choices() const { return choices_; }

private:
    std::shared_ptr<views::View> bar_, infoView_;
    std::shared_ptr<views::Button> cancelButton_;
    std::vector<std::shared_ptr<views::Button>> choices_;
};

}  // namespace murvel
