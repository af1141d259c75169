/*
 * Turns a list of tokens into rows of buttons that copy their look and actions from template
 * buttons, and works out the height those rows need. New tokens raise a generation counter and
 * trigger a layout, which rebuilds the buttons only when its recorded inputs differ from the last
 * ones. The same placing code serves the layout and the height measurement, but measuring requests
 * no pictures and adds no subviews. Pictures are delivered later and replace the icon a button was
 * built with.
 */
#include "ui/TokensView.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "Vello/ContentManager.h"
#include "base/DispatchQueue.h"
#include "gfx/ImageMask.h"
#include "views/Label.h"
#include "views/Screen.h"

namespace murvel {

namespace {

constexpr double kTokenIconSide = 16;
constexpr double kTokenImageSide = 24;

// Atomic because the main thread writes the scale while pictures are decoded on a background queue
// that reads it. It is 2 until the class is configured.
std::atomic<double>& classScale() {
    static std::atomic<double> scale{2.0};
    return scale;
}

std::shared_ptr<gfx::Image> tokenIcon(const std::optional<std::string>& name) {
    if (!name) return nullptr;
    return gfx::Image::imageNamed(*name, {kTokenIconSide, kTokenIconSide}, views::Screen::main().scale());
}

// The two icons of the person who is not named yet, loaded once per process.
const std::shared_ptr<gfx::Image>& whoIsThisLightIcon() {
    static const auto icon = tokenIcon("whoisthis_tag_icon");
    return icon;
}
const std::shared_ptr<gfx::Image>& whoIsThisDarkIcon() {
    static const auto icon = tokenIcon("persontagg_icon");
    return icon;
}

// The mask of token pictures, made once from its asset (nothing when the asset is missing).
const std::shared_ptr<gfx::ImageMask>& tokenMask() {
    // The first call may come from the background queue; initialization of a function-local static
    // is thread-safe, so no extra lock is needed.
    static const auto mask = [] {
        auto image = gfx::Image::imageNamed("TokenMask");
        return image ? gfx::ImageMask::fromImage(*image) : nullptr;
    }();
    return mask;
}

}  // namespace

TokensView::TokensView(const gfx::Rect& frame) : views::View(frame) {}

// Call this before token pictures are made, since a finished picture keeps the scale it was made
// with. Type icons don't depend on it: they read the main screen's scale themselves.
void TokensView::configureTokensViewClass() {
    // The application's windows all show on the main screen.
    classScale() = views::Screen::main().scale();
}

double TokensView::screenScale() {
    return classScale();
}

void TokensView::setTokens(std::vector<SearchTokenPtr> tokens) {
    tokens_ = std::move(tokens);
    // The layout compares this counter, not the tokens, so even an equal list rebuilds the
    // buttons. It must rise before the layout below runs.
    ++tokensGeneration_;
    setNeedsLayout();
    layoutIfNeeded();
}

void TokensView::addTargetsFrom(const views::Button& templateButton, views::Button& button) {
    for (auto& action : templateButton.actionsForControlEvents(views::ControlEvent::TouchUpInside)) {
        button.addTarget(std::move(action), views::ControlEvent::TouchUpInside);
    }
}

std::shared_ptr<gfx::Image> TokensView::tokenImageFromData(const base::Data& data) {
    const double scale = screenScale();
    // Points become pixels here: 24 points at scale 2 ask for 48 pixels, and tagging the result
    // with scale 2 brings it back to 24 points.
    auto result = maskedThumbnailFromData(data, static_cast<int>(std::lround(kTokenImageSide * scale)));
    return result ? result->withScale(scale) : nullptr;
}

std::shared_ptr<gfx::Image> TokensView::maskedThumbnailFromData(const base::Data& data, int maxPixels) {
    auto thumbnail =
        gfx::Image::thumbnailFromData(std::span<const std::uint8_t>(data.bytes(), data.size()), maxPixels);
    if (!thumbnail) return nullptr;
    std::shared_ptr<gfx::Image> masked;
    if (const auto& mask = tokenMask()) masked = mask->apply(*thumbnail);
    return masked ? masked : thumbnail;
}

// Builds a button that is ready to be measured: title, font, icon and insets are all set before it
// returns, because the row placing sizes it straight away. A null token, or one without a display
// value, gives an empty title.
std::shared_ptr<TokenButton> TokensView::makeTokenButton(const SearchTokenPtr& token, const gfx::Rect& frame,
                                                         bool withImage) const {
    auto button = TokenButton::create();
    button->setFrame(frame);
    button->setToken(token);

    std::string title = token ? token->displayValue().value_or("") : "";
    std::shared_ptr<gfx::Image> lightIcon, darkIcon;
    // Compares the text itself. Only the visible title is swapped; the button's token keeps the
    // special value for the actions that read it.
    if (title == WhoIsThisValue) {
        title = WhoIsThisTitle;
        lightIcon = whoIsThisLightIcon();
        darkIcon = whoIsThisDarkIcon();
    } else if (token && (colorScheme == 0 || colorScheme == 1)) {
        // Only a scheme with type icons looks the icon up: tokens shown without one (a pinmark's phrases,
        // plain texts with no deet type) have no row in the icon table to find.
        lightIcon = tokenIcon(token->classIconName(true));
        darkIcon = tokenIcon(token->classIconName(false));
    }
    button->setTitle(title, views::ControlState::Normal);

    const auto& look = templateButton;
    const bool predefined = token && token->isPredefinedTag() && templateButtonPredefined;
    // The predefined template supplies the font alone; colours and insets below come from the
    // ordinary template for every token. Without a predefined template the ordinary font is used.
    if (const auto& fontSource = predefined ? templateButtonPredefined : look) {
        button->titleLabel()->setFont(fontSource->titleLabel()->font());
    }
    if (look) {
        button->setTitleColor(look->titleColorForState(views::ControlState::Normal),
                              views::ControlState::Normal);
        button->setBackgroundColor(look->backgroundColor());
        button->setContentEdgeInsets(look->contentEdgeInsets);
        button->titleEdgeInsets = look->titleEdgeInsets;
        button->imageEdgeInsets = look->imageEdgeInsets;
    }
    button->layer()->setCornerRadius(4);
    if (colorScheme == 0)
        button->setImage(darkIcon, views::ControlState::Normal);
    else if (colorScheme == 1)
        button->setImage(lightIcon, views::ControlState::Normal);

    // The digest is checked here because the request dereferences it unconditionally. Asking after
    // the icon is set lets a delivered picture replace the icon.
    if (withImage && token && token->imageDigest()) requestTokenImage(token, button);
    if (look) addTargetsFrom(*look, *button);
    return button;
}

void TokensView::requestTokenImage(const SearchTokenPtr& token,
                                   const std::shared_ptr<TokenButton>& button) const {
    // The first callback turns data into a picture and uses only static functions, so it touches
    // no view state off the main thread. The second changes the button only when there is a
    // picture, so missing or undecodable data leaves the type icon in place.
    ContentManager::manager().deliverContentOnMain(
        std::nullopt, *token->imageDigest(), button,
        [](const std::optional<base::Data>& data) { return data ? tokenImageFromData(*data) : nullptr; },
        [](TokenButton& tokenButton, std::shared_ptr<gfx::Image> image) {
            if (image) tokenButton.setImage(image, views::ControlState::Normal);
        },
        base::DispatchQueue::global());
}

// Needs a delete template, which callers check first. The button carries the same token, so a
// copied action can tell from its sender which token to delete.
std::shared_ptr<TokenButton> TokensView::makeDeleteButton(const SearchTokenPtr& token,
                                                          const TokenButton& tokenButton) const {
    const auto& look = *templateDeleteButton;
    auto button = TokenButton::create();
    button->setFrame(look.frame());
    button->setToken(token);
    button->setTitle(look.titleForState(views::ControlState::Normal), views::ControlState::Normal);
    button->titleLabel()->setFont(look.titleLabel()->font());
    button->setTitleColor(look.titleColorForState(views::ControlState::Normal), views::ControlState::Normal);
    button->setBackgroundColor(look.backgroundColor());
    button->setBackgroundImage(look.backgroundImageForState(views::ControlState::Normal),
                               views::ControlState::Normal);
    button->setContentEdgeInsets(look.contentEdgeInsets);
    addTargetsFrom(look, *button);
    // Set after the frame, so the template's size is kept and only the position changes. For a
    // token at x 10, y 10, 100 wide, the centre is (110, 10), which leaves half the button
    // sticking out above and to the right.
    button->setCenter({tokenButton.frame().maxX(), tokenButton.frame().minY()});
    return button;
}

gfx::Rect TokensView::layoutArea(double width, double height) {
    // The bounds inset by 10, widened by 10 so that the area's right edge is the view's.
    gfx::Rect area = gfx::Rect{0, 0, width, height}.insetBy(10, 10);
    // Views too small to inset get an area starting at 0 with no negative side: a width of 15
    // gives 0 here and 10 after the widening below.
    if (area.isNull() || width < 20 || height < 20)
        area = {0, 0, std::max(0.0, width - 20), std::max(0.0, height - 20)};
    area.size.width += 10;
    return area;
}

// An item too wide for the area wraps only if it isn't already at the row's start, as a new row
// would give it no more room. Touching the obscured part wraps it from any position.
bool TokensView::wraps(const gfx::Rect& cursor, const gfx::Rect& area, const gfx::Rect& obscured) {
    return (cursor.maxX() > area.maxX() && cursor.minX() > area.minX()) ||
           (!obscured.isEmpty() && cursor.intersects(obscured));
}

gfx::Rect TokensView::placeAuxillary(const gfx::Rect& area, const gfx::Rect& obscured,
                                     const gfx::Rect& cursor, const gfx::Size& size) {
    gfx::Rect frame{cursor.origin, size};
    // The extra button keeps its own size and is never trimmed. Moving down, it clears the last
    // token's row: a row at y 10, 30 high, puts it at y 50.
    if (wraps(frame, area, obscured)) frame.origin = {area.x(), cursor.maxY() + 10};
    return frame;
}

gfx::Rect TokensView::flow(const gfx::Rect& area, const gfx::Rect& obscured, bool withImages,
                           const std::function<void(std::shared_ptr<TokenButton>)>& placed) const {
    const bool hasObscured = !obscured.isEmpty();
    const double deleteWidth = templateDeleteButton ? templateDeleteButton->frame().width() : 0;
    // With no tokens this rectangle is returned as it is, so the extra button starts at (10, 10).
    gfx::Rect cursor{10, 10, std::max(0.0, area.maxX() - 20), 10};
    for (const auto& token : tokens_) {
        auto button = makeTokenButton(token, {cursor.x(), cursor.y(), area.width(), 10}, withImages);
        const auto& titleInsets = button->titleEdgeInsets;
        cursor.size = {button->sizeThatFits({0, 0}).width + 10 + titleInsets.left + titleInsets.right, 30};
        // Wraps at most once per token and doesn't test the new place again; the trimming below
        // deals with what still doesn't fit.
        if (wraps(cursor, area, obscured)) cursor.origin = {area.x(), cursor.maxY() + 10};
        if (templateDeleteButton) {
            // Leaves room for the half of the delete button that sticks out. With the area ending
            // at 320 and a delete button 20 wide, a token at x 250 and 65 wide doesn't wrap, but
            // is cut to 60 so that its delete button ends at 320.
            if (cursor.maxX() + deleteWidth / 2 > area.maxX())
                cursor.size.width = area.maxX() - cursor.x() - deleteWidth / 2;
            else if (hasObscured && cursor.intersects(obscured))
                cursor.size.width = obscured.x() - cursor.x();
        } else {
            if (cursor.maxX() > area.maxX())
                cursor.size.width = area.maxX() - cursor.x();
            else if (hasObscured && cursor.intersects(obscured))
                cursor.size.width = obscured.x() - cursor.x();
        }
        button->setFrame(cursor);
        placed(std::move(button));
        // The cursor keeps the last token's row and height, which the placing of the extra button
        // relies on.
        cursor.origin.x = cursor.maxX() + 10;
    }
    return cursor;
}

double TokensView::heightForWidth(double width) const {
    // No obscuring view: the height the tokens take in rows of that width.
    const gfx::Rect area = layoutArea(width, 1e6);
    double bottom = 0;
    gfx::Rect cursor = flow(area, {}, false, [&](std::shared_ptr<TokenButton> button) {
        bottom = std::max(bottom, button->frame().maxY());
        // A delete button is centred on the token's top edge, so half its height hangs below that
        // edge and counts only if it reaches lower than the token.
        if (templateDeleteButton)
            bottom = std::max(bottom, button->frame().minY() + templateDeleteButton->frame().height() / 2);
    });
    if (auto aux = auxillaryButton.lock())
        bottom = std::max(bottom, placeAuxillary(area, {}, cursor, aux->frame().size).maxY());
    return bottom + 10;
}

void TokensView::layoutSubviews() {
    views::View::layoutSubviews();
    const double W = bounds().width(), H = bounds().height();

    const gfx::Rect area = layoutArea(W, H);

    // The part of the area that an obscuring view covers, widened to the left by half a delete button.
    gfx::Rect obscured;
    const double deleteWidth = templateDeleteButton ? templateDeleteButton->frame().width() : 0;
    if (auto cover = obscuringView.lock()) {
        // The covering view must have its final bounds before they are converted into this view's
        // coordinates.
        cover->layoutIfNeeded();
        obscured = convertRectFrom(cover->bounds(), cover.get()).intersection(area);
        if (obscured.isNull()) obscured = {};
        if (!obscured.isEmpty() && templateDeleteButton) {
            // Moves the left edge only; the right edge stays. If the cover starts at 200 and the
            // delete button is 20 wide, tokens stop at 190 and their delete buttons at 200.
            obscured.origin.x -= deleteWidth / 2;
            obscured.size.width += deleteWidth / 2;
        }
    }
    auto aux = auxillaryButton.lock();
    // Templates are compared by address, so changing a template's font or colour in place doesn't
    // by itself rebuild the buttons.
    Shape shape{{W, H},
                obscured,
                aux ? aux->frame().size : gfx::Size{},
                isUserInteractionEnabled(),
                colorScheme,
                templateButton.get(),
                templateButtonPredefined.get(),
                templateDeleteButton.get(),
                tokensGeneration_,
                subviews().size()};
    // The buttons are rebuilt only when something that shapes them changed (see Shape).
    if (!laidOut_ || *laidOut_ != shape || (aux && aux->superview().get() != this)) {
        // Loops over a copy because removing a child changes the list. The extra button stays, as
        // it belongs to the owner and is only moved.
        for (auto child : std::vector<std::shared_ptr<views::View>>(subviews())) {
            if (child != aux) child->removeFromSuperview();
        }

        gfx::Rect cursor = flow(area, obscured, true, [&](std::shared_ptr<TokenButton> button) {
            button->setUserInteractionEnabled(isUserInteractionEnabled());
            addSubview(button);
            if (templateDeleteButton) addSubview(makeDeleteButton(button->token(), *button));
        });
        if (aux) {
            aux->setFrame(placeAuxillary(area, obscured, cursor, aux->frame().size));
            if (aux->superview().get() != this) addSubview(aux);
        }
        // Counted again after the rebuild; with the old count the next pass would see a difference
        // and rebuild once more. A subview added or removed from outside changes the count and so
        // does trigger a rebuild.
        shape.subviews = subviews().size();
        laidOut_ = shape;
    }

    // Runs even when the buttons were kept, and takes in delete buttons and the extra button. With
    // no subviews the height is 10.
    double bottom = 0;
    for (const auto& child : subviews()) bottom = std::max(bottom, child->frame().maxY());
    heightConstant_ = bottom + 10;
    if (heightConstraint) heightConstraint->setConstant(heightConstant_);
    if (auto cover = obscuringView.lock(); cover && needMoreConstraint) {
        // The constraint becomes strong only when the rows pass the cover's bottom by more than
        // 10: with that bottom at 60, rows ending at 70 keep 250 and rows ending at 71 get 750.
        needMoreConstraint->setPriority(bottom > cover->frame().maxY() + 10 ? 750 : 250);
    }
}

}  // namespace murvel
