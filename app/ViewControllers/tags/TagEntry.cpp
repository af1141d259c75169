#include "ViewControllers/tags/TagEntry.h"

#include "base/Assert.h"
#include "base/DispatchQueue.h"
#include "model/HTMLColor.h"
#include "ui/Theme.h"
#include "ui/TokensView.h"
#include "views/Button.h"
#include "views/Label.h"

namespace murvel {

TagEntry::~TagEntry() = default;

void TagEntry::buildTagEntry(const std::shared_ptr<TagEntry>& self,
                             const std::shared_ptr<views::View>& form) {
    form_ = form;
    tokenField_ = AutocompleteView::create();
    tokenField_->delegate = std::static_pointer_cast<AutocompleteViewDelegate>(self);
    tokenField_->setSummaryFormat("%d tags");
    tokenField_->textField()->layer()->setShadowColor(gfx::Color::clear());
    tokenField_->setFieldColor(*HTMLColor::colorWithHTMLColor("f4f3f8"));
    tokenField_->textField()->setPlaceholder("Type a tag");
    commonTokensView_ = TokensView::create();
    styleTokensView(*commonTokensView_, false);
    std::weak_ptr<TagEntry> weak = self;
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

void TagEntry::styleTokensView(TokensView& view, bool deletable) {
    auto look = views::Button::create();
    look->setBackgroundColor(*HTMLColor::colorWithHTMLColor("eeedf3"));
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
        remove->setBackgroundColor(*HTMLColor::colorWithHTMLColor("d53668"));
        remove->layer()->setCornerRadius(9);
        view.templateDeleteButton = remove;
    }
}

std::string TagEntry::userText(const std::optional<base::Dictionary>& info, const char* key) {
    const base::String* text = info ? info->getString(key) : nullptr;
    return text ? text->str() : std::string();
}

std::shared_ptr<views::Label> TagEntry::sectionLabel(const std::string& text) {
    auto l = std::make_shared<views::Label>();
    l->setText(text);
    l->setFont(Theme::font(Theme::Bold, 12));
    l->setTextColor(gfx::Color::fromWhite(0.5));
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
    if (!searchTokensController_) return;
    if (!text.empty()) {
        {
            std::lock_guard lock(handlerLock_);
            tokensCompletionHandler_ = std::move(handler);
        }
        searchTokensController_->setPrefix(text);
    } else {
        {
            std::lock_guard lock(handlerLock_);
            tokensCompletionHandler_ = nullptr;
        }
        searchTokensController_->setPrefix(std::nullopt);
    }
}

void TagEntry::receivedTokens(std::optional<std::vector<DeetSearchTokenPtr>> tokens) {
    CompletionHandler handler;
    {
        std::lock_guard lock(handlerLock_);
        handler = std::move(tokensCompletionHandler_);
        tokensCompletionHandler_ = nullptr;
    }
    if (!handler) return;
    std::optional<std::vector<SearchTokenPtr>> suggestions;
    if (tokens) suggestions = std::vector<SearchTokenPtr>(tokens->begin(), tokens->end());
    handler(std::move(suggestions));
}

void TagEntry::receivedCommonTokens(std::vector<DeetSearchTokenPtr> tokens) {
    std::weak_ptr<TokensView> view = commonTokensView_;
    std::weak_ptr<views::View> form = form_;
    base::DispatchQueue::main()->async([view, form, tokens = std::move(tokens)] {
        auto v = view.lock();
        if (!v) return;
        double height = v->heightConstant();
        v->setTokens(std::vector<SearchTokenPtr>(tokens.begin(), tokens.end()));
        // More or fewer rows: what lies below them moves.
        if (auto f = form.lock(); f && v->heightConstant() != height) f->setNeedsLayout();
    });
}

double TagEntry::placeCommonTokens(double left, double top, double width) {
    // The buttons stand 10 points into the view: the view starts that much up and to the left, so that they
    // line up with the form's titles. Its height is known before it is placed: one frame, one layout.
    constexpr double inset = 10;
    auto& view = *commonTokensView_;
    double height = std::max(22.0 + 2 * inset, view.heightForWidth(width + inset));
    view.setFrame({left - inset, top - inset, width + inset, height});
    view.layoutIfNeeded();
    return height - 2 * inset;
}

DeetSearchTokenPtr TagEntry::deetToken(const SearchTokenPtr& token) {
    auto deet = std::dynamic_pointer_cast<DeetSearchToken>(token);
    MURVEL_ASSERT(deet != nullptr, "a tag editor's token is a typed token");
    return deet;
}

void TagEntry::clearFieldLater() {
    std::weak_ptr<AutocompleteView> field = tokenField_;
    base::DispatchQueue::main()->async([field] {
        auto f = field.lock();
        if (!f) return;
        f->resignFirstResponder();
        f->removeAllTokens();
    });
}

}  // namespace murvel
