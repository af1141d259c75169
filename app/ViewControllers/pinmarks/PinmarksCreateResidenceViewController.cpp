/*
 * Adds an address to the shared pinmark editor. Edits of the street, postal code and town and the
 * choice of a country all end in updatedAddress, which stores 250 in addressConstraint_ when the
 * four parts are there and 750 otherwise; the base class learns of it through restShown at the
 * next layout. The country field isn't typed in: it opens the picker, country_ holds the choice,
 * and the field only displays it.
 */
#include "ViewControllers/pinmarks/PinmarksCreateResidenceViewController.h"

#include "base/DispatchQueue.h"
#include "base/SharedSelf.h"

namespace murvel {

std::string PinmarksCreateResidenceViewController::infoText() const {
    return "Name your home and give its address: items that mention the street, or one of the phrases, get "
           "the "
           "pinmark.";
}

void PinmarksCreateResidenceViewController::viewDidLoad() {
    PinmarksCreateViewController::viewDidLoad();
    // The fields keep this callback and the controller keeps the fields, so the callback holds the
    // controller only weakly.
    auto weak = base::weakSelf(this);
    auto changed = [weak] {
        if (auto s = weak.lock()) s->updatedAddress();
    };
    thoroughfareField_ = makeField("Street and number", changed);
    postalCodeField_ = makeField("Postal code", changed);
    localityField_ = makeField("Town", changed);
    countryField_ = makeField("Country", nullptr);
    updatedAddress();
}

bool PinmarksCreateResidenceViewController::textFieldShouldBeginEditing(views::TextField& field) {
    if (&field == countryField_.get()) {
        showCountryPicker();
        // Refusing to begin keeps the keyboard away while the picker comes up.
        return false;
    }
    return true;
}

base::Dictionary PinmarksCreateResidenceViewController::pinmarkArguments() const {
    base::Dictionary arguments = PinmarksCreateViewController::pinmarkArguments().copy();
    arguments.set("thoroughfare", thoroughfareField_->text());
    arguments.set("locality", localityField_->text());
    arguments.set("postalCode", postalCodeField_->text());
    // Without a country the key is left out, whereas the three texts are set even when empty.
    if (country_) arguments.set("countryCode", country_->countryCode());
    return arguments;
}

void PinmarksCreateResidenceViewController::populateFieldsWithPinmark(const Pinmark& pinmark) {
    thoroughfareField_->setText(pinmark.thoroughfare().value_or(""));
    localityField_->setText(pinmark.locality().value_or(""));
    postalCodeField_->setText(pinmark.postalCode().value_or(""));
    auto code = pinmark.countryCode();
    country_ = code ? Country::withCountryCode(*code) : nullptr;
    // A country without a name in the current locale is shown by its code.
    countryField_->setText(country_ ? country_->name().value_or(country_->countryCode()) : "");
    // Has to come after all four values are in place, since it looks at each of them.
    updatedAddress();
}

void PinmarksCreateResidenceViewController::focusFieldAfterName() {
    later([](PinmarksCreateViewController& s) {
        // The cast holds because later hands back the same object it was called on.
        static_cast<PinmarksCreateResidenceViewController&>(s).thoroughfareField_->becomeFirstResponder();
    });
}

void PinmarksCreateResidenceViewController::selectedCountry(const CountryPtr& country) {
    country_ = country;
    countryField_->setText(country ? country->name().value_or(country->countryCode()) : "");
    updatedAddress();
}

void PinmarksCreateResidenceViewController::updatedAddress() {
    bool complete = !thoroughfareField_->text().empty() && !localityField_->text().empty() &&
                    !postalCodeField_->text().empty() && country_ != nullptr;
    addressConstraint_ = complete ? 250 : 750;
    if (isViewLoaded()) view()->setNeedsLayout();
}

bool PinmarksCreateResidenceViewController::textFieldShouldReturn(views::TextField& field) {
    PinmarksCreateViewController::textFieldShouldReturn(field);
    // Only compared with the fields and never dereferenced, so it needn't keep the field alive.
    views::TextField* from = &field;
    // The base class has just queued the field's resigning on the main queue; this is queued after
    // it, so the next field takes the focus once the old one has given it up.
    later([from](PinmarksCreateViewController& s) {
        auto& me = static_cast<PinmarksCreateResidenceViewController&>(s);
        // The order of entry: street, postal code, town, country.
        if (from == me.thoroughfareField_.get())
            me.postalCodeField_->becomeFirstResponder();
        else if (from == me.postalCodeField_.get())
            me.localityField_->becomeFirstResponder();
        else if (from == me.localityField_.get())
            me.showCountryPicker();
    });
    return true;
}

double PinmarksCreateResidenceViewController::layoutCategoryFields(double y, double width) {
    double inner = width - 40;
    bool named = nameConstraint() == 250;
    for (const auto& field : {thoroughfareField_, postalCodeField_, localityField_, countryField_}) {
        // Without a name the address is dimmed and takes no touches.
        field->setAlpha(named ? 1 : 0.35);
        field->setUserInteractionEnabled(named);
    }
    thoroughfareField_->setFrame({20, y, inner, 44});
    y += 56;
    // For a width of 390, inner is 350 and half 169: the postal code gets 135.2, and the town
    // starts at 167.2 with the remaining 202.8, so that the row ends at 370 like the fields above
    // and below.
    double half = (inner - 12) / 2;
    postalCodeField_->setFrame({20, y, half * 0.8, 44});
    localityField_->setFrame({20 + half * 0.8 + 12, y, inner - half * 0.8 - 12, 44});
    y += 56;
    countryField_->setFrame({20, y, inner, 44});
    // The next section's top: the field's 44 and a gap of 20.
    return y + 64;
}

}  // namespace murvel
