/*
 * Adds a country and a registration number to the shared pinmark editor and opens them step by
 * step: a name opens the country, a country opens the number, and a number opens the rest of the
 * form. updatedRegistrationNumber works out the two constraint values from country_ and the
 * number's text, and layoutCategoryFields and restShown read them. The focus takes the same path:
 * the picker comes after the name, and the number field once the picker has gone.
 */
#include "ViewControllers/pinmarks/PinmarksCreateVehicleViewController.h"

#include "base/DispatchQueue.h"
#include "base/SharedSelf.h"

namespace murvel {

std::string PinmarksCreateVehicleViewController::infoText() const {
    return "Name your vehicle and give its country and registration number: items that mention the number, "
           "or "
           "one of the phrases, get the pinmark.";
}

void PinmarksCreateVehicleViewController::viewDidLoad() {
    PinmarksCreateViewController::viewDidLoad();
    // The number field keeps its handler and the controller keeps the field, so the handler holds
    // the controller only weakly.
    auto weak = base::weakSelf(this);
    countryField_ = makeField("Country", nullptr);
    registrationNumberField_ = makeField("Registration number", [weak] {
        if (auto s = weak.lock()) s->updatedRegistrationNumber();
    });
    registrationNumberField_->autocapitalizationType = views::TextAutocapitalizationType::AllCharacters;
    registrationNumberField_->returnKeyType = views::ReturnKeyType::Done;
    updatedRegistrationNumber();
}

bool PinmarksCreateVehicleViewController::textFieldShouldBeginEditing(views::TextField& field) {
    // The country is chosen from the picker, not typed.
    if (&field == countryField_.get()) {
        showCountryPicker();
        return false;
    }
    return true;
}

base::Dictionary PinmarksCreateVehicleViewController::pinmarkArguments() const {
    base::Dictionary arguments = PinmarksCreateViewController::pinmarkArguments().copy();
    // The country's key is left out when none is chosen, whereas the number is set even when
    // empty.
    if (country_) arguments.set("countryCode", country_->countryCode());
    arguments.set("registrationNumber", registrationNumberField_->text());
    return arguments;
}

void PinmarksCreateVehicleViewController::populateFieldsWithPinmark(const Pinmark& pinmark) {
    auto code = pinmark.countryCode();
    country_ = code ? Country::withCountryCode(*code) : nullptr;
    countryField_->setText(country_ ? country_->name().value_or(country_->countryCode()) : "");
    registrationNumberField_->setText(pinmark.registrationNumber().value_or(""));
    // Comes after both values are set, since it looks at country_ and the number's text.
    updatedRegistrationNumber();
}

void PinmarksCreateVehicleViewController::focusFieldAfterName() {
    // The base class calls this from the handler of the name field's end of editing, so the picker
    // waits for a later turn of the main queue.
    later([](PinmarksCreateViewController& s) { s.showCountryPicker(); });
}

void PinmarksCreateVehicleViewController::selectedCountry(const CountryPtr& country) {
    country_ = country;
    countryField_->setText(country ? country->name().value_or(country->countryCode()) : "");
    updatedRegistrationNumber();
}

void PinmarksCreateVehicleViewController::countryPickerDidHide() {
    // The number is next once the country is done with; when the picker went away because the person began
    // editing another field (the name again), that field keeps the focus.
    if (currentTextField()) return;
    registrationNumberField_->becomeFirstResponder();
}

void PinmarksCreateVehicleViewController::updatedRegistrationNumber() {
    // A number without a country counts as missing, so the rest stays closed even if text is
    // there. No country gives 749 and 748, a country without a number 250 and 748, and both
    // together 250 and 250.
    if (!country_) {
        countryConstraint_ = 749;
        registrationNumberConstraint_ = 748;
    } else {
        countryConstraint_ = 250;
        registrationNumberConstraint_ = registrationNumberField_->text().empty() ? 748 : 250;
    }
    if (isViewLoaded()) view()->setNeedsLayout();
}

double PinmarksCreateVehicleViewController::layoutCategoryFields(double y, double width) {
    double inner = width - 40;
    bool named = nameConstraint() == 250;
    countryField_->setFrame({20, y, inner, 44});
    countryField_->setAlpha(named ? 1 : 0.35);
    countryField_->setUserInteractionEnabled(named);
    y += 56;
    // The number follows once a country is chosen.
    bool numberShown = named && countryConstraint_ == 250;
    registrationNumberField_->setFrame({20, y, inner, 44});
    registrationNumberField_->setAlpha(numberShown ? 1 : 0.35);
    registrationNumberField_->setUserInteractionEnabled(numberShown);
    // The next section's top: the number field's 44 and a gap of 20.
    return y + 64;
}

}  // namespace murvel
