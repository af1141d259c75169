// One card of the contact strip: a round photo (or a green disc with the initials) above the name, with a
// darkening overlay while touched. A tap and a long press go to the delegate. The "Contacts" card that opens
// the people popup is a card without data.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "base/Value.h"
#include "views/Button.h"

namespace gfx {
class Image;
}

namespace murvel {

class ContactCardButton;

class ContactCardButtonDelegate {
public:
    virtual ~ContactCardButtonDelegate() = default;
    virtual void contactCardButtonPressed(ContactCardButton& card) = 0;
    virtual void contactCardButtonLongPressed(ContactCardButton& card) = 0;
};

class ContactCardButton : public views::Button {
public:
    static constexpr int OverlayTag = 1000;
    static constexpr int PhotoTag = 1001;
    static constexpr int TitleTag = 1002;
    static constexpr int InitialsTag = 1003;

    // A card with a zero frame; the owner sets the frame.
    static std::shared_ptr<ContactCardButton> initWithTitle(
        std::string title, std::string initials, std::shared_ptr<gfx::Image> image,
        std::weak_ptr<ContactCardButtonDelegate> delegate);

    const std::optional<base::Dictionary>& data() const { return data_; }
    void setData(std::optional<base::Dictionary> data) { data_ = std::move(data); }
    const std::string& title() const { return title_; }
    const std::string& initials() const { return initials_; }

    // Fetches the photo through the content store; it shows on the main queue (the initials hide).
    void loadImage(const std::string& url, const std::string& digest);
    // The photo's bytes (none: the download gave nothing), decoded just large enough that its shorter side
    // fills `side` pixels (0: whole).
    static std::shared_ptr<gfx::Image> decodedPhoto(const std::optional<base::Data>& bytes, int side);
    // Shows the photo (nothing: none) and hides the initials.
    void showPhoto(std::shared_ptr<gfx::Image> picture);

    void buttonPressed();
    void buttonLongPressed();
    void layoutSubviews() override;

private:
    void setupContactCard();
    std::optional<base::Dictionary> data_;
    std::string title_, initials_;
    std::shared_ptr<gfx::Image> image_;
    std::weak_ptr<ContactCardButtonDelegate> delegate_;
};

}  // namespace murvel
