// A control with a title and an image per state (normal, highlighted, disabled, selected; a state without
// its own falls back to normal), title colours, a background image, and insets for the content, title
// and image. The title label and image view are subviews laid out side by side, centred.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "gfx/Image.h"
#include "views/Control.h"
#include "views/ImageView.h"
#include "views/Label.h"

namespace views {

enum class ButtonType { Custom = 0, System = 1 };

class Button : public Control {
public:
    explicit Button(ButtonType type = ButtonType::Custom);
    static std::shared_ptr<Button> create(ButtonType type = ButtonType::Custom);
    // A button of a subclass, with its title, image and background views in place as create() makes them.
    template <class T, class... Args>
    static std::shared_ptr<T> createAs(Args&&... args) {
        auto b = std::make_shared<T>(std::forward<Args>(args)...);
        b->addStandardSubviews();
        return b;
    }

    ButtonType buttonType() const { return type_; }
    void setTitle(std::optional<std::string> title, unsigned state);
    std::optional<std::string> titleForState(unsigned state) const;
    void setTitleColor(std::optional<gfx::Color> color, unsigned state);
    gfx::Color titleColorForState(unsigned state) const;
    void setImage(std::shared_ptr<gfx::Image> image, unsigned state);
    std::shared_ptr<gfx::Image> imageForState(unsigned state) const;
    void setBackgroundImage(std::shared_ptr<gfx::Image> image, unsigned state);
    std::shared_ptr<gfx::Image> backgroundImageForState(unsigned state) const;

    std::optional<std::string> currentTitle() const { return titleForState(state()); }
    std::shared_ptr<gfx::Image> currentImage() const { return imageForState(state()); }

    gfx::EdgeInsets contentEdgeInsets;
    gfx::EdgeInsets titleEdgeInsets;
    gfx::EdgeInsets imageEdgeInsets;
    void setContentEdgeInsets(const gfx::EdgeInsets& insets);

    const std::shared_ptr<Label>& titleLabel() const { return title_; }
    const std::shared_ptr<ImageView>& imageView() const { return image_; }

    void layoutSubviews() override;
    gfx::Size sizeThatFits(gfx::Size size) const override;
    gfx::Size intrinsicContentSize() const override { return sizeThatFits({0, 0}); }

protected:
    void stateDidChange() override;
    // Adds the background, image and title views (create() and createAs() do).
    void addStandardSubviews();

private:
    template <class T>
    static std::optional<T> lookup(const std::map<unsigned, T>& table, unsigned state);
    void refresh();

    ButtonType type_;
    std::map<unsigned, std::string> titles_;
    std::map<unsigned, gfx::Color> colors_;
    std::map<unsigned, std::shared_ptr<gfx::Image>> images_;
    std::map<unsigned, std::shared_ptr<gfx::Image>> backgrounds_;
    std::shared_ptr<Label> title_;
    std::shared_ptr<ImageView> image_;
    std::shared_ptr<ImageView> background_;
};

}  // namespace views
