/*
 * Builds a contact card from tagged subviews and turns touches on it into calls to a weakly held
 * delegate. The factory stores the data and then creates the subviews, layoutSubviews later finds
 * them by tag and places them from the card's size, and loadImage replaces the initials with a
 * downloaded photo. The owner should set the frame before calling loadImage, because the decoding
 * size comes from the card's height.
 */
#include "ViewControllers/people/ContactCardButton.h"

#include <cmath>
#include <span>

#include "Vello/ContentManager.h"
#include "base/DispatchQueue.h"
#include "base/SharedSelf.h"
#include "gfx/Image.h"
#include "net/URL.h"
#include "ui/Theme.h"
#include "views/ImageView.h"
#include "views/Label.h"
#include "views/LongPressGestureRecognizer.h"
#include "views/Screen.h"
#include "views/TapGestureRecognizer.h"

namespace murvel {

std::shared_ptr<ContactCardButton> ContactCardButton::initWithTitle(
    std::string title, std::string initials, std::shared_ptr<gfx::Image> image,
    std::weak_ptr<ContactCardButtonDelegate> delegate) {
    auto card = views::Button::createAs<ContactCardButton>();
    card->title_ = std::move(title);
    card->initials_ = std::move(initials);
    card->image_ = std::move(image);
    card->delegate_ = std::move(delegate);
    // Has to follow the assignments above, because the subviews are built from those fields.
    card->setupContactCard();
    return card;
}

// The order of adding is the stacking order: the initials lie on the photo and the overlay covers
// everything. The initials label exists only when the card starts without an image, so other
// methods have to allow for its absence.
void ContactCardButton::setupContactCard() {
    auto photo = std::make_shared<views::ImageView>(image_);
    photo->setTag(PhotoTag);
    photo->setContentMode(views::ContentMode::ScaleAspectFill);
    photo->setBackgroundColor(image_ ? std::nullopt
                                     : std::optional<gfx::Color>(Theme::color(ColorRole::contactCard)));
    addSubview(photo);
    auto title = std::make_shared<views::Label>();
    title->setTag(TitleTag);
    title->setText(title_);
    title->setFont(Theme::font(Theme::Light, 14));
    title->setTextAlignment(gfx::TextAlignment::center);
    title->setTextColor(gfx::Color::black());
    title->setLineBreakMode(gfx::LineBreakMode::truncateTail);
    addSubview(title);
    if (!image_) {
        auto initials = std::make_shared<views::Label>();
        initials->setTag(InitialsTag);
        initials->setText(initials_);
        initials->setFont(Theme::font(Theme::Light, 20));
        initials->setTextAlignment(gfx::TextAlignment::center);
        initials->setTextColor(gfx::Color::white());
        addSubview(initials);
    }
    auto overlay = views::View::create();
    overlay->setTag(OverlayTag);
    overlay->setBackgroundColor(gfx::Color::black().withAlpha(0.3));
    // The colour already carries the 0.3, so the view's own alpha runs from 0 (invisible) to 1
    // (darkened by 30 percent).
    overlay->setAlpha(0);
    // The overlay covers the whole card and would otherwise take the touches meant for the button.
    overlay->setUserInteractionEnabled(false);
    addSubview(overlay);

    // The card owns its recognizers and targets, so a strong reference in their handlers would
    // keep the card alive for good.
    auto weak = base::weakSelf(this);
    addGestureRecognizer(std::make_shared<views::TapGestureRecognizer>([weak](views::GestureRecognizer& g) {
        auto s = weak.lock();
        if (s && g.state() == views::GestureState::Ended) s->buttonPressed();
    }));
    addGestureRecognizer(
        std::make_shared<views::LongPressGestureRecognizer>([weak](views::GestureRecognizer& g) {
            auto s = weak.lock();
            // Began is reported while the finger is still down and once per press; reacting to the
            // later states as well would call the delegate again.
            if (s && g.state() == views::GestureState::Began) s->buttonLongPressed();
        }));
    // Makes a touch handler that fades the overlay to the given alpha. The animation holds the
    // overlay itself, so it does not depend on the card.
    auto fade = [weak](double alpha) {
        return [weak, alpha](views::Control&) {
            auto s = weak.lock();
            auto overlay = s ? s->viewWithTag(OverlayTag) : nullptr;
            if (overlay) views::View::animate(0.2, [overlay, alpha] { overlay->setAlpha(alpha); });
        };
    };
    addTarget(fade(1), views::ControlEvent::TouchDown | views::ControlEvent::TouchDragEnter);
    // Every way a touch can leave or end is listed, including a cancelled one, as the card would
    // otherwise stay dark.
    addTarget(fade(0), views::ControlEvent::TouchUpInside | views::ControlEvent::TouchUpOutside |
                           views::ControlEvent::TouchDragExit | views::ControlEvent::TouchCancel);
}

void ContactCardButton::buttonPressed() {
    if (auto d = delegate_.lock()) d->contactCardButtonPressed(*this);
}

void ContactCardButton::buttonLongPressed() {
    if (auto d = delegate_.lock()) d->contactCardButtonLongPressed(*this);
}

// For a card 80 wide and 110 high, the photo side is 74 (74.8 cut off), placed at x = (80 - 74) /
// 2 = 3 and y = 6, and a corner radius of 37 makes it a disc. The title then runs from 90 to 107
// and reaches 2 points past the card on both sides.
void ContactCardButton::layoutSubviews() {
    views::Button::layoutSubviews();
    const double w = bounds().width(), h = bounds().height();
    if (auto overlay = viewWithTag(OverlayTag)) {
        overlay->setFrame({0, 0, w, h});
        overlay->layer()->setCornerRadius(5);
    }
    const double s = std::trunc(0.68 * h);
    const gfx::Rect photoFrame{std::trunc((w - s) / 2), 6, s, s};
    if (auto photo = viewWithTag(PhotoTag)) {
        photo->setFrame(photoFrame);
        photo->layer()->setCornerRadius(s / 2);
        photo->setClipsToBounds(true);
    }
    // The product font's line is taller than the 13 points the title was drawn for: the label keeps its
    // bottom at h - 3 and grows upwards to one line of its font.
    if (auto title = viewWithTag(TitleTag)) title->setFrame({-2, h - 20, w + 4, 17});
    if (auto initials = viewWithTag(InitialsTag)) initials->setFrame(photoFrame);
}

// At a height of 110 on a screen of scale 2, the disc is 74 points wide and the picture is decoded
// for 148 pixels.
void ContactCardButton::loadImage(const std::string& url, const std::string& digest) {
    // The photo is drawn in a disc of 0.68 of the card's height: decoded no larger than it fills that (whole
    // before the card has a size), where the bytes arrive, and shown on the main queue.
    int side = int(std::ceil(std::trunc(0.68 * bounds().height()) * views::Screen::main().scale()));
    // The decoding step captures only the number, so it touches no view when it runs away from the
    // main queue; the views are changed in showPhoto.
    ContentManager::manager().deliverContentOnMain(
        net::URL::parse(url), digest, base::strongSelf(this),
        [side](const std::optional<base::Data>& bytes) { return decodedPhoto(bytes, side); },
        &ContactCardButton::showPhoto);
}

std::shared_ptr<gfx::Image> ContactCardButton::decodedPhoto(const std::optional<base::Data>& bytes,
                                                            int side) {
    if (bytes && side > 0)
        return gfx::Image::fillingFromData(std::span<const std::uint8_t>(bytes->bytes(), bytes->size()),
                                           side);
    return bytes ? gfx::Image::decode(*bytes) : nullptr;
}

// Only the image view changes; image_ keeps the picture given at creation. The initials are made
// transparent rather than removed, and a card created with an image has none.
void ContactCardButton::showPhoto(std::shared_ptr<gfx::Image> picture) {
    if (auto photo = std::dynamic_pointer_cast<views::ImageView>(viewWithTag(PhotoTag)))
        photo->setImage(picture);
    if (auto initials = viewWithTag(InitialsTag)) initials->setAlpha(0);
}

}  // namespace murvel
