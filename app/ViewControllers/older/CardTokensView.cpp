/*
 * Styles two template buttons and hands them, with colour scheme 0, to a new tokens view, which
 * the caller then fills with tokens and places.
 */
#include "ViewControllers/older/CardTokensView.h"

#include "gfx/Font.h"
#include "ui/Theme.h"

namespace murvel {

std::shared_ptr<TokensView> makeCardTokensView(std::function<void()> onTap) {
    auto view = TokensView::create();
    // The templates are the tokens view's own, never its subviews.
    auto look = views::Button::create();
    look->titleLabel()->setFont(Theme::font(Theme::Regular, 12));
    look->setTitleColor(Theme::color(ColorRole::bodyText), views::ControlState::Normal);
    look->setBackgroundColor(Theme::color(ColorRole::olderTokenBackground));
    look->setContentEdgeInsets({4, 8, 4, 8});
    look->titleEdgeInsets = {0, 4, 0, 0};
    // The function moves into the handler and lives as long as it does. The touch calls it without
    // a check, so callers must pass a callable one.
    look->addTarget([onTap = std::move(onTap)](views::Control&) { onTap(); },
                    views::ControlEvent::TouchUpInside);
    auto predefined = views::Button::create();
    predefined->titleLabel()->setFont(Theme::font(Theme::Semibold, 12));
    view->templateButton = look;
    view->templateButtonPredefined = predefined;
    view->setColorScheme(0);
    return view;
}

}  // namespace murvel
