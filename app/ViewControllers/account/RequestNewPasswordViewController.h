// The password reset dialog of the account screen: sends "resetpassword" for the signed-in account's e-mail
// address (the credentials', else the "email" preference), as stored, and says whether the link went out.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "Vello/AnswerDelivery.h"
#include "ViewControllers/account/AccountDeletion.h"

namespace murvel {

class RequestNewPasswordViewController : public AccountMessageBoxStep {
public:
    static constexpr const char* SceneName = "RequestNewPasswordViewController";
    static constexpr const char* NavigationSceneName = "RequestNewPasswordNavigation";

    void viewDidLoad() override;
    int transitionTypeForAction(bool action) override;

    static std::optional<std::string> getEMailAddress();
    void initiateResetPassword();

    const std::shared_ptr<HintBoxView>& registerHintBoxView() const { return registerHintBoxView_; }
    const std::shared_ptr<StringVelloRetriever>& resetRetriever() const { return resetRequest_.request; }

private:
    void answered(const std::shared_ptr<StringVelloRetriever>& request);
    void close();

    std::shared_ptr<HintBoxView> registerHintBoxView_;
    RequestSlot<StringVelloRetriever> resetRequest_;
};

}  // namespace murvel
