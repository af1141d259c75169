/*
 * A button made of a background image, an image and a title, whose looks are kept in one table per
 * property, keyed by control state. Setters change a table and call `refresh`, as does a change of
 * state; `refresh` looks up the current state and hands the results to the subviews. Measuring and
 * layout then read the subviews and not the tables, so a table changed without `refresh` would not
 * show.
 */
#include "views/Button.h"

#include <algorithm>

namespace views {

// Sets the subviews up without attaching them; `create` does that through `addStandardSubviews`,
// so a button constructed directly has none in place yet.
Button::Button(ButtonType type)
    : type_(type),
      title_(std::make_shared<Label>()),
      image_(std::make_shared<ImageView>()),
      background_(std::make_shared<ImageView>()) {
    title_->setFont(gfx::Font::systemFont(15));
    title_->setTextAlignment(gfx::TextAlignment::center);
    title_->setUserInteractionEnabled(false);
    image_->setUserInteractionEnabled(false);
    image_->setContentMode(ContentMode::Center);
    background_->setUserInteractionEnabled(false);
    colors_[ControlState::Normal] =
        type == ButtonType::System ? gfx::Color::fromRGB255(0, 122, 255) : gfx::Color::white();
}

std::shared_ptr<Button> Button::create(ButtonType type) {
    auto b = std::make_shared<Button>(type);
    b->addStandardSubviews();
    return b;
}

// Added from back to front: the background lies under the image and the title.
void Button::addStandardSubviews() {
    addSubview(background_);
    addSubview(image_);
    addSubview(title_);
    refresh();
}

template <class T>
std::optional<T> Button::lookup(const std::map<unsigned, T>& table, unsigned state) {
    // An entry for the exact combination of states wins over the fallbacks. For disabled and
    // selected together, with entries for selected and normal alone, the result is the selected
    // one.
    if (auto it = table.find(state); it != table.end()) return it->second;
    // Single states before normal: selected+highlighted falls back to selected, then highlighted.
    for (unsigned s : {ControlState::Disabled, ControlState::Selected, ControlState::Highlighted}) {
        if ((state & s) == 0) continue;
        if (auto it = table.find(s); it != table.end()) return it->second;
    }
    if (auto it = table.find(ControlState::Normal); it != table.end()) return it->second;
    return std::nullopt;
}

void Button::setTitle(std::optional<std::string> title, unsigned state) {
    if (title) {
        titles_[state] = *title;
    } else {
        // Without a title the entry is removed and the state falls back to others; an empty string
        // stays as an entry and hides the normal title.
        titles_.erase(state);
    }
    refresh();
}

std::optional<std::string> Button::titleForState(unsigned state) const {
    return lookup(titles_, state);
}

void Button::setTitleColor(std::optional<gfx::Color> color, unsigned state) {
    if (color) {
        colors_[state] = *color;
    } else {
        colors_.erase(state);
    }
    refresh();
}

gfx::Color Button::titleColorForState(unsigned state) const {
    auto c = lookup(colors_, state);
    gfx::Color color = c.value_or(gfx::Color::white());
    // A highlighted system button shows a fifth of the colour's alpha (1 becomes 0.2), unless a
    // colour was set for exactly this combination of states.
    if (type_ == ButtonType::System && (state & ControlState::Highlighted) && !colors_.count(state)) {
        color = color.withAlpha(color.alpha * 0.2);
    }
    return color;
}

void Button::setImage(std::shared_ptr<gfx::Image> image, unsigned state) {
    if (image) {
        images_[state] = std::move(image);
    } else {
        images_.erase(state);
    }
    refresh();
}

std::shared_ptr<gfx::Image> Button::imageForState(unsigned state) const {
    return lookup(images_, state).value_or(nullptr);
}

void Button::setBackgroundImage(std::shared_ptr<gfx::Image> image, unsigned state) {
    if (image) {
        backgrounds_[state] = std::move(image);
    } else {
        backgrounds_.erase(state);
    }
    refresh();
}

std::shared_ptr<gfx::Image> Button::backgroundImageForState(unsigned state) const {
    return lookup(backgrounds_, state).value_or(nullptr);
}

void Button::setContentEdgeInsets(const gfx::EdgeInsets& insets) {
    contentEdgeInsets = insets;
    // Insets change geometry alone, so the tables need not be looked up again.
    setNeedsLayout();
}

void Button::stateDidChange() {
    refresh();
}

void Button::refresh() {
    unsigned s = state();
    title_->setText(titleForState(s).value_or(""));
    title_->setTextColor(titleColorForState(s));
    image_->setImage(imageForState(s));
    background_->setImage(backgroundImageForState(s));
    setNeedsLayout();
}

// Image and title sit side by side, so widths add up while the taller one sets the height. A 60 by
// 18 title and a 20 by 20 image without insets or background give 80 by 30, the height raised from
// 20 by the minimum at the end.
gfx::Size Button::sizeThatFits(gfx::Size) const {
    gfx::Size t = title_->text().empty() ? gfx::Size{} : title_->sizeThatFits({0, 0});
    gfx::Size i = image_->image() ? image_->image()->size() : gfx::Size{};
    double w = t.width + i.width + titleEdgeInsets.horizontal() + imageEdgeInsets.horizontal() +
               contentEdgeInsets.horizontal();
    double h = std::max(t.height + titleEdgeInsets.vertical(), i.height + imageEdgeInsets.vertical()) +
               contentEdgeInsets.vertical();
    // The background's own size is a lower limit; it adds nothing to the content's size.
    if (auto bg = background_->image()) {
        w = std::max(w, bg->size().width);
        h = std::max(h, bg->size().height);
    }
    return {w, std::max(h, 30.0)};
}

void Button::layoutSubviews() {
    gfx::Rect b = bounds();
    background_->setFrame(b);
    gfx::Rect content = b.inset(contentEdgeInsets);
    gfx::Size i = image_->image() ? image_->image()->size() : gfx::Size{};
    // The title's insets pad it (as its fitting size counts them): the title keeps its width beside them.
    const double titlePad = title_->text().empty() ? 0 : titleEdgeInsets.horizontal();
    // The image keeps its full width and the title gets what is left, never below zero. With 100
    // points of content, a 20 point image and 10 of title insets, the room is 70.
    const double room = std::max(0.0, content.width() - i.width - titlePad);
    gfx::Size t = title_->text().empty() ? gfx::Size{} : title_->sizeThatFits({room, 0});
    t.width = std::min(t.width, room);
    double total = i.width + t.width + titlePad;
    // Centres image, insets and title as one group. In that example a 40 point title makes the
    // total 70, so the group starts 15 points in.
    double x = content.minX() + (content.width() - total) / 2;
    // The image's insets are applied after centring and are not part of `total`, so they change
    // the image's frame without moving the title.
    image_->setFrame(
        gfx::Rect{x, content.minY() + (content.height() - i.height) / 2, i.width, i.height}.inset(
            imageEdgeInsets));
    // A title taller than its room (a small button, generous insets) keeps its whole line, centred on the
    // room, rather than starting at the room's top and losing its descenders at the bottom.
    double titleY = content.minY() + titleEdgeInsets.top;
    double titleHeight = std::max(0.0, content.height() - titleEdgeInsets.vertical());
    if (t.height > titleHeight) {
        // An 18 point title in 10 points of room moves up by 4 and sticks out equally above and
        // below.
        titleY -= (t.height - titleHeight) / 2;
        titleHeight = t.height;
    }
    title_->setFrame({x + i.width + titleEdgeInsets.left, titleY, t.width, titleHeight});
}

}  // namespace views
