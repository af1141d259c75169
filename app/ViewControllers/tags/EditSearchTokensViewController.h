// The editor of one record's tags and place: the record's header, its tags as buttons with a small delete
// button, a field for a new tag with suggestions from the backend, the person's common tags as one-tap
// buttons, and the place row that opens the map panel.
//
// Every change is one backend command ("addtagtodent" or "removetagfromdent"); the record and the screen
// change only when the backend has accepted it. At most one request of each kind (tag added, tag removed,
// place added, old place removed) is followed; a newer one of a kind makes the answer of the older go
// unnoticed. A new place replaces an old one by removing the old first and adding the new once the removal
// was accepted; the same place again sends nothing. Main thread only; answers hop to the main queue.
#pragma once

#include <functional>
#include <memory>

#include "Vello/AnswerDelivery.h"
#include "ViewControllers/tags/DentViewController.h"
#include "ViewControllers/tags/TagEntry.h"
#include "base/NotificationCenter.h"
#include "model/Coordinate.h"

namespace murvel {

class StringVelloRetriever;

class EditSearchTokensViewController : public DentViewController, public TagEntry {
public:
    static constexpr const char* kStoryboard = "FeedV2View";
    static constexpr const char* kSceneIdentifier = "EditTag";

    EditSearchTokensViewController();
    ~EditSearchTokensViewController() override;

    void setOnDone(std::function<void()> onDone) { onDone_ = std::move(onDone); }

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    // Actions.
    void tokenClicked(const SearchTokenPtr& token) override;
    void deleteToken(const SearchTokenPtr& token);
    void showMap();
    void backButtonPressed() override;

    // AutocompleteViewDelegate.
    void didAddToken(AutocompleteView& view, const SearchTokenPtr& token) override;
    void executeSearchWithString(AutocompleteView& view, const std::optional<std::string>& text) override;
    // A typed tag: false when the record has it already (the text stays in the field).
    bool textFieldShouldReturnWithText(AutocompleteView& view, const std::string& text);

    // The position the person confirmed on the map panel.
    void setDentCoordinate(Coordinate coordinate);

    // Keyboard.
    void keyboardWillShow(const base::Notification& notification);
    void keyboardWillHide(const base::Notification& notification);

    const std::shared_ptr<TokensView>& tokensView() const { return tokensView_; }
    const std::shared_ptr<views::Button>& placeButton() const { return placeButton_; }
    const std::shared_ptr<StringVelloRetriever>& addTagRetriever() const { return addTag_.request; }
    const std::shared_ptr<StringVelloRetriever>& removeTagRetriever() const { return removeTag_.request; }
    const std::shared_ptr<StringVelloRetriever>& addLocationRetriever() const { return addLocation_.request; }
    const std::shared_ptr<StringVelloRetriever>& removeLocationRetriever() const {
        return removeLocation_.request;
    }
    double bottomMargin() const { return bottomMargin_; }
    double keyboardHeight() const { return keyboardHeight_; }

    // The place row's text: the position in degrees, or that there is none.
    static std::string placeText(const Dent& dent);

protected:
    std::string screenTitle() const override { return "Tags and place"; }
    double layoutContent(double top, double width) override;
    double bottomInset() const override { return bottomMargin_ + keyboardHeight_; }

private:
    using Followed = RequestSlot<StringVelloRetriever>;
    void sendTag(const DeetSearchTokenPtr& token);
    void sendRemoval(const DeetSearchTokenPtr& token);
    void sendLocation(Coordinate coordinate);
    void refreshTokens();
    void refreshPlace();

    std::function<void()> onDone_;
    std::shared_ptr<TokensView> tokensView_;
    std::shared_ptr<views::Label> tagsTitle_, addTitle_, commonTitle_, placeTitle_, noTagsLabel_;
    std::shared_ptr<views::Button> placeButton_;
    Followed addTag_, removeTag_, addLocation_, removeLocation_;
    double bottomMargin_ = 0;
    double keyboardHeight_ = 0;
    base::ObserverToken keyboardShowToken_, keyboardHideToken_;
};

}  // namespace murvel
