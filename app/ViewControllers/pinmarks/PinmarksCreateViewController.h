// The pinmark editor of the category "other", and the base of the vehicle and residence editors: name,
// phrases, picture and, in the subclasses, the category's fields with a country picker. Without a pinmark
// it creates one ("createpinmark"); with one it saves the changes ("updatepinmark", with the new picture as
// a masked PNG thumbnail of at most 332 pixels). At most one create and one save are in flight; an answer
// closes the editor, an empty answer (a failure) leaves it open with its input.
//
// The form follows the keyboard. Main thread only; the picture is reduced on a background queue.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Vello/AnswerDelivery.h"
#include "ViewControllers/pinmarks/Country.h"
#include "base/NotificationCenter.h"
#include "base/Subscription.h"
#include "base/Value.h"
#include "device/ImagePickerController.h"
#include "model/DeetSearchToken.h"
#include "model/Pinmark.h"
#include "views/PickerView.h"
#include "views/TextField.h"
#include "views/ViewController.h"

namespace views {
class Button;
class Label;
class ScrollView;
}  // namespace views

namespace murvel {

class StringVelloRetriever;
class TokensView;

class PinmarksCreateViewController : public views::ViewController,
                                     public views::TextFieldDelegate,
                                     public views::PickerViewDataSource,
                                     public views::PickerViewDelegate,
                                     public device::ImagePickerControllerDelegate {
public:
    static constexpr const char* kSceneIdentifier = "PinmarksCreateViewController";
    static constexpr int MaximumThumbnailPixels = 332;
    static constexpr double PickerShown = 750;
    static constexpr double PickerHidden = 250;

    PinmarksCreateViewController();
    ~PinmarksCreateViewController() override;

    void setPinmark(const PinmarkPtr& pinmark) { pinmark_ = pinmark; }
    const PinmarkPtr& pinmark() const { return pinmark_; }

    // Overridden by the category editors.
    virtual std::string pinmarkCategory() const { return "other"; }
    virtual base::Dictionary pinmarkArguments() const;
    virtual void populateFieldsWithPinmark(const Pinmark&) {}
    virtual void focusFieldAfterName() {}
    virtual void selectedCountry(const CountryPtr&) {}
    virtual void countryPickerDidHide() {}
    bool textFieldShouldReturn(views::TextField& field) override;

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidLayoutSubviews() override;

    // Actions.
    // The name as typed so far: its title and whether the rest of the form is open.
    void showName();
    void updatedName();
    void addPhrase();
    void addPhraseWithString(const std::string& text);
    void removePhrase(const SearchTokenPtr& phrase);
    void cancel();
    void create();
    void save();
    void updatePhoto();
    void beganEditing(views::TextField& field);
    void finishedEditing();
    void showCountryPicker();
    void hideCountryPicker();

    std::vector<std::string> phrasesValues() const;
    // The body of "updatepinmark".
    base::Dictionary updatedProperties() const;
    // The picture as it travels: PNG, at most 332 pixels on its longer side, masked; nothing when no
    // thumbnail can be made.
    static std::shared_ptr<gfx::Image> thumbnailImage(const gfx::Image& image);
    void loadCountries();

    // Keyboard.
    void keyboardWillShow(const base::Notification& notification);
    void keyboardWillHide(const base::Notification& notification);

    // Image picker.
    void imagePickerDidFinishPicking(device::ImagePickerController& picker,
                                     std::shared_ptr<gfx::Image> image) override;
    void imagePickerDidCancel(device::ImagePickerController& picker) override;
    // Picker view.
    int numberOfComponents(views::PickerView&) override { return 1; }
    int numberOfRows(views::PickerView&, int component) override;
    std::string titleForRow(views::PickerView&, int row, int component) override;
    void didSelectRow(views::PickerView&, int row, int component) override;

    const std::shared_ptr<views::TextField>& nameField() const { return nameField_; }
    const std::shared_ptr<views::Label>& nameView() const { return nameView_; }
    double nameConstraint() const { return nameConstraint_; }
    double countryPickerConstraint() const { return countryPickerConstraint_; }
    const std::shared_ptr<TokensView>& phrasesView() const { return phrasesView_; }
    const std::vector<DeetSearchTokenPtr>& phrases() const { return phrases_; }
    const std::shared_ptr<views::PickerView>& countryPickerView() const { return countryPickerView_; }
    const std::optional<std::vector<CountryPtr>>& countries() const { return countries_; }
    const std::shared_ptr<views::Button>& thumbnailView() const { return thumbnailView_; }
    const std::shared_ptr<gfx::Image>& updatedImage() const { return updatedImage_; }
    const std::shared_ptr<StringVelloRetriever>& createRetriever() const { return createRetriever_.request; }
    const std::shared_ptr<StringVelloRetriever>& updateRetriever() const { return updateRetriever_.request; }
    double scrollViewBottomMargin() const { return scrollViewBottomMargin_; }
    double scrollViewBottom() const { return scrollViewBottom_; }
    const std::shared_ptr<views::TextField>& currentTextField() const { return currentTextField_; }
    const std::shared_ptr<views::ScrollView>& scrollView() const { return scrollView_; }
    const std::shared_ptr<views::View>& countryPickerBox() const { return pickerBox_; }
    const std::shared_ptr<views::Button>& doneButton() const { return doneButton_; }
    const std::shared_ptr<views::Button>& addPhraseButton() const { return addPhraseButton_; }

protected:
    // A text field of the form, told of edits through `changed`.
    std::shared_ptr<views::TextField> makeField(const std::string& placeholder,
                                                std::function<void()> changed);
    // The explanatory text of the category.
    virtual std::string infoText() const;
    // The category's own rows, laid out from `y` at `width`; answers the y below them.
    virtual double layoutCategoryFields(double y, double /*width*/) { return y; }
    // Whether the rows after the category's fields show (the steps before them are done).
    virtual bool restShown() const { return nameConstraint_ == 250; }
    // Runs on the main queue in a later turn.
    void later(std::function<void(PinmarksCreateViewController&)> work);
    std::shared_ptr<views::ScrollView> scrollView_;

private:
    void showThumbnail(std::shared_ptr<gfx::Image> image);
    void closeEditor(bool twoLevels);
    void sendPicture(const std::string& identity, std::function<void()> done);

    PinmarkPtr pinmark_;
    std::shared_ptr<views::View> bar_;
    std::shared_ptr<views::Label> barTitle_;
    std::shared_ptr<views::Button> cancelButton_, doneButton_, addPhraseButton_, pickerDoneButton_;
    std::shared_ptr<views::TextField> nameField_;
    std::shared_ptr<views::Label> nameView_, infoView_, phrasesTitle_, pictureHint_;
    std::shared_ptr<TokensView> phrasesView_;
    std::vector<DeetSearchTokenPtr> phrases_;
    std::shared_ptr<views::View> pickerBox_;
    std::shared_ptr<views::PickerView> countryPickerView_;
    std::optional<std::vector<CountryPtr>> countries_;
    std::shared_ptr<views::Button> thumbnailView_;
    std::shared_ptr<gfx::Image> updatedImage_;
    std::shared_ptr<views::TextField> currentTextField_;
    RequestSlot<StringVelloRetriever> createRetriever_, updateRetriever_, pictureRetriever_;
    base::ObserverToken keyboardShowToken_, keyboardHideToken_;
    double nameConstraint_ = 750;
    double countryPickerConstraint_ = PickerHidden;
    double scrollViewBottomMargin_ = 0;
    double scrollViewBottom_ = 0;
};

}  // namespace murvel
