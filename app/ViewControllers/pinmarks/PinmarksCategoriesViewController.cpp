/*
 * Builds the screen on which the kind of a new pinmark is chosen. loadView makes the bar, the
 * information box and one button per entry of a table of title, picture and segue, and keeps the
 * buttons in choices_ in table order; viewDidLayoutSubviews stacks them in that order below the
 * bar. The inner labels and pictures aren't kept as fields but found again by tag, so a tag set in
 * loadView has to match the one the layout asks for. A tap on a choice performs the segue stored
 * in its handler.
 */
#include "ViewControllers/pinmarks/PinmarksCategoriesViewController.h"

#include "ViewControllers/shared/ScreenFrame.h"
#include "ui/Theme.h"
#include "ui/UnderConstructionView.h"
#include "views/Button.h"
#include "views/ImageView.h"
#include "views/Label.h"

namespace murvel {

namespace {

// The views the layout finds again by tag: the bar's title, the information text, and a choice's picture and
// label.
constexpr int kCategoriesTitleTag = 1, kCategoriesTextTag = 1, kChoicePictureTag = 1, kChoiceLabelTag = 2;

}  // namespace

void PinmarksCategoriesViewController::loadView() {
    auto root = views::View::create({0, 0, 390, 844});
    root->setBackgroundColor(gfx::Color::white());
    bar_ = views::View::create();
    bar_->setBackgroundColor(Theme::brand());
    auto title = std::make_shared<views::Label>();
    title->setText("New pinmark");
    title->setFont(Theme::barTitle());
    title->setTextColor(gfx::Color::white());
    title->setTextAlignment(gfx::TextAlignment::center);
    title->setTag(kCategoriesTitleTag);
    bar_->addSubview(title);
    cancelButton_ = views::Button::create();
    cancelButton_->setTitle("Cancel", views::ControlState::Normal);
    cancelButton_->setTitleColor(gfx::Color::white(), views::ControlState::Normal);
    cancelButton_->titleLabel()->setFont(Theme::barButton());
    // The controller holds the button and the button holds this handler, so a shared pointer in
    // place of this would form a cycle.
    cancelButton_->addTarget([this](views::Control&) { cancel(); }, views::ControlEvent::TouchUpInside);
    bar_->addSubview(cancelButton_);
    infoView_ = views::View::create();
    infoView_->setBackgroundColor(Theme::color(ColorRole::infoBackground));
    auto info = std::make_shared<views::Label>();
    info->setText("What would you like to pin? Choose the kind of pinmark.");
    info->setFont(Theme::body());
    info->setTextColor(Theme::brand());
    info->setNumberOfLines(2);
    info->setTag(kCategoriesTextTag);
    infoView_->addSubview(info);
    root->addSubview(infoView_);
    struct Choice {
        const char *title, *image, *segue;
    };
    for (const Choice& c : {Choice{"A vehicle", "pinmark_vehicle_ill", VehicleSegue},
                            Choice{"A residence", "pinmark_recidence_ill", ResidenceSegue},
                            Choice{"Something else", "pinmark_other_ill", OtherSegue}}) {
        auto b = views::Button::create();
        b->setBackgroundColor(Theme::color(ColorRole::fieldBackground));
        b->layer()->setCornerRadius(8);
        auto picture = std::make_shared<views::ImageView>(gfx::Image::imageNamed(c.image));
        picture->setContentMode(views::ContentMode::ScaleAspectFit);
        // Picture and label take no touches, so that a tap on either one counts for the button
        // below.
        picture->setUserInteractionEnabled(false);
        picture->setTag(kChoicePictureTag);
        auto label = std::make_shared<views::Label>();
        label->setText(c.title);
        label->setFont(Theme::font(Theme::Bold, 18));
        label->setTextColor(Theme::brand());
        label->setUserInteractionEnabled(false);
        label->setTag(kChoiceLabelTag);
        b->addSubview(picture);
        b->addSubview(label);
        // The handler runs long after this pass of the loop, so it keeps its own copy of the
        // segue's name.
        std::string segue = c.segue;
        b->addTarget([this, segue](views::Control& sender) { performSegue(segue, &sender); },
                     views::ControlEvent::TouchUpInside);
        root->addSubview(b);
        choices_.push_back(b);
    }
    root->addSubview(bar_);
    setView(root);
}

void PinmarksCategoriesViewController::viewDidLoad() {
    infoView_->layer()->setCornerRadius(4);
    view()->addSubview(UnderConstructionView::create());
}

void PinmarksCategoriesViewController::viewDidLayoutSubviews() {
    auto b = view()->bounds();
    double top = ScreenFrame::barTop(*view());
    bar_->setFrame({0, 0, b.width(), top + ScreenFrame::BarHeight});
    // Each lookup starts at the view that holds the tagged one, so the tag 1 can stand for the
    // title, the text and a picture without a clash.
    bar_->viewWithTag(kCategoriesTitleTag)->setFrame({90, top, b.width() - 180, ScreenFrame::BarHeight});
    cancelButton_->setFrame({b.width() - 86, top, 80, ScreenFrame::BarHeight});
    // From here y is the top of the next block. If the bar ends at 100, the box starts at 120 and
    // the choices at 204, 316 and 428: 20 are left below the box of 64 and 16 between choices of
    // 96.
    double y = bar_->frame().maxY() + 20;
    infoView_->setFrame({16, y, b.width() - 32, 64});
    infoView_->viewWithTag(kCategoriesTextTag)->setFrame({14, 8, b.width() - 60, 48});
    y += 84;
    for (const auto& choice : choices_) {
        choice->setFrame({16, y, b.width() - 32, 96});
        choice->viewWithTag(kChoicePictureTag)->setFrame({16, 12, 72, 72});
        // 104 is the picture's margin of 16, its width of 72 and a gap of 16; 36 centres the
        // label's height of 24 in the button's 96.
        choice->viewWithTag(kChoiceLabelTag)->setFrame({104, 36, b.width() - 160, 24});
        y += 112;
    }
}

}  // namespace murvel
