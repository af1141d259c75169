// Puts one tag, or one place, on every record of a multi-selection: a tag from the suggestions, typed, or
// among the common tags; a place from the map panel. Each pick sends one request per record (records that
// carry the tag already are skipped), and when every request of the batch has answered one notice says how
// many records were tagged. A record gets the tag or place, and counts, only when the backend accepted it.
// Batches may overlap: a new batch empties the pending list and zeroes the count of its kind.
//
// Main thread only; answers hop to the main queue.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "Vello/AnswerDelivery.h"
#include "ViewControllers/tags/TagEntry.h"
#include "base/NotificationCenter.h"
#include "model/Coordinate.h"
#include "model/Dent.h"
#include "model/DentsSelection.h"
#include "views/ViewController.h"

namespace murvel {

class EditMultiTagsViewController : public views::ViewController, public TagEntry {
public:
    static constexpr const char* kStoryboard = "FeedV2View";
    static constexpr const char* kSceneIdentifier = "MultiEditTag";

    EditMultiTagsViewController();
    ~EditMultiTagsViewController() override;

    void setSelection(std::vector<DentPtr> selection) { selection_ = std::move(selection); }
    const std::vector<DentPtr>& selection() const { return selection_; }
    // A list's multi-selection instead of an array: each pick goes to the records the presenting list
    // screen enumerates as selected (enumerateSelectedDentsUsingBlock), or, from another presenter, to the
    // selection's explicit records.
    void setDentsSelection(std::shared_ptr<DentsSelection> selection) {
        dentsSelection_ = std::move(selection);
    }
    const std::shared_ptr<DentsSelection>& dentsSelection() const { return dentsSelection_; }
    // The records a pick goes to now.
    std::vector<DentPtr> selectedDents() const;
    void setOnDone(std::function<void()> onDone) { onDone_ = std::move(onDone); }

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidLayoutSubviews() override;

    // Actions.
    void tokenClicked(const SearchTokenPtr& token) override;
    void showMap();
    void backButtonPressed();

    void addTokenToAllDents(const SearchTokenPtr& token);
    void addTokenToDent(const SearchTokenPtr& token, const DentPtr& dent);
    void addLocationToAllDents(Coordinate coordinate);
    void addLocationToDent(const DentPtr& dent, double latitude, double longitude);
    // The position the person confirmed on the map panel: a place batch.
    void setDentCoordinate(Coordinate coordinate) { addLocationToAllDents(coordinate); }

    // AutocompleteViewDelegate.
    void didAddToken(AutocompleteView& view, const SearchTokenPtr& token) override;
    void executeSearchWithString(AutocompleteView& view, const std::optional<std::string>& text) override;
    bool textFieldShouldReturnWithText(AutocompleteView& view, const std::string& text);

    std::size_t addCount() const { return addCount_; }
    std::size_t addLocationCount() const { return addLocationCount_; }

    // The batch notices.
    static std::string tagNoticeText(const std::string& displayValue, std::size_t count);
    static std::string locationNoticeText(std::size_t count);

private:
    using Pending = RequestSlot<StringVelloRetriever>;
    void tagAnswered(const std::shared_ptr<StringVelloRetriever>& request, bool accepted);
    void locationAnswered(const std::shared_ptr<StringVelloRetriever>& request, bool accepted);
    void sendLocation(const DentPtr& dent, Coordinate coordinate);
    // Stops following the request; true when it was in `list` (the current batch), false for an older one.
    bool takePending(std::vector<Pending>& list, const std::shared_ptr<StringVelloRetriever>& request);
    void retire(std::vector<Pending>& list);
    static void postNotice(const std::string& text);

    std::vector<DentPtr> selection_;
    std::shared_ptr<DentsSelection> dentsSelection_;
    std::function<void()> onDone_;
    std::vector<Pending> addTokenRetrievers_;
    std::size_t addCount_ = 0;
    std::vector<Pending> addLocationRetrievers_;
    std::size_t addLocationCount_ = 0;
    // Removals of old places waiting for their answer before the new place is sent.
    std::vector<Pending> removeLocationRetrievers_;
    std::vector<Pending> retired_;
    std::shared_ptr<views::View> navigationBarView_;
    std::shared_ptr<views::Label> barTitle_, infoLabel_, addTitle_, commonTitle_, placeTitle_;
    std::shared_ptr<views::Button> backButton_, placeButton_;
};

}  // namespace murvel
