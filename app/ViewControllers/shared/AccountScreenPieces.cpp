/*
 * Builds the labels, buttons, rows and text fields of the account screens and finds the address to
 * show for the account. The builders set frame, font and colours and return the view unattached,
 * so the caller adds it and wires its actions. row and rowButton both get their texts from
 * fillRow, and darkField gets its look from styleDarkField, which also serves a field that exists
 * already. Positions are computed from the frame given at creation.
 */
#include "ViewControllers/shared/AccountScreenPieces.h"

#include <algorithm>
#include <cmath>

#include "Vello/Session.h"
#include "base/Text.h"
#include "gfx/Font.h"
#include "gfx/Image.h"
#include "model/HTMLColor.h"
#include "model/PreferencesManager.h"
#include "ui/TextFieldWithMargins.h"
#include "ui/Theme.h"
#include "views/Button.h"
#include "views/ImageView.h"
#include "views/Label.h"
#include "views/TextField.h"

namespace murvel::account {

bool isEmailAddress(const std::string& text) {
    auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return false;
    auto last = text.find_last_not_of(" \t");
    auto parts = base::split(text.substr(first, last - first + 1), "@");
    if (parts.size() != 2 || parts[0].empty()) return false;
    auto pieces = base::split(parts[1], ".");
    return pieces.size() >= 2 && !pieces[0].empty() && !pieces[1].empty();
}

std::optional<std::string> accountEmail() {
    auto credentials = Session::current().credentials();
    if (const base::String* email = credentials ? credentials->getString("email") : nullptr) return *email;
    // An empty preference counts as none, so the search goes on to the account's name.
    if (auto preference = PreferencesManager::manager().stringForKey("email");
        preference && !preference->empty())
        return preference;
    // A log-in by address keeps the address as the account's name and no e-mail of its own.
    if (const base::String* name = credentials ? credentials->getString("name") : nullptr;
        name && isEmailAddress(*name))
        return *name;
    return std::nullopt;
}

std::shared_ptr<views::Label> label(const gfx::Rect& frame, const std::string& text, double size, bool bold,
                                    gfx::Color color) {
    auto view = std::make_shared<views::Label>();
    view->setFrame(frame);
    view->setFont(Theme::font(bold ? Theme::Semibold : Theme::Regular, size));
    view->setTextColor(color);
    view->setText(text);
    return view;
}

// Only the height changes, and it never shrinks. The needed height is rounded up to a whole point:
// a label 22 high whose text needs 37.4 becomes 38 high.
void growToFitText(views::Label& label) {
    auto frame = label.frame();
    frame.size.height = std::max(frame.height(), std::ceil(label.sizeThatFits({frame.width(), 0}).height));
    label.setFrame(frame);
}

std::shared_ptr<views::Button> button(const gfx::Rect& frame, const std::string& title, bool filled) {
    auto view = views::Button::create(views::ButtonType::Custom);
    view->setFrame(frame);
    view->setTitle(title, views::ControlState::Normal);
    view->titleLabel()->setFont(Theme::font(filled ? Theme::Semibold : Theme::Regular, 17));
    view->setTitleColor(filled ? gfx::Color::white() : Theme::brand(), views::ControlState::Normal);
    view->setTitleColor(Theme::color(ColorRole::disabledTitle), views::ControlState::Disabled);
    view->setBackgroundColor(filled ? Theme::brand() : gfx::Color::white());
    view->layer()->setCornerRadius(6);
    // The outlined kind has a white background, so the border and the title carry the base colour.
    if (!filled) {
        view->layer()->setBorderWidth(1);
        view->layer()->setBorderColor(Theme::brand());
    }
    return view;
}

namespace {

// Fills a row for both row and rowButton. The view must have its final frame already, because the
// label widths come from its bounds. The labels start at 20 and leave 80 free at the right for a
// control: in a row 320 wide they end at 240.
void fillRow(views::View& view, const std::string& title, const std::string& detail) {
    const double width = view.bounds().width();
    view.setBackgroundColor(gfx::Color::white());
    auto titleLabel = label({20, 12, width - 100, 22}, title, 17, true, Theme::brand());
    // The labels take no touches themselves, so in a rowButton a tap on the text counts as a tap
    // on the button.
    titleLabel->setUserInteractionEnabled(false);
    view.addSubview(titleLabel);
    auto detailLabel =
        label({20, 34, width - 100, 18}, detail, 13, false, Theme::color(ColorRole::secondaryText));
    detailLabel->setUserInteractionEnabled(false);
    view.addSubview(detailLabel);
}

}  // namespace

std::shared_ptr<views::View> row(const gfx::Rect& frame, const std::string& title,
                                 const std::string& detail) {
    auto view = views::View::create(frame);
    fillRow(*view, title, detail);
    return view;
}

std::shared_ptr<views::Button> rowButton(const gfx::Rect& frame, const std::string& title,
                                         const std::string& detail) {
    auto view = views::Button::create(views::ButtonType::Custom);
    // Has to come before fillRow, which reads the width from the bounds.
    view->setFrame(frame);
    fillRow(*view, title, detail);
    // Centred vertically, at y 20 in a row of RowHeight, and within the space that the labels
    // leave free.
    auto chevron = label({frame.width() - 40, (frame.height() - 24) / 2, 20, 24}, "\u203A", 24, false,
                         Theme::color(ColorRole::disabledTitle));
    chevron->setUserInteractionEnabled(false);
    view->addSubview(chevron);
    return view;
}

std::shared_ptr<views::TextField> darkField(const gfx::Rect& frame, const std::string& placeholder) {
    auto field = std::make_shared<TextFieldWithMargins>(frame);
    styleDarkField(*field, placeholder);
    return field;
}

void styleDarkField(TextFieldWithMargins& field, const std::string& placeholder) {
    field.leftMargin = 12;
    field.rightMargin = 12;
    field.setFont(Theme::field());
    field.setTextColor(gfx::Color::white());
    field.placeholderColor = gfx::Color::white().withAlpha(0.5);
    field.setPlaceholder(placeholder);
    field.setBackgroundColor(gfx::Color::white().withAlpha(0.12));
    field.layer()->setCornerRadius(6);
}

}  // namespace murvel::account
