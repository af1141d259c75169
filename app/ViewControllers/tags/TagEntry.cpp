/*
 * Connects a tag field and a row of common-tag buttons to one SearchTokensController. Typed text
 * goes out as a prefix and its handler is parked under a lock; the answer takes the handler out
 * again and calls it once. Common tags arrive separately and are moved to the main queue before
 * they touch the views. buildTagEntry must run before the placing methods, which use the views it
 * makes. The static helpers keep no state and serve other token views as well.
 */
#include "ViewControllers/tags/TagEntry.h"

#include "base/Assert.h"
#include "base/DispatchQueue.h"
#include "gfx/Context.h"
#include "ui/Theme.h"
#include "ui/TokensView.h"
#include "views/Button.h"
#include "views/Label.h"
#include "views/Screen.h"

namespace murvel {

TagEntry::~TagEntry() = default;

// `self` must own this same object: it is handed out as the delegate of both the field and the
// controller, and the button callback keeps a weak reference to it.
void TagEntry::buildTagEntry(const std::shared_ptr<TagEntry>& self,
                             const std::shared_ptr<views::View>& form) {
    form_ = form;
    tokenField_ = AutocompleteView::create();
    tokenField_->delegate = std::static_pointer_cast<AutocompleteViewDelegate>(self);
    tokenField_->setSummaryFormat("%d tags");
    tokenField_->textField()->layer()->setShadowColor(gfx::Color::clear());
    tokenField_->setFieldColor(Theme::color(ColorRole::fieldBackground));
    tokenField_->textField()->setPlaceholder("Type a tag");
    commonTokensView_ = TokensView::create();
    // Styling replaces `templateButton`, so it has to come before the tap target is added; the
    // other way round the target would sit on the discarded button.
    styleTokensView(*commonTokensView_, false);
    std::weak_ptr<TagEntry> weak = self;
    // The target is set on the template, while the token comes from the sender: a sender that is
    // not a TokenButton is ignored. The weak reference keeps the editor from being held alive by a
    // button it owns.
    commonTokensView_->templateButton->addTarget(
        [weak](views::Control& sender) {
            auto s = weak.lock();
            auto* button = dynamic_cast<TokenButton*>(&sender);
            if (s && button) s->tokenClicked(button->token());
        },
        views::ControlEvent::TouchUpInside);
    searchTokensController_ = std::make_unique<SearchTokensController>();
    searchTokensController_->setDelegate(std::static_pointer_cast<SearchTokensDelegate>(self));
}

// Puts fresh templates on the view and leaves its existing tokens alone, so call it before
// setTokens. With `deletable` false the delete template stays as it was.
void TagEntry::styleTokensView(TokensView& view, bool deletable) {
    auto look = views::Button::create();
    look->setBackgroundColor(Theme::color(ColorRole::infoBackground));
    look->setTitleColor(Theme::brand(), views::ControlState::Normal);
    look->titleLabel()->setFont(Theme::font(Theme::Regular, 15));
    look->contentEdgeInsets = {6, 10, 6, 10};
    look->imageEdgeInsets = {0, -4, 0, 4};
    view.templateButton = look;
    auto predefined = views::Button::create();
    predefined->titleLabel()->setFont(Theme::font(Theme::Bold, 15));
    view.templateButtonPredefined = predefined;
    if (deletable) {
        auto remove = views::Button::create();
        remove->setFrame({0, 0, 18, 18});
        remove->setTitle("×", views::ControlState::Normal);
        remove->titleLabel()->setFont(Theme::font(Theme::Bold, 14));
        remove->setTitleColor(gfx::Color::white(), views::ControlState::Normal);
        // A round badge: each token's delete button copies the template's background picture (not its
        // corner radius).
        gfx::BitmapContext disc(gfx::Size{18, 18}, views::Screen::main().scale());
        // Drawn at the main screen's scale so that the circle is sharp; the picture fills the
        // button's 18 by 18 frame.
        disc.setFillColor(Theme::color(ColorRole::callToAction));
        disc.fillEllipse({0, 0, 18, 18});
        remove->setBackgroundImage(disc.makeImage(), views::ControlState::Normal);
        view.templateDeleteButton = remove;
    }
}

std::string TagEntry::userText(const std::optional<base::Dictionary>& info, const char* key) {
    // Absent user data and an absent key both give the empty string, so a caller cannot tell them
    // from a text that is really empty.
    const base::String* text = info ? info->getString(key) : nullptr;
    return text ? text->str() : std::string();
}

std::shared_ptr<views::Label> TagEntry::sectionLabel(const std::string& text) {
    auto l = std::make_shared<views::Label>();
    l->setText(text);
    l->setFont(Theme::font(Theme::Bold, 12));
    l->setTextColor(Theme::color(ColorRole::hintText));
    return l;
}

bool TagEntry::hasTokensCompletionHandler() const {
    std::lock_guard lock(handlerLock_);
    return static_cast<bool>(tokensCompletionHandler_);
}

void TagEntry::refreshCommonTokens() {
    if (searchTokensController_) searchTokensController_->refreshCommonTokens();
}

void TagEntry::autocompletionsForString(AutocompleteView&, const std::string& text,
                                        CompletionHandler handler) {
    // Before buildTagEntry has made the controller, the request is dropped and its handler is not
    // called.
    if (!searchTokensController_) return;
    if (!text.empty()) {
        {
            std::lock_guard lock(handlerLock_);
            // Stored before setPrefix so that even an immediate answer finds it. A handler still
            // waiting for an earlier text is overwritten here and will not be called.
            tokensCompletionHandler_ = std::move(handler);
        }
        searchTokensController_->setPrefix(text);
    } else {
        {
            std::lock_guard lock(handlerLock_);
            tokensCompletionHandler_ = nullptr;
        }
        // No value, as opposed to an empty string, tells the controller that there is no prefix.
        searchTokensController_->setPrefix(std::nullopt);
    }
}

void TagEntry::receivedTokens(std::optional<std::vector<DeetSearchTokenPtr>> tokens) {
    CompletionHandler handler;
    {
        std::lock_guard lock(handlerLock_);
        // Taken out under the lock but called after it is released: the handler may ask for
        // suggestions again, and locking this non-recursive mutex twice on one thread would not
        // work. The explicit reset is needed because a moved-from std::function has an unspecified
        // content.
        handler = std::move(tokensCompletionHandler_);
        tokensCompletionHandler_ = nullptr;
    }
    // Nothing is waiting, either because the text was emptied or because an earlier answer has
    // used the handler.
    if (!handler) return;
    std::optional<std::vector<SearchTokenPtr>> suggestions;
    // Missing tokens stay a missing value and an empty list stays an empty list, so the handler
    // can tell the two apart.
    if (tokens) suggestions = std::vector<SearchTokenPtr>(tokens->begin(), tokens->end());
    handler(std::move(suggestions));
}

void TagEntry::receivedCommonTokens(std::vector<DeetSearchTokenPtr> tokens) {
    std::weak_ptr<TokensView> view = commonTokensView_;
    std::weak_ptr<views::View> form = form_;
    // The views are changed on the main queue whatever thread the answer comes on. Both are held
    // weakly, so an editor closed in the meantime makes this do nothing.
    base::DispatchQueue::main()->async([view, form, tokens = std::move(tokens)] {
        auto v = view.lock();
        if (!v) return;
        // Read before setTokens, which may change it; the form is laid out again only if the two
        // heights differ.
        double height = v->heightConstant();
        v->setTokens(std::vector<SearchTokenPtr>(tokens.begin(), tokens.end()));
        // More or fewer rows: what lies below them moves.
        if (auto f = form.lock(); f && v->heightConstant() != height) f->setNeedsLayout();
    });
}

// The buttons stand this far into a tokens view: a form's tokens views start that much further left, so
// that the buttons line up with the form's titles.
constexpr double kTokensInset = 10;

double TagEntry::placeTokensView(TokensView& view, double left, double top, double width,
                                 double emptyHeight) {
    // A first frame at the final width lets the layout arrange the rows; the height constant is
    // read again afterwards and sets the real frame. With left = 20 and width = 300 the frame
    // starts at 10 and is 310 wide. The floor of 1 avoids a zero-height frame during that pass.
    view.setFrame({left - kTokensInset, top, width + kTokensInset, std::max(1.0, view.heightConstant())});
    view.layoutSubviews();
    double height = view.tokens().empty() ? emptyHeight : view.heightConstant();
    view.setFrame({left - kTokensInset, top, width + kTokensInset, height});
    return height;
}

double TagEntry::placeCommonTokens(double left, double top, double width) {
    // The view also starts the buttons' inset higher. Its height is known before it is placed: one frame,
    // one layout.
    constexpr double inset = kTokensInset;
    auto& view = *commonTokensView_;
    // The frame includes the inset above and below, the result does not: a view height of 90
    // returns 70. The minimum of 42 means that at least 22 is returned, even without tags.
    double height = std::max(22.0 + 2 * inset, view.heightForWidth(width + inset));
    view.setFrame({left - inset, top - inset, width + inset, height});
    view.layoutIfNeeded();
    return height - 2 * inset;
}

DeetSearchTokenPtr TagEntry::deetToken(const SearchTokenPtr& token) {
    auto deet = std::dynamic_pointer_cast<DeetSearchToken>(token);
    // The cast gives null for a token of another class, which the assertion reports here, close to
    // the cause, and not at a later use.
    MURVEL_ASSERT(deet != nullptr, "a tag editor's token is a typed token");
    return deet;
}

void TagEntry::clearFieldLater() {
    std::weak_ptr<AutocompleteView> field = tokenField_;
    // Deferred so that the field is not emptied while it may still be in the middle of the
    // callback that led here. The weak reference lets the field go away before the block runs.
    base::DispatchQueue::main()->async([field] {
        auto f = field.lock();
        if (!f) return;
        f->resignFirstResponder();
        f->removeAllTokens();
    });
}

}  // namespace murvel
