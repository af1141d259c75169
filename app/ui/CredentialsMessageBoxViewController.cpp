/*
 * Lays out a fixed-width dialog box in code and carries the steps around it: making its scene from
 * a storyboard, presenting it, focusing a field and marking empty ones. buildBox stacks the parts
 * from top to bottom with one running y, which in the end is the height passed to
 * installCenteredBox. The two buttons lead back through a weak reference to the virtual connect
 * and cancel, so a subclass decides what they do. instantiateScene and presentLoaded are the
 * non-template halves of presentScene and run in that order.
 */
#include "ui/CredentialsMessageBoxViewController.h"

#include "base/Bundle.h"
#include "base/NavigationFaults.h"
#include "base/SharedSelf.h"
#include "views/Button.h"
#include "views/Label.h"
#include "views/LayoutConstraint.h"
#include "views/Storyboard.h"
#include "views/TextField.h"

namespace murvel {

namespace {

constexpr double kBoxWidth = 300;
constexpr double kMargin = 16;
constexpr double kTitleHeight = 24;
constexpr double kFieldHeight = 36;
constexpr double kSpacing = 10;
constexpr double kButtonHeight = 44;

}  // namespace

std::string CredentialsMessageBoxViewController::localized(std::string_view key) {
    return base::Bundle::main().localizedString(key);
}

void CredentialsMessageBoxViewController::cancel(views::Responder*) {
    dismiss(true);
}

void CredentialsMessageBoxViewController::viewDidAppear(bool animated) {
    ModalMessageBoxViewController::viewDidAppear(animated);
    if (!focusOnFirstField_) return;
    // Cleared before the field is looked up, so the request counts once: a later appearance does
    // not move the focus again, and a null first field uses it up too.
    focusOnFirstField_ = false;
    if (auto field = firstField()) field->becomeFirstResponder();
}

std::vector<std::shared_ptr<views::TextField>> CredentialsMessageBoxViewController::buildBox(
    const std::string& title, const std::vector<FieldSetup>& setups,
    const std::shared_ptr<views::View>& extra) {
    dimBackground(0.4);

    // The content is 300 - 2 * 16 = 268 wide. y starts at 20 and is 56 after the title; two fields
    // of 36 + 10 bring it to 148, the gap to 152, and the separator and buttons to a box height of
    // 197 when there is no extra view.
    double inner = kBoxWidth - 2 * kMargin;
    double y = kMargin + 4;
    auto box = views::View::create();
    box->setBackgroundColor(Theme::color(ColorRole::dialogBox));
    box->layer()->setCornerRadius(12);

    auto titleLabel = std::make_shared<views::Label>();
    titleLabel->setFrame({kMargin, y, inner, kTitleHeight});
    titleLabel->setFont(gfx::Font::boldSystemFont(17));
    titleLabel->setTextAlignment(gfx::TextAlignment::center);
    titleLabel->setText(title);
    box->addSubview(titleLabel);
    y += kTitleHeight + 12;

    std::vector<std::shared_ptr<views::TextField>> fields;
    for (const auto& setup : setups) {
        auto field = views::TextField::create({kMargin, y, inner, kFieldHeight});
        field->setBorderStyle(views::TextBorderStyle::Line);
        field->setFont(gfx::Font::systemFont(15));
        field->setPlaceholder(localized(setup.placeholder));
        field->setSecureTextEntry(setup.secure);
        field->keyboardType = setup.keyboardType;
        field->setBackgroundColor(kFilledFieldColor);
        box->addSubview(field);
        fields.push_back(field);
        y += kFieldHeight + kSpacing;
    }
    if (extra) {
        // The extra view keeps its own height, which must therefore be set before the call; its
        // position and width are overwritten.
        extra->setFrame({kMargin, y, inner, extra->frame().height()});
        box->addSubview(extra);
        y += extra->frame().height() + kSpacing;
    }

    y += 4;
    auto separator = views::View::create({0, y, kBoxWidth, 1});
    separator->setBackgroundColor(Theme::color(ColorRole::dialogSeparator));
    box->addSubview(separator);
    auto weak = base::weakSelf(this);
    // y is captured by reference, so both buttons must be made before it moves on past them. They
    // sit one point below it, under the separator.
    auto makeButton = [&](const std::string& key, double x, bool isConnect) {
        auto button = views::Button::create(views::ButtonType::System);
        button->setFrame({x, y + 1, kBoxWidth / 2, kButtonHeight});
        button->setTitle(localized(key), views::ControlState::Normal);
        if (isConnect) button->titleLabel()->setFont(gfx::Font::boldSystemFont(17));
        button->addTarget(
            [weak, isConnect](views::Control& sender) {
                auto self = weak.lock();
                if (!self) return;
                if (isConnect) {
                    self->connect(&sender);
                } else {
                    self->cancel(&sender);
                }
            },
            views::ControlEvent::TouchUpInside);
        box->addSubview(button);
    };
    makeButton("Cancel", 0, false);
    makeButton("Connect", kBoxWidth / 2, true);
    auto divider = views::View::create({kBoxWidth / 2, y + 1, 1, kButtonHeight});
    divider->setBackgroundColor(Theme::color(ColorRole::dialogSeparator));
    box->addSubview(divider);
    y += 1 + kButtonHeight;

    installCenteredBox(box, kBoxWidth, y);
    return fields;
}

// A null field is skipped and does not count as empty, and an empty list gives true. The loop does
// not stop at the first empty field, because those after it have to be repainted too.
bool CredentialsMessageBoxViewController::markEmptyFields(
    std::initializer_list<std::shared_ptr<views::TextField>> fields) {
    bool allFilled = true;
    for (const auto& field : fields) {
        if (!field) continue;
        bool filled = !field->text().empty();
        field->setBackgroundColor(filled ? kFilledFieldColor : kEmptyFieldColor);
        allFilled = allFilled && filled;
    }
    return allFilled;
}

std::shared_ptr<views::ViewController> CredentialsMessageBoxViewController::instantiateScene(
    const std::shared_ptr<views::ViewController>& presenting, const std::string& identifier) {
    if (!presenting) return nullptr;
    std::string storyboard = presenting->storyboardName();
    // The name is tested first, so a controller without a storyboard goes straight to "Main" and
    // hasScene is not asked.
    if (storyboard.empty() || !views::Storyboard::hasScene(storyboard, identifier)) storyboard = "Main";
    auto controller = views::Storyboard(storyboard).instantiate(identifier);
    if (!controller) base::NavigationFaults::report("No scene '%s' to present", identifier.c_str());
    return controller;
}

void CredentialsMessageBoxViewController::presentLoaded(
    const std::shared_ptr<views::ViewController>& presenting,
    const std::shared_ptr<views::ViewController>& controller) {
    // The view is loaded by the time presentScene returns. `presenting` is not checked here, since
    // instantiateScene gives no controller without it.
    presenting->present(controller, true);
    controller->loadViewIfNeeded();
}

}  // namespace murvel
