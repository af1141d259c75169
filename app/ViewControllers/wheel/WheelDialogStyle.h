// The look the wheel's dialogs share: the dark base colour, boxes with rounded corners, rounded buttons, the
// edge fades (gradient layers of the base colour) and the labels in the application's font.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/Value.h"

#include "gfx/Color.h"
#include "gfx/Font.h"
#include "gfx/Geometry.h"

namespace gfx {
class Image;
}
namespace base {
struct Notification;
}
namespace views {
class Button;
class TextField;
class GradientLayer;
class Label;
class View;
}  // namespace views

namespace murvel::wheel {

std::shared_ptr<views::View> box(const gfx::Rect& frame, double cornerRadius);
std::shared_ptr<views::Label> label(const gfx::Rect& frame, const std::string& text, double size,
                                    bool bold = false, gfx::Color color = gfx::Color::white());
// A rounded button (corner radius 5); `filled` gives the light call-to-action look.
std::shared_ptr<views::Button> button(const gfx::Rect& frame, const std::string& title, bool filled);

// The image asset `name`, or the drawn artwork of the wheel's dialogs when the resources hold none:
// "create_button", "spotify_apps_icon", "create_topic_icon", "checkmark", "spotify_play_button",
// "spotify_pause_button", "placeholder_coverart", "close_button". Nothing for other names.
std::shared_ptr<gfx::Image> icon(const std::string& name);

// A name field: white text on a light translucent ground, with inner margins.
std::shared_ptr<views::TextField> nameField(const gfx::Rect& frame, const std::string& text,
                                            const std::string& placeholder);

// The closing row of a dialog box `width` wide at `y`: a cancel button and a filled confirm button side by
// side, added to `box`, each running its action on a tap.
struct ButtonRow {
    std::shared_ptr<views::Button> cancel, confirm;
};
ButtonRow buttonRow(views::View& box, double y, double width, const std::string& confirmTitle,
                    std::function<void()> onCancel, std::function<void()> onConfirm);

enum class FadeEdge { top, bottom, left, right };
// A gradient layer of the base colour, opaque at `edge` and transparent towards the other side: opaque up to
// the fraction `opaqueTo` of the view measured from the edge, transparent from `clearAt` on. Put under the
// view's content; resize it with `fitFade` at every layout.
std::shared_ptr<views::GradientLayer> addFade(views::View& view, FadeEdge edge, double opaqueTo,
                                              double clearAt = 1);
void fitFade(views::View& view);

// The bytes of a cover picture by its object-storage URL and digest: from the content store, unless a loader
// is installed (tests answer them). `done` may run on any thread; nothing when there is no picture.
using CoverLoader = std::function<void(const std::string& url, const std::string& digest,
                                       std::function<void(std::optional<base::Data>)> done)>;
void setCoverLoader(CoverLoader loader);
void loadCover(const std::string& url, const std::string& digest,
               std::function<void(std::optional<base::Data>)> done);

// Moves `box` up by half the keyboard's height as the keyboard shows, and back as it hides, with the
// keyboard's duration; `lift` keeps the current offset.
void followKeyboard(views::View& box, double& lift, const base::Notification& notification, bool showing);

}  // namespace murvel::wheel
