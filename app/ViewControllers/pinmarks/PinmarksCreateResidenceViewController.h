// The editor of a residence pinmark: after the name, the street, the postal code, the town and the country.
#pragma once

#include "ViewControllers/pinmarks/PinmarksCreateViewController.h"

namespace murvel {

// Plugs into the base editor through its overrides: the base class decides when they run, and this
// class supplies the address fields, their values and the answer to whether the form may open
// further.
class PinmarksCreateResidenceViewController : public PinmarksCreateViewController {
public:
    static constexpr const char* kSceneIdentifier = "PinmarksCreateResidenceViewController";

    std::string pinmarkCategory() const override { return "residence"; }
    base::Dictionary pinmarkArguments() const override;
    void populateFieldsWithPinmark(const Pinmark& pinmark) override;
    void focusFieldAfterName() override;
    void selectedCountry(const CountryPtr& country) override;
    bool textFieldShouldReturn(views::TextField& field) override;
    bool textFieldShouldBeginEditing(views::TextField& field) override;
    void viewDidLoad() override;

    // Has to run after any change to country_ or to the three texts, because restShown relies on
    // the value it stores.
    void updatedAddress();

    const CountryPtr& country() const { return country_; }
    const std::shared_ptr<views::TextField>& thoroughfareField() const { return thoroughfareField_; }
    const std::shared_ptr<views::TextField>& localityField() const { return localityField_; }
    const std::shared_ptr<views::TextField>& postalCodeField() const { return postalCodeField_; }
    const std::shared_ptr<views::TextField>& countryField() const { return countryField_; }
    double addressConstraint() const { return addressConstraint_; }

protected:
    std::string infoText() const override;
    double layoutCategoryFields(double y, double width) override;
    // An exact comparison is enough, as only 250 and 750 are ever stored.
    bool restShown() const override { return addressConstraint_ == 250; }

private:
    // Null until a country is picked or comes with a loaded pinmark.
    CountryPtr country_;
    std::shared_ptr<views::TextField> thoroughfareField_, localityField_, postalCodeField_, countryField_;
    // 750 while a part of the address is missing, 250 once it is complete.
    double addressConstraint_ = 750;
};

}  // namespace murvel
