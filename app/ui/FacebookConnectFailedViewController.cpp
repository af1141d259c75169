/*
 * Builds a small modal message box entirely in code and presents it from another controller.
 * Presentation registers the scene on demand, instantiates it by identifier and then makes sure
 * the view is loaded, which is what runs the layout. The layout stacks title, message, separator
 * and button downwards with one running offset, and that offset ends up as the height of the box.
 * A tap on the button goes to the inherited close handling through a weak reference.
 */
#include "ui/FacebookConnectFailedViewController.h"

#include "base/Bundle.h"
#include "base/SharedSelf.h"
#include "ui/Theme.h"
#include "views/Button.h"
#include "views/Label.h"
#include "views/LayoutConstraint.h"
#include "views/Storyboard.h"

namespace murvel {

namespace {
constexpr double FacebookBoxWidth = 290;
constexpr double FacebookBoxMargin = 20;
constexpr double FacebookButtonHeight = 46;
}  // namespace

void FacebookConnectFailedViewController::registerScene() {
    views::Storyboard::registerScene(kStoryboard, kSceneIdentifier,
                                     [] { return std::make_shared<FacebookConnectFailedViewController>(); });
}

std::shared_ptr<FacebookConnectFailedViewController> FacebookConnectFailedViewController::presentFrom(
    const std::shared_ptr<views::ViewController>& presenting) {
    if (!presenting) return nullptr;
    // Registers only when the scene is absent, so repeated presentations reuse the first
    // registration.
    if (!views::Storyboard::hasScene(kStoryboard, kSceneIdentifier)) registerScene();
    // The cast gives null when the identifier yields a controller of another class; nothing is
    // presented then.
    auto controller = std::dynamic_pointer_cast<FacebookConnectFailedViewController>(
        views::Storyboard(kStoryboard).instantiate(kSceneIdentifier));
    if (!controller) return nullptr;
    presenting->present(controller, true);
    controller->loadViewIfNeeded();
    return controller;
}

std::string FacebookConnectFailedViewController::title() {
    return base::Bundle::main().localizedString("Facebook is not connected");
}

std::string FacebookConnectFailedViewController::message() {
    return base::Bundle::main().localizedString(
        "Facebook did not let Murvel connect your account just now. This is usually a passing problem at "
        "Facebook: "
        "please try to add Facebook again in a little while.");
}

void FacebookConnectFailedViewController::viewDidLoad() {
    dimBackground(0.4);

    const double inner = FacebookBoxWidth - 2 * FacebookBoxMargin;
    // The next free vertical position inside the box. It starts at 24, and the title moves it to
    // 24 + 24 + 10 = 58.
    double y = FacebookBoxMargin + 4;
    auto box = views::View::create();
    box->setBackgroundColor(Theme::color(ColorRole::dialogBox));
    box->layer()->setCornerRadius(12);

    auto titleLabel = std::make_shared<views::Label>();
    titleLabel->setFont(gfx::Font::boldSystemFont(17));
    titleLabel->setTextAlignment(gfx::TextAlignment::center);
    titleLabel->setText(title());
    titleLabel->setFrame({FacebookBoxMargin, y, inner, 24});
    box->addSubview(titleLabel);
    y += 24 + 10;

    auto messageLabel = std::make_shared<views::Label>();
    messageLabel->setFont(gfx::Font::systemFont(15));
    messageLabel->setTextAlignment(gfx::TextAlignment::center);
    messageLabel->setNumberOfLines(0);
    messageLabel->setText(message());
    // Measured at the inner width, 290 - 2 x 20 = 250, so a longer translation makes the box
    // taller instead of being cut.
    const double height = messageLabel->sizeThatFits({inner, 1000}).height;
    messageLabel->setFrame({FacebookBoxMargin, y, inner, height});
    box->addSubview(messageLabel);
    y += height + FacebookBoxMargin;

    auto separator = views::View::create({0, y, FacebookBoxWidth, 1});
    separator->setBackgroundColor(Theme::color(ColorRole::dialogSeparator));
    box->addSubview(separator);
    auto ok = views::Button::create(views::ButtonType::System);
    ok->setFrame({0, y + 1, FacebookBoxWidth, FacebookButtonHeight});
    ok->setTitle(base::Bundle::main().localizedString("OK"), views::ControlState::Normal);
    ok->titleLabel()->setFont(gfx::Font::boldSystemFont(17));
    // The button's closure lives in this controller's own view tree, so a strong reference would
    // form a cycle and keep the controller alive.
    auto weak = base::weakSelf(this);
    ok->addTarget(
        [weak](views::Control& sender) {
            if (auto self = weak.lock()) self->closeButtonPressed(&sender);
        },
        views::ControlEvent::TouchUpInside);
    box->addSubview(ok);
    y += 1 + FacebookButtonHeight;

    // With a message 90 high, the separator lies at 58 + 90 + 20 = 168, the button at 169, and the
    // box is 215 high.
    installCenteredBox(box, FacebookBoxWidth, y);
    CloseableModalMessageBoxViewController::viewDidLoad();
}

}  // namespace murvel
