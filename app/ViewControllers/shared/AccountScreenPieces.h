// The pieces the account screens are made of: labels in the application's font, the rounded buttons of the
// dark message boxes, the white rows of the account screen (a title, a line of explanation, a control at the
// right), and the white close cross of a title bar.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "gfx/Color.h"
#include "gfx/Geometry.h"

namespace views {
class Button;
class Label;
class TextField;
class View;
}  // namespace views
namespace murvel {
class TextFieldWithMargins;
}

namespace murvel::account {

constexpr double RowHeight = 64;

// The signed-in account's e-mail address: the credentials' "email" (kept only when the account was created on
// this installation), else the preference "email", else the account's name when it is an address (an account
// logged in to by its address).
std::optional<std::string> accountEmail();
// Whether the text, without its leading and trailing blanks, has the form of an e-mail address.
bool isEmailAddress(const std::string& text);

std::shared_ptr<views::Label> label(const gfx::Rect& frame, const std::string& text, double size, bool bold,
                                    gfx::Color color);
// Makes a label at least as tall as its text at its width: a label draws only inside its bounds, so a shorter
// one cuts the descenders of its last line off.
void growToFitText(views::Label& label);
// A rounded button in the base colour (`filled`) or outlined in it.
std::shared_ptr<views::Button> button(const gfx::Rect& frame, const std::string& title, bool filled);
// A white row with a title and an explanation below it.
std::shared_ptr<views::View> row(const gfx::Rect& frame, const std::string& title, const std::string& detail);
// The same row as a button, with a chevron at the right.
std::shared_ptr<views::Button> rowButton(const gfx::Rect& frame, const std::string& title,
                                         const std::string& detail);
// A text field on a dark box: white text on a light veil, kept 12 points from the field's sides.
std::shared_ptr<views::TextField> darkField(const gfx::Rect& frame, const std::string& placeholder);
void styleDarkField(TextFieldWithMargins& field, const std::string& placeholder);

}  // namespace murvel::account
