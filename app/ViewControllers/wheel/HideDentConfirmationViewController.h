// The message box that asks to confirm hiding the selected records, gives them the hide tag on the backend
// ("addtagtodents") and tells its delegate once the box has closed after a success. Success means the backend
// tagged every record sent: its answer is exactly their number. A failure shows the error mark and leaves the
// box open with both buttons usable again.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Vello/AnswerDelivery.h"
#include "model/Dent.h"
#include "ui/ModalMessageBoxViewController.h"

namespace views {
class Button;
class Label;
class View;
}  // namespace views

namespace murvel {

class MurvelActivityIndicator;
class StringVelloRetriever;

class HideDentConfirmationDelegate {
public:
    virtual ~HideDentConfirmationDelegate() = default;
    virtual void hideDentCompleted() = 0;
};

class HideDentConfirmationViewController : public ModalMessageBoxViewController {
public:
    static constexpr const char* kSceneIdentifier = "HideDentConfirmationViewController";
    static constexpr const char* HideTag = "murvel:hide";

    std::weak_ptr<HideDentConfirmationDelegate> delegate;
    std::vector<DentPtr> selection;
    int numberOfTaggedDents() const { return numberOfTaggedDents_; }
    const std::shared_ptr<StringVelloRetriever>& hideDentsRetriever() const { return hideRequest_.request; }

    // "Hide 1 item?" or "Hide %d items?".
    static std::string confirmText(std::size_t count);
    // Whether the backend's answer says that all `count` records were tagged.
    static bool isCompleteAnswer(const std::optional<std::string>& answer, int count);

    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;

    void pressedHideButton();
    void pressedCancelButton();
    void tagDents(const std::vector<DentPtr>& dents, const std::string& tag);
    void hideSucceeded();
    void hideFailed();

    std::shared_ptr<views::Label> confirmLabel;
    std::shared_ptr<views::Label> errorMark;
    std::shared_ptr<views::Button> cancelButton;
    std::shared_ptr<views::Button> hideButton;
    std::shared_ptr<MurvelActivityIndicator> activityIndicator;
    std::shared_ptr<views::View> topFadeView;
    std::shared_ptr<views::View> bottomFadeView;

private:
    void setButtonsEnabled(bool enabled);
    void answered(const std::shared_ptr<StringVelloRetriever>& request);

    int numberOfTaggedDents_ = 0;
    RequestSlot<StringVelloRetriever> hideRequest_;
};

}  // namespace murvel
