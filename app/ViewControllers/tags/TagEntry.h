// What the two tag editors share: the tag entry field with its suggestions from the backend's tag prefixes,
// and the buttons of the person's most common tags. A suggestion's handler is kept until the answer for the
// current prefix arrives; an empty text drops it, so that the field's handler is never called for it.
//
// The editors adopt it next to their view controller base and decide what a picked tag means.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/Subscription.h"
#include "model/DeetSearchToken.h"
#include "model/SearchTokensController.h"
#include "ui/AutocompleteView.h"

namespace views {
class Button;
class Label;
class View;
}  // namespace views

namespace murvel {

class TokensView;
class TokenButton;

class TagEntry : public AutocompleteViewDelegate, public SearchTokensDelegate {
public:
    ~TagEntry() override;

    const std::shared_ptr<AutocompleteView>& tokenField() const { return tokenField_; }
    const std::shared_ptr<TokensView>& commonTokensView() const { return commonTokensView_; }
    SearchTokensController* searchTokensController() override { return searchTokensController_.get(); }
    bool hasTokensCompletionHandler() const;

    // AutocompleteViewDelegate: suggestions, no free-text row, a removed token means nothing here.
    void autocompletionsForString(AutocompleteView& view, const std::string& text,
                                  CompletionHandler handler) override;
    void didRemoveToken(AutocompleteView&, const SearchTokenPtr&) override {}
    bool doExtendedSearch(AutocompleteView&) override { return false; }
    // SearchTokensDelegate.
    void receivedTokens(std::optional<std::vector<DeetSearchTokenPtr>> tokens) override;
    void receivedCommonTokens(std::vector<DeetSearchTokenPtr> tokens) override;

    // The token of a tag button; a token of another kind than a typed one is a programming error.
    static DeetSearchTokenPtr deetToken(const SearchTokenPtr& token);
    // A text of a request's user data (empty when absent).
    static std::string userText(const std::optional<base::Dictionary>& info, const char* key);
    // A section title of the editors' forms.
    static std::shared_ptr<views::Label> sectionLabel(const std::string& text);
    // The look of the editors' token buttons: `deletable` adds the small delete button.
    static void styleTokensView(TokensView& view, bool deletable);
    // Places a form's tokens view at `top`, its buttons lined up with the form's titles at `left` in rows up
    // to `width` wide: the height it takes (`emptyHeight` without tokens).
    static double placeTokensView(TokensView& view, double left, double top, double width,
                                  double emptyHeight);

protected:
    // Makes the field, the common-tags view and the suggestion source; `self` is the editor as delegate, and
    // `form` the view whose layout places the common tags (laid out again when their rows change).
    void buildTagEntry(const std::shared_ptr<TagEntry>& self, const std::shared_ptr<views::View>& form);
    // Places the common tags below `top`, their first column at `left`, in rows up to `width` wide: the
    // height they take (one row's worth while there are none).
    double placeCommonTokens(double left, double top, double width);
    // Asks the backend for the common tags (each time the editor is about to appear).
    void refreshCommonTokens();
    // A common tag's button was tapped.
    virtual void tokenClicked(const SearchTokenPtr& token) = 0;
    // Empties the field and lets the keyboard go, in a later turn of the main queue.
    void clearFieldLater();

    std::shared_ptr<AutocompleteView> tokenField_;
    std::shared_ptr<TokensView> commonTokensView_;
    std::unique_ptr<SearchTokensController> searchTokensController_;

private:
    std::weak_ptr<views::View> form_;
    mutable std::mutex
        handlerLock_;  // the handler is stored on the main queue and called on the callback queue
    CompletionHandler tokensCompletionHandler_;
};

}  // namespace murvel
