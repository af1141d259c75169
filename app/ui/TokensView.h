// A row-wrapping list of token buttons. Each token becomes a `TokenButton` that copies the look and the
// touch-up-inside actions of a template button designed by the owner; optionally a small delete button sits
// on each token's top-right corner, the buttons keep clear of a view lying over part of this one, and an
// extra button follows the last token. Every layout pass rebuilds the buttons (and asks for the tokens'
// pictures again); the view's height constraint follows the rows.
//
// The templates must not be subviews of this view: layout removes every subview but the extra button.
// Main thread only; a token's picture is decoded and masked on a background queue.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "base/Value.h"
#include "gfx/Image.h"
#include "model/SearchToken.h"
#include "views/Button.h"
#include "views/LayoutConstraint.h"
#include "views/View.h"

namespace murvel {

// A button standing for one token; actions copied from a template receive it as the sender.
class TokenButton : public views::Button {
public:
    static std::shared_ptr<TokenButton> create() { return views::Button::createAs<TokenButton>(); }
    const SearchTokenPtr& token() const { return token_; }
    void setToken(SearchTokenPtr token) { token_ = std::move(token); }

private:
    SearchTokenPtr token_;
};

class TokensView : public views::View {
public:
    static constexpr const char* WhoIsThisValue = "murvel:who-is-this?";
    static constexpr const char* WhoIsThisTitle = "Who is this?";

    explicit TokensView(const gfx::Rect& frame = {});
    static std::shared_ptr<TokensView> create(const gfx::Rect& frame = {}) {
        return std::make_shared<TokensView>(frame);
    }

    // Takes the scale of the screen of the application's last window for the token pictures.
    static void configureTokensViewClass();
    static double screenScale();

    const std::vector<SearchTokenPtr>& tokens() const { return tokens_; }
    // Stores the tokens and lays the view out at once.
    void setTokens(std::vector<SearchTokenPtr> tokens);

    std::shared_ptr<views::Button> templateButton;
    std::shared_ptr<views::Button> templateButtonPredefined;
    std::shared_ptr<views::Button> templateDeleteButton;
    std::shared_ptr<views::LayoutConstraint> heightConstraint;
    // 0 dark type icons, 1 light type icons, anything else none.
    long colorScheme = 0;
    void setColorScheme(long scheme) { colorScheme = scheme; }
    std::weak_ptr<views::View> obscuringView;
    std::shared_ptr<views::LayoutConstraint> needMoreConstraint;
    std::weak_ptr<views::Button> auxillaryButton;

    // What the last layout set as the height (also without a height constraint).
    double heightConstant() const { return heightConstant_; }

    void layoutSubviews() override;

    // The height the tokens (and the extra button) take when the view is `width` wide, as a layout would set
    // it, without an obscuring view.
    double heightForWidth(double width) const;

    // Every touch-up-inside action of the template, added to the button for the same event.
    static void addTargetsFrom(const views::Button& templateButton, views::Button& button);
    // A token's picture: a thumbnail of at most 24 points at the class scale, masked round with "TokenMask"
    // (unmasked when the mask is missing or fails); nullptr when the data is no image.
    static std::shared_ptr<gfx::Image> tokenImageFromData(const base::Data& data);
    // A thumbnail of at most `maxPixels` on its longer side, made from the full picture and masked with
    // "TokenMask" (unmasked when the mask is missing or fails), at scale 1; nullptr when the data is no
    // image.
    static std::shared_ptr<gfx::Image> maskedThumbnailFromData(const base::Data& data, int maxPixels);

private:
    std::shared_ptr<TokenButton> makeTokenButton(const SearchTokenPtr& token, const gfx::Rect& frame,
                                                 bool withImage) const;
    static gfx::Rect layoutArea(double width, double height);
    static bool wraps(const gfx::Rect& cursor, const gfx::Rect& area, const gfx::Rect& obscured);
    static gfx::Rect placeAuxillary(const gfx::Rect& area, const gfx::Rect& obscured, const gfx::Rect& cursor,
                                    const gfx::Size& size);
    // Makes a button per token and places it in rows within `area`, keeping clear of `obscured`; `placed`
    // gets each in turn with its frame set. Answers the cursor after the last.
    gfx::Rect flow(const gfx::Rect& area, const gfx::Rect& obscured, bool withImages,
                   const std::function<void(std::shared_ptr<TokenButton>)>& placed) const;
    std::shared_ptr<TokenButton> makeDeleteButton(const SearchTokenPtr& token,
                                                  const TokenButton& tokenButton) const;
    void requestTokenImage(const SearchTokenPtr& token, const std::shared_ptr<TokenButton>& button) const;

    // What shaped the buttons of the last layout: a layout with the same shape keeps them, since rebuilding
    // them asks for another layout and the view would never come to rest.
    struct Shape {
        gfx::Size size;
        gfx::Rect obscured;
        gfx::Size auxillary;
        bool interactive = false;
        long colorScheme = 0;
        const views::Button* look = nullptr;
        const views::Button* lookPredefined = nullptr;
        const views::Button* lookDelete = nullptr;
        std::uint64_t tokens = 0;
        std::size_t subviews = 0;
        bool operator==(const Shape&) const = default;
    };
    std::optional<Shape> laidOut_;
    std::uint64_t tokensGeneration_ = 0;

    std::vector<SearchTokenPtr> tokens_;
    double heightConstant_ = 0;
};

}  // namespace murvel
