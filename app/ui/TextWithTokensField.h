// A one-line text field that shows its owner's search tokens as small grey rounded pills ahead of the typed
// text. The pills wrap over as many rows as they need and the field grows with them. A tap selects a pill;
// backspace with nothing typed selects the last pill, and any key then deletes the selected one. When editing
// ends the pills go and the field shows a summary: the token names joined, or a count ("%d tags") when they
// do not fit.
//
// The field owns no tokens: its `tokenDelegate` holds the list and decides what a removal means. The text is
// never really empty: a zero-width space marks "nothing typed", and a zero-width joiner stands as the whole
// text while a pill is selected. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "model/SearchToken.h"
#include "views/Control.h"
#include "views/TextField.h"

namespace views {
class Label;
}

namespace murvel {

class TextWithTokensField;

class TextWithTokensFieldDelegate {
public:
    virtual ~TextWithTokensFieldDelegate() = default;
    virtual std::vector<SearchTokenPtr> tokens() const = 0;
    // The person deleted this token in the field; the owner updates its list and removes the pill.
    virtual void removeToken(const SearchTokenPtr& token) = 0;
    virtual bool textFieldShouldReturn(TextWithTokensField& field) = 0;
    virtual std::string summaryFormat() const = 0;
};

// One pill: a token's display text on a rounded grey background.
class TextFieldTokenControl : public views::Control {
public:
    explicit TextFieldTokenControl(SearchTokenPtr token);

    SearchTokenPtr searchToken;
    gfx::Font font = gfx::Font::systemFont(14);
    double maxWidth = 0;

    gfx::Size titleSize() const;
    gfx::Size sizeThatFits(gfx::Size size) const override;
    void setHighlighted(bool highlighted) override;
    void setSelected(bool selected) override;
    void drawRect(gfx::Context& context, const gfx::Rect& rect) override;
    // A rounded rectangle of four quarter arcs 4 points in from the corners; `inner` takes one device pixel
    // off the radius.
    static void createTokenPath(gfx::Context& context, gfx::Size size, bool inner);
};

class TextWithTokensField : public views::TextField, public views::TextFieldDelegate {
public:
    static inline const std::string noTextString = "\u200B";
    static inline const std::string tokenSelectedString = "\u200D";

    explicit TextWithTokensField(const gfx::Rect& frame = {});
    // Made and set up as the nib would (its own delegate, the marks, the placeholder label).
    static std::shared_ptr<TextWithTokensField> create(const gfx::Rect& frame = {});
    void awakeFromNib();

    std::weak_ptr<TextWithTokensFieldDelegate> tokenDelegate;
    // Told of the height the pills need after every layout that changes it (the nib's height constraint).
    std::function<void(double height)> heightChanged;

    // An empty text stores the no-text mark.
    void setText(std::string text);
    std::string userText() const;
    std::vector<SearchTokenPtr> tokens() const;
    void addToken(const SearchTokenPtr& token);
    void removeToken(const SearchTokenPtr& token);
    void removeAllTokens();
    void selectToken(const SearchTokenPtr& token);
    void deselectSelectedToken();
    std::shared_ptr<TextFieldTokenControl> selectedTokenView() const;
    const std::vector<std::shared_ptr<TextFieldTokenControl>>& tokenViews() const { return tokenViews_; }
    gfx::Point tokenCaret() const { return tokenCaret_; }
    double heightConstant() const { return height_; }
    const std::shared_ptr<views::Label>& placeHolderLabel() const { return placeHolderLabel_; }

    void layoutTokensAnimated(bool animated);
    // Places the pills and answers the height the field needs.
    double layoutTokenViews();

    gfx::Rect textRectForBounds(const gfx::Rect& bounds) const override;
    gfx::Rect editingRectForBounds(const gfx::Rect& bounds) const override {
        return textRectForBounds(bounds);
    }
    gfx::Rect placeholderRectForBounds(const gfx::Rect& bounds) const override;
    void layoutSubviews() override;
    bool canPerformAction(std::string_view name) const override;

    // The field is its own text-field delegate.
    bool textFieldShouldChangeCharacters(views::TextField&, views::TextRange range,
                                         const std::string& replacement) override;
    bool textFieldShouldReturn(views::TextField&) override;

protected:
    bool beginTracking(const views::Touch& touch) override;

private:
    void didBeginEditing();
    void didEndEditing();
    void didChangeText();
    void showOrHidePlaceHolderLabel();
    void movePlaceHolderLabel();
    void tokenTouchDown(TextFieldTokenControl& pill);
    void tokenTouchUpInside(TextFieldTokenControl& pill);
    bool hasOwnerTokens() const;

    std::vector<std::shared_ptr<TextFieldTokenControl>> tokenViews_;
    std::shared_ptr<views::Label> placeHolderLabel_;
    gfx::Point tokenCaret_{10, 4};
    double height_ = 0;
};

}  // namespace murvel
