// A button whose whole look is one picture drawn for its token: a rounded plate with the token type's icon
// and the token's name. Taps and long presses go to its delegate. The person who is not named yet ("Who is
// this?") has a picture of its own, in colour when the delegate asks for it.
#pragma once

#include <memory>
#include <string>

#include "base/Value.h"
#include "gfx/AttributedString.h"
#include "gfx/Color.h"
#include "gfx/Image.h"
#include "model/SearchToken.h"
#include "views/Button.h"

namespace gfx {
class Context;
}

namespace murvel {

class TagImageButton;

class TagImageButtonDelegate {
public:
    virtual ~TagImageButtonDelegate() = default;
    virtual void tagButtonPressed(TagImageButton& button) = 0;
    virtual void tagButtonLongPressed(TagImageButton& button) = 0;
    // Whether the "Who is this?" button is drawn in colour.
    virtual bool specialTokenInColor() = 0;
};

class TagImageButton : public views::Button {
public:
    static constexpr const char* WhoIsThisTitle = "Who is this?";

    TagImageButton();
    // Draws the picture once; the button takes the picture's size at the origin.
    static std::shared_ptr<TagImageButton> create(SearchTokenPtr token,
                                                  std::weak_ptr<TagImageButtonDelegate> delegate);

    const SearchTokenPtr& token() const { return token_; }
    void setToken(SearchTokenPtr token) { token_ = std::move(token); }
    std::weak_ptr<TagImageButtonDelegate> delegate;
    const std::shared_ptr<gfx::Image>& buttonImage() const { return buttonImage_; }
    void setButtonImage(std::shared_ptr<gfx::Image> image) { buttonImage_ = std::move(image); }
    // Free data of the owner.
    base::Value data;

    void buttonPressed();
    void buttonLongPressed(views::GestureRecognizer& recognizer);

    // The picture of an ordinary token: its name, its own icon, white plate, black text.
    std::shared_ptr<gfx::Image> imageFromData() const;
    std::shared_ptr<gfx::Image> whoIsThisImage(bool inColor) const;

    // The size of a token's picture (drawn with black text).
    static gfx::Size calculateTagViewSizeForToken(const SearchTokenPtr& token, bool predefined);
    static std::shared_ptr<gfx::Image> imageWithLabel(const std::string& label,
                                                      const std::shared_ptr<gfx::Image>& icon,
                                                      bool isPredefinedTag, const gfx::Color& background,
                                                      const gfx::Color& textColor);
    // Semibold 16 for a predefined tag, regular 16 otherwise.
    static gfx::AttributedString makeAttributedString(const std::string& text, bool predefined,
                                                      const gfx::Color& color);
    // The size the text takes laid out without limits.
    static gfx::Size sizeOfString(const gfx::AttributedString& text);
    static void drawString(const gfx::AttributedString& text, gfx::Context& context, const gfx::Rect& rect);

private:
    static gfx::Size imageSize(const gfx::Size& textSize);

    SearchTokenPtr token_;
    std::shared_ptr<gfx::Image> buttonImage_;
};

}  // namespace murvel
