// The editor of a vehicle pinmark: after the name, the country (from the picker), then the registration
// number.
#pragma once

#include "ViewControllers/pinmarks/PinmarksCreateViewController.h"

namespace murvel {

// Plugs into the base editor through its overrides and keeps two states of its own, one for the
// country and one for the number, where the number's state depends on the country's.
class PinmarksCreateVehicleViewController : public PinmarksCreateViewController {
public:
    static constexpr const char* kSceneIdentifier = "PinmarksCreateVehicleViewController";

    std::string pinmarkCategory() const override { return "vehicle"; }
    base::Dictionary pinmarkArguments() const override;
    void populateFieldsWithPinmark(const Pinmark& pinmark) override;
    void focusFieldAfterName() override;
    void selectedCountry(const CountryPtr& country) override;
    void countryPickerDidHide() override;
    bool textFieldShouldBeginEditing(views::TextField& field) override;
    void viewDidLoad() override;

    // Has to run after any change to country_ or to the number's text, because the layout and
    // restShown rely on the values it stores.
    void updatedRegistrationNumber();

    const CountryPtr& country() const { return country_; }
    const std::shared_ptr<views::TextField>& countryField() const { return countryField_; }
    const std::shared_ptr<views::TextField>& registrationNumberField() const {
        return registrationNumberField_;
    }
    double countryConstraint() const { return countryConstraint_; }
    double registrationNumberConstraint() const { return registrationNumberConstraint_; }

protected:
    std::string infoText() const override;
    double layoutCategoryFields(double y, double width) override;
    // Testing the number alone is enough, since it gets 250 only when a country is chosen too.
    bool restShown() const override { return registrationNumberConstraint_ == 250; }

private:
    // Null until a country is picked or comes with a loaded pinmark; countryField_ only displays
    // it.
    CountryPtr country_;
    std::shared_ptr<views::TextField> countryField_;
    std::shared_ptr<views::TextField> registrationNumberField_;
    // 749 without a country, 250 with one.
    double countryConstraint_ = 749;
    // 748 until country and number are both there, then 250.
    double registrationNumberConstraint_ = 748;
};

}  // namespace murvel
