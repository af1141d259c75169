/*
 * Builds a 310 by 330 box in code, centred over the dimmed screen: a picture whose top and bottom
 * melt into the box, two labels and two buttons. The scene's factory creates the controller,
 * viewDidLoad puts the box together, and viewDidLayoutSubviews keeps the gradient layers as large
 * as the strips that carry them. Either button closes the box; Yes restarts the hints first.
 */
#include "shell/help/HelpConfirmTooltipsViewController.h"

#include "base/SharedSelf.h"
#include "gfx/Image.h"
#include "shell/ApplicationHints.h"
#include "ui/Theme.h"
#include "views/Button.h"
#include "views/GradientLayer.h"
#include "views/ImageView.h"
#include "views/Label.h"
#include "views/LayoutConstraint.h"
#include "views/Storyboard.h"

namespace murvel {

namespace {

constexpr double ConfirmBoxWidth = 310;
constexpr double ConfirmBoxHeight = 330;
constexpr double ConfirmFadeHeight = 40;

// Alpha 0 keeps the brand colour and merely makes it clear, so a fade between both ends stays in
// the box's own tint.
gfx::Color confirmBase(double alpha = 1) {
    return Theme::color(ColorRole::brand, alpha);
}

// Runs from clear at `start` to opaque at `end`, both in unit coordinates of the view. The caller
// has to keep the returned layer, because a sublayer does not follow its view's size.
std::shared_ptr<views::GradientLayer> fillWithGradient(views::View& view, gfx::Point start, gfx::Point end) {
    auto gradient = views::GradientLayer::create();
    gradient->setColors({confirmBase(0), confirmBase(1)});
    gradient->setStartPoint(start);
    gradient->setEndPoint(end);
    gradient->setFrame(view.bounds());
    view.layer()->insertSublayer(gradient, 0);
    view.setBackgroundColor(gfx::Color::clear());
    view.setUserInteractionEnabled(false);
    return gradient;
}

std::shared_ptr<views::Button> confirmButton(const gfx::Rect& frame, const std::string& title, bool filled) {
    auto pink = Theme::color(ColorRole::onboardingPrimary);
    auto button = views::Button::create();
    button->setFrame(frame);
    button->setTitle(title, views::ControlState::Normal);
    button->setTitleColor(gfx::Color::white(), views::ControlState::Normal);
    button->titleLabel()->setFont(Theme::button());
    button->setBackgroundColor(filled ? pink : gfx::Color::clear());
    // A filled button gets a border in its fill colour, so both kinds have the same outer shape.
    button->layer()->setBorderColor(filled ? pink : gfx::Color::white().withAlpha(0.6));
    button->layer()->setBorderWidth(2);
    button->layer()->setCornerRadius(6);
    return button;
}

}  // namespace

void HelpConfirmTooltipsViewController::registerScene(const std::string& storyboard) {
    views::Storyboard::registerScene(storyboard, SceneName, [] {
        auto confirm = std::make_shared<HelpConfirmTooltipsViewController>();
        confirm->awakeFromNib();
        return confirm;
    });
}

void HelpConfirmTooltipsViewController::viewDidLoad() {
    ModalMessageBoxViewController::viewDidLoad();
    auto root = view();
    dimBackground(0.55);

    // Centred from the root's bounds at load: a root of 390 by 844 puts the box at x 40, y 257.
    auto box = views::View::create({(root->bounds().width() - ConfirmBoxWidth) / 2,
                                    (root->bounds().height() - ConfirmBoxHeight) / 2, ConfirmBoxWidth,
                                    ConfirmBoxHeight});
    box->setBackgroundColor(confirmBase());
    box->layer()->setCornerRadius(10);
    // The fade strips span the full width, so without clipping the top one would paint over the
    // rounded corners.
    box->setClipsToBounds(true);
    placeMessageBox(box);

    // The hint art of the long press, softened into the box at its top and bottom.
    auto art = std::make_shared<views::ImageView>(gfx::Image::imageNamed("longpress0"));
    art->setContentMode(views::ContentMode::ScaleAspectFit);
    art->setFrame({(ConfirmBoxWidth - 110) / 2, 22, 110, 110});
    box->addSubview(art);
    topGradientView_ = views::View::create({0, 0, ConfirmBoxWidth, ConfirmFadeHeight});
    bottomGradientView_ =
        views::View::create({0, 132 - ConfirmFadeHeight, ConfirmBoxWidth, ConfirmFadeHeight});
    // The strips must lie above the picture, which covers y 22 to 132. The top one is opaque down
    // to y 6 and clear at y 40; the bottom one is clear at y 92 and opaque from y 126 to 132.
    topGradient_ = fillWithGradient(*topGradientView_, {0.5, 1}, {0.5, 0.15});
    bottomGradient_ = fillWithGradient(*bottomGradientView_, {0.5, 0}, {0.5, 0.85});
    box->addSubview(topGradientView_);
    box->addSubview(bottomGradientView_);

    auto title = std::make_shared<views::Label>();
    title->setText("Show all tips again?");
    title->setFont(Theme::font(Theme::Bold, 21));
    title->setTextColor(gfx::Color::white());
    title->setTextAlignment(gfx::TextAlignment::center);
    title->setFrame({20, 146, ConfirmBoxWidth - 40, 28});
    box->addSubview(title);
    auto detail = std::make_shared<views::Label>();
    detail->setText("Each tip appears once more, when it fits what you are doing.");
    detail->setNumberOfLines(2);
    detail->setFont(Theme::body());
    detail->setTextColor(gfx::Color::white().withAlpha(0.7));
    detail->setTextAlignment(gfx::TextAlignment::center);
    detail->setFrame({24, 180, ConfirmBoxWidth - 48, 44});
    box->addSubview(detail);

    // Margins of 20 and a gap of 12 leave (310 - 40 - 12) / 2 = 129 for each button, so Yes starts
    // at 161 and ends at 290.
    const double buttonWidth = (ConfirmBoxWidth - 40 - 12) / 2;
    noButton_ = confirmButton({20, 252, buttonWidth, 48}, "No", false);
    yesButton_ = confirmButton({20 + buttonWidth + 12, 252, buttonWidth, 48}, "Yes", true);
    // The controller owns the buttons and they own these handlers; a strong pointer here would
    // keep the controller alive for good.
    auto weak = base::weakSelf(this);
    noButton_->addTarget(
        [weak](views::Control&) {
            if (auto me = weak.lock()) me->NoButtonPressed();
        },
        views::ControlEvent::TouchUpInside);
    yesButton_->addTarget(
        [weak](views::Control&) {
            if (auto me = weak.lock()) me->YesButtonPressed();
        },
        views::ControlEvent::TouchUpInside);
    box->addSubview(noButton_);
    box->addSubview(yesButton_);
}

void HelpConfirmTooltipsViewController::viewDidLayoutSubviews() {
    ModalMessageBoxViewController::viewDidLayoutSubviews();
    // A gradient is null until viewDidLoad has made it, and its strip is made before it, so this
    // one check covers both.
    if (topGradient_) topGradient_->setFrame(topGradientView_->bounds());
    if (bottomGradient_) bottomGradient_->setFrame(bottomGradientView_->bounds());
}

void HelpConfirmTooltipsViewController::YesButtonPressed() {
    ApplicationHints::getSingletonInstance().restartAllHints();
    dismiss(true);
}

void HelpConfirmTooltipsViewController::NoButtonPressed() {
    dismiss(true);
}

}  // namespace murvel
