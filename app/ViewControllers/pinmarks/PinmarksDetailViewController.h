// One pinmark: picture, name, a line of its vehicle or residence fields, the records it tags, its phrases
// and the kinds of source it applies to. The pinmark handed over by the list shows at once and each fresh
// "getpinmarkinfo" answer replaces it. From here it is edited (the editor of its category) or deleted,
// alone or with its tags on the records; a deletion in flight makes a second one do nothing.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "Vello/AnswerDelivery.h"
#include "base/Subscription.h"
#include "model/Pinmark.h"
#include "model/ProviderType.h"
#include "views/CollectionView.h"
#include "views/ViewController.h"

namespace views {
class Button;
class Label;
class ScrollView;
}  // namespace views

namespace murvel {

class JSONVelloRetriever;
class StringVelloRetriever;
class TokensView;

class PinmarksDetailViewController : public views::ViewController, public views::CollectionViewDataSource {
public:
    static constexpr const char* kSceneIdentifier = "PinmarksDetailViewController";
    static constexpr const char* EditSegue = "EditSegue";
    static constexpr const char* EditVehicleSegue = "EditVehicleSegue";
    static constexpr const char* EditResidenceSegue = "EditResidenceSegue";

    PinmarksDetailViewController();
    ~PinmarksDetailViewController() override;

    void showPinmark(const PinmarkPtr& pinmark) { pinmark_ = pinmark; }
    void setPinmark(const PinmarkPtr& pinmark) { pinmark_ = pinmark; }
    const PinmarkPtr& pinmark() const { return pinmark_; }

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidLayoutSubviews() override;
    void prepareForSegue(views::StoryboardSegue& segue, views::Responder* sender) override;

    // Actions.
    void cancel();
    void deleteAction();
    void edit(views::Responder* sender);
    void deletePinmark(bool withDeets);
    void displayPinmark();
    void reloadProviderTypes();

    // The summary line of the category's fields.
    static std::string infoText(const Pinmark& pinmark);
    // The country's name in the current locale, the code itself when the locale has none; nothing without a
    // code.
    static std::optional<std::string> countryName(const Pinmark& pinmark);
    // "provider-type-singular" (1), "provider-type-over10" (more than 10), else "provider-type-plural" with
    // n.
    static std::string providerTypeCountText(std::size_t count);
    // The segue of the category's editor.
    static const char* editSegueForCategory(const std::optional<std::string>& category);

    const std::shared_ptr<views::Label>& nameView() const { return nameView_; }
    const std::shared_ptr<views::Label>& infoView() const { return infoView_; }
    const std::shared_ptr<views::Button>& thumbnailView() const { return thumbnailView_; }
    const std::shared_ptr<views::Label>& dentsView() const { return dentsView_; }
    const std::shared_ptr<TokensView>& phrasesView() const { return phrasesView_; }
    const std::shared_ptr<views::CollectionView>& providerTypesView() const { return providerTypesView_; }
    const std::shared_ptr<views::Label>& providerTypeCountView() const { return providerTypeCountView_; }
    const std::shared_ptr<views::Button>& editButton() const { return editButton_; }
    const std::shared_ptr<StringVelloRetriever>& pinmarkDeleter() const { return pinmarkDeleter_.request; }
    const std::shared_ptr<JSONVelloRetriever>& pinmarkRetriever() const { return pinmarkRetriever_.request; }
    const std::optional<std::map<std::string, ProviderTypePtr>>& providerTypes() const {
        return providerTypes_;
    }

    // Collection.
    int numberOfItemsInSection(views::CollectionView&, int section) override;
    std::shared_ptr<views::CollectionViewCell> cellForItemAtIndexPath(views::CollectionView&,
                                                                      views::IndexPath indexPath) override;

private:
    std::vector<std::string> providerTypeIds() const;

    PinmarkPtr pinmark_;
    RequestSlot<JSONVelloRetriever> pinmarkRetriever_;
    RequestSlot<StringVelloRetriever> pinmarkDeleter_;
    RequestSlot<JSONVelloRetriever> providerTypesRetriever_;
    std::optional<std::map<std::string, ProviderTypePtr>> providerTypes_;

    std::shared_ptr<views::View> bar_;
    std::shared_ptr<views::Label> barTitle_;
    std::shared_ptr<views::Button> closeButton_;
    std::shared_ptr<views::ScrollView> scrollView_;
    std::shared_ptr<views::Label> nameView_, infoView_, dentsView_, phrasesTitle_, sourcesTitle_,
        providerTypeCountView_;
    std::shared_ptr<views::Button> thumbnailView_, editButton_, deleteButton_;
    std::shared_ptr<TokensView> phrasesView_;
    std::shared_ptr<views::CollectionView> providerTypesView_;
    double providerTypesHeight_ = 0;
};

}  // namespace murvel
