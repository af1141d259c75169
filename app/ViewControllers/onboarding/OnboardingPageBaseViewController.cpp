/*
 * Gives a page's stage name and its visible event a fallback that logs an error with the object's
 * run-time class, so a page that overrides neither still runs, under an empty stage name.
 */
#include "ViewControllers/onboarding/OnboardingPageBaseViewController.h"

#include <typeinfo>

#include "base/Log.h"

namespace murvel {

std::string OnboardingPageBaseViewController::stageName() const {
    reportError("stageName");
    return "";
}

void OnboardingPageBaseViewController::viewBecameVisible() {
    reportError("viewBecameVisible");
}

void OnboardingPageBaseViewController::reportError(const std::string& function) const {
    base::Log::error("ERROR: Class '%s' failed to override OnboardingPageBaseViewController function '%s'.",
                     typeid(*this).name(), function.c_str());
}

}  // namespace murvel
