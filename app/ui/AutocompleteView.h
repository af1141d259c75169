// The token entry field with a drop-down list of suggestions: a token text field, a search button, a wait
// indicator, and below them a list of suggested tokens. It owns the tokens entered so far; what counts as a
// suggestion and what adding, removing or searching means is decided by its delegate.
//
// The view's own frame grows over the list while the list shows, so the list's rows take touches; its owner
// places the view and leaves its height to it. Main thread only, except the suggestion handler, which the
// delegate may call from any thread (the view moves to the main queue itself).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gfx/Font.h"
#include "model/SearchToken.h"
#include "ui/TextWithTokensField.h"
#include "ui/Theme.h"
#include "views/TableView.h"
#include "views/View.h"

namespace views {
class Button;
}

namespace murvel {

class AutocompleteView;
class MurvelActivityIndicator;

class AutocompleteViewDelegate {
public:
    using CompletionHandler = std::function<void(std::optional<std::vector<SearchTokenPtr>> tokens)>;
    virtual ~AutocompleteViewDelegate() = default;
    // The typed text changed: call the handler once with the suggestions (nothing: none), from any thread.
    virtual void autocompletionsForString(AutocompleteView& view, const std::string& text,
                                          CompletionHandler handler) = 0;
    virtual void didAddToken(AutocompleteView& view, const SearchTokenPtr& token) = 0;
    virtual void didRemoveToken(AutocompleteView& view, const SearchTokenPtr& token) = 0;
    // The return key or the search button (with the trimmed text), or a picked row (with nothing).
    virtual void executeSearchWithString(AutocompleteView& view, const std::optional<std::string>& text) = 0;
    // Whether the list offers the free-text row.
    virtual bool doExtendedSearch(AutocompleteView& view) = 0;
};

class AutocompleteView : public views::View,
                         public views::TableViewDataSource,
                         public views::TableViewDelegate,
                         public TextWithTokensFieldDelegate {
public:
    static constexpr const char* CellIdentifier = "ResultCell";
    static constexpr double RowHeight = 44;
    static constexpr double ListGap = 6;

    explicit AutocompleteView(const gfx::Rect& frame = {});
    // Made and set up as the nib would.
    static std::shared_ptr<AutocompleteView> create(const gfx::Rect& frame = {});
    void awakeFromNib();

    std::weak_ptr<AutocompleteViewDelegate> delegate;
    bool extendedSearch() const { return extendedSearch_; }

    // The colour of the field's rounded box (white unless its screen gives it another).
    void setFieldColor(const gfx::Color& color);
    const std::shared_ptr<TextWithTokensField>& textField() const { return textField_; }
    const std::shared_ptr<views::TableView>& autocompleteSuggestionsView() const { return suggestionsView_; }
    const std::shared_ptr<views::View>& autocompleteSuggestionsContainerView() const {
        return suggestionsContainer_;
    }
    double autocompleteSuggestionsConstraint() const { return listHeight_; }
    const std::shared_ptr<views::Button>& searchButton() const { return searchButton_; }
    const std::shared_ptr<MurvelActivityIndicator>& waitIndicator() const { return waitIndicator_; }
    const std::vector<SearchTokenPtr>& autocompleteSuggestions() const { return suggestions_; }
    // How often the list flashed its scroll indicators (a list longer than four rows does after showing).
    int scrollIndicatorFlashes() const { return flashes_; }

    bool canBecomeFirstResponder() const override { return true; }
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;

    // The field's text changed (the nib wires the field's editing-changed event here).
    void textFieldTextDidChange();
    void searchButtonPressed();
    void displayAutocompleteResults(const std::optional<std::vector<SearchTokenPtr>>& results);
    void removeAutocompleteView(bool animated);
    void convertFieldTextWordsToFullTextTokens();

    // Tokens: adding and clearing do not tell the delegate; a removal by the person does.
    void addToken(const SearchTokenPtr& token);
    void removeAllTokens();
    void setTokens(std::vector<SearchTokenPtr> tokens) { tokens_ = std::move(tokens); }
    void setSummaryFormat(std::string format) { summaryFormat_ = std::move(format); }

    // TextWithTokensFieldDelegate.
    std::vector<SearchTokenPtr> tokens() const override { return tokens_; }
    void removeToken(const SearchTokenPtr& token) override;
    bool textFieldShouldReturn(TextWithTokensField& field) override;
    std::string summaryFormat() const override { return summaryFormat_; }

    // The list.
    int numberOfRowsInSection(views::TableView& table, int section) override;
    std::shared_ptr<views::TableViewCell> cellForRowAtIndexPath(views::TableView& table,
                                                                views::IndexPath path) override;
    void didSelectRowAtIndexPath(views::TableView& table, views::IndexPath path) override;

    void layoutSubviews() override;
    // The height the view takes: the field's row, and the list below it while it shows.
    double preferredHeight() const;

private:
    bool hasFreeTextRow() const;
    void search();
    void resize();

    std::shared_ptr<TextWithTokensField> textField_;
    std::shared_ptr<views::View> fieldBox_;
    std::shared_ptr<views::TableView> suggestionsView_;
    std::shared_ptr<views::View> suggestionsContainer_;
    std::shared_ptr<views::Button> searchButton_;
    std::shared_ptr<MurvelActivityIndicator> waitIndicator_;
    std::vector<SearchTokenPtr> tokens_;
    std::vector<SearchTokenPtr> suggestions_;
    std::string summaryFormat_;
    gfx::Font userDefinedTagFont_ = Theme::font(Theme::Regular, 18);
    gfx::Font autoDefinedTagFont_ = Theme::font(Theme::Bold, 18);
    double listHeight_ = 0;
    double fieldHeight_ = RowHeight;
    bool extendedSearch_ = false;
    int flashes_ = 0;
};

}  // namespace murvel
