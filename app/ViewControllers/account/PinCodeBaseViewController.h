// The six-digit keypad that the PIN screens share: six rings that fill as digits are typed, the prompt above
// them, the shake of a wrong entry, the haptic ticks and the wait indicator while the backend is asked.
//
// The entry itself (the PIN as a number, the count of digits) belongs to the subclasses: a digit key adds
// `tag % 10` (the "0" key has tag 10), the back key removes the last digit.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/ModalPopupViewController.h"
#include "views/KeyInput.h"

namespace views {
class Button;
class Label;
class View;
}  // namespace views

namespace murvel {

class MurvelWaitView;

class PinCodeBaseViewController : public ModalPopupViewController, public views::KeyInputHandler {
public:
    static constexpr int PinLength = 6;
    static constexpr int BackKeyTag = 11;

    PinCodeBaseViewController();

    void loadView() override;
    void viewDidLoad() override;
    bool prefersStatusBarHidden() const override { return false; }
    views::StatusBarStyle preferredStatusBarStyle() const override {
        return views::StatusBarStyle::LightContent;
    }

    // Dots 1..n filled, the rest shown as rings.
    void setPinDigitProgress(int digits);
    void showWaitAnimation(bool show, std::function<void()> completion);
    void shakeDots(std::function<void()> completion);

    // The keypad's actions.
    virtual void digitButtonPressed(int tag) = 0;
    virtual void backButtonPressed() = 0;
    // The keyboard's digits and Backspace act as the keypad's keys.
    bool keyPressed(const views::KeyPress& press) override;

    // The scene's parts.
    std::shared_ptr<views::Label> pinPromptLabel;
    std::shared_ptr<views::View> dotContainer;
    std::shared_ptr<views::View> keypadContainer;
    std::vector<std::shared_ptr<views::View>> pinDotDigits;
    std::vector<std::shared_ptr<views::View>> pinRingDigits;
    std::vector<std::shared_ptr<views::Button>> keypadButtons;  // digits 1-9, 0, then the back key
    const std::shared_ptr<MurvelWaitView>& waitView() const { return waitView_; }
    bool isShaking() const { return completion_ != nullptr; }

protected:
    // The screen's title above the prompt, and an optional button at the bottom left (Cancel, Log out).
    void setTitleText(const std::string& text);
    std::shared_ptr<views::Button> addCornerButton(const std::string& title, std::function<void()> action);
    void setPrompt(const std::string& text);

private:
    std::shared_ptr<views::Label> titleLabel_;
    std::shared_ptr<MurvelWaitView> waitView_;
    std::function<void()> completion_;
};

// The entry both PIN entry screens keep: the digits typed so far as a number (leading zeros are not kept;
// the six-digit text restores them) and their count.
struct PinEntry {
    int pinCode = 0;
    int digits = 0;
    // False when six digits are typed already.
    bool add(int digit);
    // False when no digit is typed.
    bool removeLast();
    void clear() { pinCode = digits = 0; }
    bool complete() const { return digits == PinCodeBaseViewController::PinLength; }
};

}  // namespace murvel
