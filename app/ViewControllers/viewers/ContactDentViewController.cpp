/*
 * Shows one contact as three views stacked from the top: a round picture, a centred name and a
 * block of text. loadView builds them and keeps only weak pointers, which lock as long as the view
 * tree keeps the views alive. viewDidLoad then fills them from dent, and viewDidLayoutSubviews
 * places them again on each layout pass. Both steps lock each pointer first and skip a view that
 * is gone.
 */
#include "ViewControllers/viewers/ContactDentViewController.h"

#include "base/Charset.h"
#include "gfx/Font.h"
#include "ui/Theme.h"
#include "views/Button.h"
#include "views/ImageView.h"
#include "views/Label.h"

namespace murvel {

namespace {
constexpr double kMargin = 20;
constexpr double kPictureSide = 120;
}  // namespace

std::string ContactDentViewController::contactText(const std::optional<base::Data>& textData) {
    if (!textData) return {};
    auto text = base::Charset::toUTF8(textData->view(), "utf-8");
    if (!text) return {};
    // "Ann\nHigh Street\nYork" gives "High Street\nYork". A text without a line feed is all first
    // line, so it gives an empty string.
    auto firstBreak = text->find('\n');
    return firstBreak == std::string::npos ? std::string() : text->substr(firstBreak + 1);
}

void ContactDentViewController::loadView() {
    auto root = views::View::create(gfx::Rect{0, 0, 390, 844});
    root->setBackgroundColor(gfx::Color::white());
    auto picture = std::make_shared<views::ImageView>(std::shared_ptr<gfx::Image>());
    root->addSubview(picture);
    auto name = std::make_shared<views::Label>(gfx::Rect{});
    name->setFont(Theme::font(Theme::Bold, 22));
    name->setTextAlignment(gfx::TextAlignment::center);
    root->addSubview(name);
    auto details = std::make_shared<views::Label>(gfx::Rect{});
    details->setFont(Theme::body());
    details->setNumberOfLines(0);
    root->addSubview(details);
    auto close = makeCloseButton();
    // On the 390 wide root the button starts at 340 and is 44 wide, which leaves a gap of 6 on the
    // right; the flexible left margin keeps that gap when the width changes.
    close->setFrame(gfx::Rect{root->bounds().size.width - 50, 20, 44, 44});
    close->setAutoresizingMask(views::Autoresizing::FlexibleLeftMargin);
    root->addSubview(close);
    personImageView = picture;
    nameLabel = name;
    contactTextView = details;
    setView(root);
}

void ContactDentViewController::viewDidLoad() {
    DentViewerBaseViewController::viewDidLoad();
    if (auto picture = personImageView.lock()) {
        auto image = dent ? dent->personImage() : nullptr;
        picture->setImage(image);
        // A missing record and a record without a picture both end in a null image here; hiding
        // the view keeps its border from showing as an empty circle.
        picture->setHidden(!image);
        picture->layer()->setBorderWidth(1);
        picture->layer()->setBorderColor(gfx::Color::lightGray());
        picture->setClipsToBounds(true);
    }
    if (auto details = contactTextView.lock())
        details->setText(contactText(dent ? dent->textData() : std::nullopt));
    if (auto name = nameLabel.lock()) name->setText(dent ? dent->title().value_or("") : "");
}

void ContactDentViewController::viewDidLayoutSubviews() {
    DentViewerBaseViewController::viewDidLayoutSubviews();
    double width = view()->bounds().size.width;
    // Running top edge: the picture sits at 80, the name at 80 + 120 + 20 = 220, the details at
    // 220 + 30 + 20 = 270. A hidden picture still takes up its space, because only the pointer is
    // checked.
    double y = 80;
    if (auto picture = personImageView.lock()) {
        picture->setFrame(gfx::Rect{(width - kPictureSide) / 2, y, kPictureSide, kPictureSide});
        // Half of the side, 60 for 120, turns the square into a circle; the clipping set in
        // viewDidLoad cuts the image to it.
        picture->layer()->setCornerRadius(picture->bounds().size.height / 2);
        y += kPictureSide + kMargin;
    }
    if (auto name = nameLabel.lock()) {
        name->setFrame(gfx::Rect{kMargin, y, width - 2 * kMargin, 30});
        y += 30 + kMargin;
    }
    if (auto details = contactTextView.lock()) {
        // Measured with the same width as the frame below, or the text would wrap differently from
        // the height reserved for it.
        textViewHeight = details->sizeThatFits(gfx::Size{width - 2 * kMargin, 0}).height;
        details->setFrame(gfx::Rect{kMargin, y, width - 2 * kMargin, textViewHeight});
    }
}

}  // namespace murvel
