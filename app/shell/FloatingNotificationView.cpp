/*
 * Builds the banner's views and constraints in code and adapts them to the icon chosen.
 * loadFromNib() creates the object, lets build() make the subviews and then awakeFromNib() add the
 * shadow and the final width, in that order because each step uses what the one before created.
 * After that, setNotificationIcon() switches the layout by hiding views and shifting one
 * constraint's priority, and a finished touch goes through viewTapped() to the callback.
 */
#include "shell/FloatingNotificationView.h"

#include "gfx/Image.h"
#include "model/HTMLColor.h"
#include "ui/Theme.h"
#include "views/Screen.h"

namespace murvel {

using views::LayoutAttribute;
using views::LayoutConstraint;

namespace {

std::shared_ptr<LayoutConstraint> add(const std::shared_ptr<views::View>& container,
                                      std::shared_ptr<views::View> item, LayoutAttribute attribute,
                                      std::shared_ptr<views::View> related, LayoutAttribute relatedAttribute,
                                      double constant, double priority = 1000) {
    auto constraint = LayoutConstraint::create(std::move(item), attribute, std::move(related),
                                               relatedAttribute, 1, constant);
    constraint->setPriority(priority);
    constraint->setActive(true);
    container->addConstraint(constraint);
    return constraint;
}

}  // namespace

std::shared_ptr<FloatingNotificationView> FloatingNotificationView::loadFromNib(double width) {
    auto banner = std::make_shared<FloatingNotificationView>(gfx::Rect{0, 0, width, Height});
    banner->build();
    banner->awakeFromNib();
    return banner;
}

FloatingNotificationView::FloatingNotificationView(const gfx::Rect& frame) : views::View(frame) {}

void FloatingNotificationView::build() {
    // Needs an owning shared pointer, so this can't run from the constructor.
    auto self = shared_from_this();
    shadowView =
        views::View::create({CardInset, CardInset, bounds().width() - 2 * CardInset, Height - 2 * CardInset});
    shadowView->setBackgroundColor(gfx::Color::white());
    shadowView->layer()->setCornerRadius(10);
    addSubview(shadowView);
    // The 16 is the card inset on both sides: a banner 390 wide gets a card of 374. awakeFromNib()
    // later sets the constant again from the screen's width.
    widthConstraint =
        add(self, shadowView, LayoutAttribute::Width, nullptr, LayoutAttribute::Width, bounds().width() - 16);
    add(self, shadowView, LayoutAttribute::CenterX, self, LayoutAttribute::CenterX, 0);

    emojiLabel = std::make_shared<views::Label>();
    emojiLabel->setFrame({8, 8, 52, 56});
    emojiLabel->setFont(gfx::Font::systemFont(26));
    emojiLabel->setLineBreakMode(gfx::LineBreakMode::clip);
    emojiLabel->setTextAlignment(gfx::TextAlignment::center);
    shadowView->addSubview(emojiLabel);
    iconImageView = std::make_shared<views::ImageView>(gfx::Image::imageNamed("account_note_small"));
    iconImageView->setFrame({16, 20, 32, 32});
    shadowView->addSubview(iconImageView);

    // The title and the body move together: beside the icon, or to the card's edge without one.
    // Tall enough for the title and two whole lines of the body.
    auto text = views::View::create({64, 5, shadowView->bounds().width() - 76, 62});
    text->setAutoresizingMask(views::Autoresizing::FlexibleWidth);
    shadowView->addSubview(text);
    // Two rival left edges: 64 at the fixed priority 500, and 16 at a priority that
    // setNotificationIcon() moves to 750 or 250. The higher one wins, so the text starts at 16
    // without an icon and at 64 with one.
    add(shadowView, text, LayoutAttribute::Left, shadowView, LayoutAttribute::Left, 64, 500);
    noIconConstraint =
        add(shadowView, text, LayoutAttribute::Left, shadowView, LayoutAttribute::Left, 16, 750);
    auto ink = Theme::brand();
    titleLabel = std::make_shared<views::Label>();
    titleLabel->setFrame({0, 0, text->bounds().width(), 22});
    titleLabel->setAutoresizingMask(views::Autoresizing::FlexibleWidth);
    titleLabel->setFont(Theme::font(Theme::Bold, 16));
    titleLabel->setTextColor(ink);
    text->addSubview(titleLabel);
    bodyLabel = std::make_shared<views::Label>();
    // Title and body, 22 and 40 high, fill the 62 points of the text view, which sits 5 points
    // from the top and the bottom of the 72-point card.
    bodyLabel->setFrame({0, 22, text->bounds().width(), 40});
    bodyLabel->setAutoresizingMask(views::Autoresizing::FlexibleWidth);
    bodyLabel->setFont(Theme::detail());
    bodyLabel->setTextColor(ink);
    bodyLabel->setNumberOfLines(2);
    text->addSubview(bodyLabel);
    // Comes last, because it touches the constraint, the image view and the emoji label made
    // above.
    setNotificationIcon(NoIcon);
}

void FloatingNotificationView::awakeFromNib() {
    auto& layer = *shadowView->layer();
    layer.setShadowOffset({0, 0});
    layer.setShadowRadius(8);
    layer.setShadowOpacity(0.5);
    layer.setShadowColor(gfx::Color::black());
    widthConstraint->setConstant(views::Screen::main().bounds().width() - 16);
}

// A value outside the enum keeps the room for an icon but shows an empty emoji label.
void FloatingNotificationView::setNotificationIcon(std::int32_t icon) {
    notificationIcon_ = icon;
    noIconConstraint->setPriority(icon == NoIcon ? 750 : 250);
    iconImageView->setHidden(icon != Image);
    emojiLabel->setHidden(icon == NoIcon || icon == Image);
    emojiLabel->setText(icon == Smile ? "\U0001F642" : icon == Party ? "\U0001F389" : "");
}

void FloatingNotificationView::viewTapped(views::View*) {
    if (onTap) onTap(*this);
}

void FloatingNotificationView::touchesEnded(const views::TouchSet&, const views::Event&) {
    viewTapped(this);
}

}  // namespace murvel
