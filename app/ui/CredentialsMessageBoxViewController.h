// Common ground of the small dialogs that ask for an account's credentials: the box with its title, text
// fields, an optional extra control and the Cancel / Connect buttons; the red marking of fields left empty;
// and the focus on the first field once the dialog has appeared. Subclasses say what connect and cancel do.
#pragma once

#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "gfx/Color.h"
#include "ui/ModalMessageBoxViewController.h"
#include "ui/Theme.h"
#include "views/TextField.h"

namespace views {
class Responder;
}  // namespace views

namespace murvel {

class CredentialsMessageBoxViewController : public ModalMessageBoxViewController {
public:
    static constexpr gfx::Color kFilledFieldColor = gfx::Color::white();
    static inline const gfx::Color kEmptyFieldColor = Theme::color(ColorRole::emptyField);

    virtual void connect(views::Responder* sender) = 0;
    virtual void cancel(views::Responder* sender);

    void viewDidAppear(bool animated) override;

    bool focusOnFirstField() const { return focusOnFirstField_; }
    void setFocusOnFirstField(bool focus) { focusOnFirstField_ = focus; }

protected:
    struct FieldSetup {
        std::string placeholder;
        bool secure = false;
        views::KeyboardType keyboardType = views::KeyboardType::Default;
    };

    // The field that takes the focus once the dialog has appeared.
    virtual std::shared_ptr<views::TextField> firstField() const = 0;

    // Builds the scene: a dimmed background and the box, centred and kept above the keyboard, with the title,
    // one text field for each entry of `setups` (returned in order), `extra` (when given) below them, and the
    // two buttons.
    std::vector<std::shared_ptr<views::TextField>> buildBox(const std::string& title,
                                                            const std::vector<FieldSetup>& setups,
                                                            const std::shared_ptr<views::View>& extra);

    // The text for a localization key (the key itself by default).
    static std::string localized(std::string_view key);

    // Paints each field white when it holds text and red when it is empty; true when all hold text.
    static bool markEmptyFields(std::initializer_list<std::shared_ptr<views::TextField>> fields);

    // Makes the scene `identifier` from the presenting controller's storyboard and presents it, animated. A
    // screen of a storyboard of its own (the apps screen, the onboarding's pages) takes the dialog from the
    // main storyboard, which holds the dialogs every screen shares. Null (and a navigation fault) when
    // neither has the scene.
    template <class T>
    static std::shared_ptr<T> presentScene(const std::shared_ptr<views::ViewController>& presenting,
                                           const std::string& identifier) {
        auto controller = std::dynamic_pointer_cast<T>(instantiateScene(presenting, identifier));
        if (controller) presentLoaded(presenting, controller);
        return controller;
    }

private:
    static std::shared_ptr<views::ViewController> instantiateScene(
        const std::shared_ptr<views::ViewController>& presenting, const std::string& identifier);
    static void presentLoaded(const std::shared_ptr<views::ViewController>& presenting,
                              const std::shared_ptr<views::ViewController>& controller);

    bool focusOnFirstField_ = false;
};

}  // namespace murvel
