/*
 * Combines a token field, a search button and a drop-down list of suggestions, and leaves
 * searching to its delegate. Typing asks the delegate for tokens, whose answer comes back on the
 * main queue and sets the rows and the height of the list. A chosen row or a search turns into
 * tokens, which are kept both in tokens_ and in the field, and the delegate hears of each one
 * before it is asked to search. fieldHeight_ and listHeight_ determine the view's own height, so a
 * change to either is followed by resize().
 */
#include "ui/AutocompleteView.h"

#include <algorithm>

#include "base/DispatchQueue.h"
#include "base/SharedSelf.h"
#include "base/Text.h"
#include "gfx/Image.h"
#include "model/TextSearchToken.h"
#include "ui/MurvelActivityIndicator.h"
#include "ui/Theme.h"
#include "views/Button.h"
#include "views/ImageView.h"
#include "views/Label.h"
#include "views/Screen.h"
#include "views/ScrollIndicators.h"

namespace murvel {

namespace {

constexpr double kSearchButtonWidth = 44;
// Longer lists show half a row more, as a sign that they scroll.
constexpr int kMaxFullRows = 4;

std::shared_ptr<gfx::Image> suggestionImage(std::string_view name) {
    return gfx::Image::imageNamed(name, {16, 16}, views::Screen::main().scale());
}

const std::shared_ptr<gfx::Image>& freeTextIcon() {
    static const auto icon = suggestionImage("freetext_icon");  // once per process
    return icon;
}

}  // namespace

AutocompleteView::AutocompleteView(const gfx::Rect& frame) : views::View(frame) {}

// The constructor leaves all child views null, and awakeFromNib needs a view already held by a
// shared_ptr for its weak self. Views made in code should therefore come from here.
std::shared_ptr<AutocompleteView> AutocompleteView::create(const gfx::Rect& frame) {
    auto view = std::make_shared<AutocompleteView>(frame);
    view->awakeFromNib();
    return view;
}

void AutocompleteView::awakeFromNib() {
    const double width = bounds().width();
    setBackgroundColor(gfx::Color::clear());

    fieldBox_ = views::View::create({0, 0, width, RowHeight});
    fieldBox_->setBackgroundColor(gfx::Color::white());
    fieldBox_->layer()->setCornerRadius(6);
    fieldBox_->setClipsToBounds(true);
    addSubview(fieldBox_);

    textField_ = TextWithTokensField::create({0, 0, width - kSearchButtonWidth, RowHeight});
    textField_->setFont(Theme::font(Theme::Regular, 18));
    textField_->setTextColor(Theme::color(ColorRole::fieldText));
    textField_->setPlaceholder("Search");
    textField_->returnKeyType = views::ReturnKeyType::Search;
    // The children get the view only weakly; an owning pointer in a child would keep the view
    // alive through itself.
    auto weak = base::weakSelf(this);
    textField_->tokenDelegate = weak;
    // The field reports a new height when its content wraps or shrinks; the box never gets lower
    // than one row.
    textField_->heightChanged = [this](double height) {
        fieldHeight_ = std::max(height, RowHeight);
        resize();
    };
    textField_->addTarget([this](views::Control&) { textFieldTextDidChange(); },
                          views::ControlEvent::EditingChanged);
    fieldBox_->addSubview(textField_);

    searchButton_ = views::Button::create();
    searchButton_->setImage(gfx::Image::imageNamed("search", {22, 22}, views::Screen::main().scale()),
                            views::ControlState::Normal);
    searchButton_->addTarget([this](views::Control&) { searchButtonPressed(); },
                             views::ControlEvent::TouchUpInside);
    searchButton_->setAlpha(1);
    fieldBox_->addSubview(searchButton_);

    waitIndicator_ = MurvelActivityIndicator::create({0, 0, 24, 24});
    waitIndicator_->stopAnimating();
    fieldBox_->addSubview(waitIndicator_);

    suggestionsContainer_ = views::View::create({0, RowHeight + ListGap, width, 0});
    suggestionsContainer_->setAlpha(0);
    suggestionsContainer_->setBackgroundColor(gfx::Color::clear());
    addSubview(suggestionsContainer_);
    suggestionsView_ = views::TableView::create({0, 0, width, 0});
    suggestionsView_->rowHeight = RowHeight;
    suggestionsView_->layer()->setCornerRadius(6);
    suggestionsView_->setClipsToBounds(true);
    suggestionsView_->setBackgroundColor(gfx::Color::white());
    suggestionsView_->registerClass<views::TableViewCell>(CellIdentifier);
    suggestionsView_->dataSource = weak;
    suggestionsView_->delegate = weak;
    suggestionsContainer_->addSubview(suggestionsView_);
    // The list starts closed, so the first resize() gives the view the height of the field alone.
    listHeight_ = 0;
    resize();
}

void AutocompleteView::setFieldColor(const gfx::Color& color) {
    fieldBox_->setBackgroundColor(color);
}

// The gap counts only while the list is open; a closed list leaves just the field.
double AutocompleteView::preferredHeight() const {
    return fieldHeight_ + (listHeight_ > 0 ? ListGap + listHeight_ : 0);
}

void AutocompleteView::resize() {
    auto frame = this->frame();
    frame.size.height = preferredHeight();
    setFrame(frame);
    // Called directly so that the children take their new frames at once, also inside an animation
    // block.
    layoutSubviews();
}

void AutocompleteView::layoutSubviews() {
    const double width = bounds().width();
    fieldBox_->setFrame({0, 0, width, fieldHeight_});
    textField_->setFrame({0, 0, width - kSearchButtonWidth, fieldHeight_});
    // The button keeps the height of one row and stays at the top when the field grows taller.
    searchButton_->setFrame({width - kSearchButtonWidth, 0, kSearchButtonWidth, RowHeight});
    // The indicator is 24 wide and sits 2 points left of the button.
    waitIndicator_->setFrame({width - kSearchButtonWidth - 26, (RowHeight - 24) / 2, 24, 24});
    suggestionsContainer_->setFrame({0, fieldHeight_ + ListGap, width, listHeight_});
    suggestionsView_->setFrame({0, 0, width, listHeight_});
}

bool AutocompleteView::becomeFirstResponder() {
    return textField_->becomeFirstResponder();
}

bool AutocompleteView::resignFirstResponder() {
    // The list closes even when the field then refuses to give up the focus.
    listHeight_ = 0;
    resize();
    if (!textField_->resignFirstResponder()) return false;
    return views::View::resignFirstResponder();
}

void AutocompleteView::textFieldTextDidChange() {
    // The free-text row shows what is being typed, so the list is refreshed before new suggestions
    // arrive.
    suggestionsView_->reloadData();
    waitIndicator_->startAnimating();
    auto owner = delegate.lock();
    if (!owner) return;
    auto weak = base::weakSelf(this);
    owner->autocompletionsForString(
        *this, textField_->userText(), [weak](std::optional<std::vector<SearchTokenPtr>> tokens) {
            // The answer may come from another thread, so the views are touched only after the
            // move to the main queue. The view may be gone by then, hence the weak pointer.
            base::DispatchQueue::main()->async([weak, tokens = std::move(tokens)] {
                auto view = weak.lock();
                if (!view) return;
                view->waitIndicator_->stopAnimating();
                view->displayAutocompleteResults(tokens);
            });
        });
}

// When present, this row is row 0 and moves every suggestion down by one. Counting, drawing and
// selecting rows must all use this same test.
bool AutocompleteView::hasFreeTextRow() const {
    return extendedSearch_ && !textField_->userText().empty();
}

// No result is treated as an empty list. The delegate's search mode is asked for before the rows
// are counted, because it decides whether there is a free-text row.
void AutocompleteView::displayAutocompleteResults(const std::optional<std::vector<SearchTokenPtr>>& results) {
    suggestions_ = results.value_or(std::vector<SearchTokenPtr>{});
    if (auto owner = delegate.lock()) extendedSearch_ = owner->doExtendedSearch(*this);
    int rows = static_cast<int>(suggestions_.size()) + (hasFreeTextRow() ? 1 : 0);
    // Three suggestions and the free-text row make 4 rows, shown in full; with 5 or more the list
    // is 4.5 rows high and scrolls.
    listHeight_ = rows <= kMaxFullRows ? rows * RowHeight : (kMaxFullRows + 0.5) * RowHeight;
    suggestionsView_->reloadData();
    auto weak = base::weakSelf(this);
    views::View::animate(
        0.3,
        [this] {
            resize();
            // Laying out the parent inside the block makes views placed around this one move along
            // with it.
            if (auto parent = superview()) parent->layoutIfNeeded();
            suggestionsContainer_->setAlpha(1);
        },
        [weak, rows](bool) {
            auto view = weak.lock();
            // Only a list that has more rows than it can show flashes its scroll indicators.
            if (!view || rows <= kMaxFullRows) return;
            ++view->flashes_;
            views::flashScrollIndicators(*view->suggestionsView_);
        });
}

// Closes the list but keeps suggestions_, so the rows still exist for the table until the next
// results replace them.
void AutocompleteView::removeAutocompleteView(bool animated) {
    listHeight_ = 0;
    if (!animated) {
        suggestionsContainer_->setAlpha(0);
        resize();
        return;
    }
    views::View::animate(0.3, [this] {
        resize();
        if (auto parent = superview()) parent->layoutIfNeeded();
        suggestionsContainer_->setAlpha(0);
    });
}

int AutocompleteView::numberOfRowsInSection(views::TableView&, int) {
    // Refreshes the search mode on each count, so the cells drawn afterwards use the mode that the
    // count was based on.
    if (auto owner = delegate.lock()) extendedSearch_ = owner->doExtendedSearch(*this);
    return static_cast<int>(suggestions_.size()) + (hasFreeTextRow() ? 1 : 0);
}

std::shared_ptr<views::TableViewCell> AutocompleteView::cellForRowAtIndexPath(views::TableView& table,
                                                                              views::IndexPath path) {
    auto cell = table.dequeueReusableCell(CellIdentifier, path);
    bool freeText = hasFreeTextRow();
    auto& label = cell->textLabel();
    if (freeText && path.row == 0) {
        cell->imageView()->setImage(freeTextIcon());
        label->setFont(userDefinedTagFont_);
        label->setText(textField_->userText());
    } else {
        // With a free-text row, row 1 shows suggestions_[0]. An index past the end gives a null
        // token and a cell without text or icon.
        std::size_t index = static_cast<std::size_t>(path.row - (freeText ? 1 : 0));
        const auto& token = index < suggestions_.size() ? suggestions_[index] : nullptr;
        if (token && token->isSpecialToken()) {
            cell->imageView()->setImage(suggestionImage("persontagg_icon"));
            label->setText("Who is this?");
        } else {
            auto icon = token ? token->classIconName(false) : std::nullopt;
            // Sets null as well, since a reused cell may still carry the icon of another row.
            cell->imageView()->setImage(icon ? suggestionImage(*icon) : nullptr);
            label->setText(token ? token->displayValue().value_or("") : "");
        }
        label->setFont(token && token->isPredefinedTag() ? autoDefinedTagFont_ : userDefinedTagFont_);
    }
    label->setTextColor(Theme::color(ColorRole::fieldText));
    cell->setAccessoryType(extendedSearch_ ? views::TableViewCellAccessoryType::DisclosureIndicator
                                           : views::TableViewCellAccessoryType::None);
    return cell;
}

void AutocompleteView::didSelectRowAtIndexPath(views::TableView& table, views::IndexPath path) {
    // The delegate may drop its last reference to this view during the calls below; this keeps it
    // alive until the method returns.
    auto keep = shared_from_this();
    bool freeText = hasFreeTextRow();
    if (freeText && path.row == 0) {
        convertFieldTextWordsToFullTextTokens();
    } else {
        std::size_t index = static_cast<std::size_t>(path.row - (freeText ? 1 : 0));
        if (index < suggestions_.size()) {
            // A copy, so the token outlives a change of suggestions_ made by the delegate.
            auto token = suggestions_[index];
            addToken(token);
            if (auto owner = delegate.lock()) owner->didAddToken(*this, token);
        }
    }
    table.deselectRowAtIndexPath(path, true);
    removeAutocompleteView(true);
    // Cleared only after the row was handled, as the free-text row reads its words from the field.
    textField_->setText("");
    // The choice is already a token, so the search is asked for without a string.
    if (auto owner = delegate.lock()) owner->executeSearchWithString(*this, std::nullopt);
}

bool AutocompleteView::textFieldShouldReturn(TextWithTokensField&) {
    search();
    return true;
}

void AutocompleteView::searchButtonPressed() {
    search();
}

void AutocompleteView::search() {
    auto keep = shared_from_this();
    // Taken before the conversion, so the delegate receives the typed text even when its words
    // have become tokens as well.
    std::string text = base::trim(textField_->userText());
    if (auto owner = delegate.lock()) extendedSearch_ = owner->doExtendedSearch(*this);
    // Outside extended search no tokens are made, and the text reaches the delegate only as a
    // string.
    if (extendedSearch_ && !text.empty()) convertFieldTextWordsToFullTextTokens();
    if (auto owner = delegate.lock()) owner->executeSearchWithString(*this, text);
}

void AutocompleteView::convertFieldTextWordsToFullTextTokens() {
    // "red  car" gives the tokens "red" and "car"; the empty piece between the two blanks is
    // skipped. The text itself stays in the field, and clearing it is up to the caller.
    for (const auto& piece : base::split(textField_->userText(), " ")) {
        std::string word = base::trim(piece);
        if (word.empty()) continue;
        SearchTokenPtr token = std::make_shared<TextSearchToken>(word);
        addToken(token);
        if (auto owner = delegate.lock()) owner->didAddToken(*this, token);
    }
}

// The one place that adds to both tokens_ and the field, which keeps them in step. It does not
// tell the delegate; callers do so where needed.
void AutocompleteView::addToken(const SearchTokenPtr& token) {
    tokens_.push_back(token);
    textField_->addToken(token);
}

void AutocompleteView::removeToken(const SearchTokenPtr& token) {
    auto keep = shared_from_this();
    // Matches the same object or an equal one, so every equal entry goes at once. The null checks
    // come before isEqual, which needs both tokens.
    std::erase_if(tokens_, [&](const SearchTokenPtr& entry) {
        return entry == token || (entry && token && entry->isEqual(*token));
    });
    textField_->removeToken(token);
    // Sent whether or not an entry matched, and after both lists are updated, so the delegate sees
    // the new state.
    if (auto owner = delegate.lock()) owner->didRemoveToken(*this, token);
}

// Unlike removeToken, this does not notify the delegate.
void AutocompleteView::removeAllTokens() {
    tokens_.clear();
    textField_->removeAllTokens();
}

}  // namespace murvel
