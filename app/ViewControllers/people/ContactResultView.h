// The contact strip above the feed's results: a horizontal row of person cards for the persons in the records
// that match the feed's filter, most recent first, 30 at a time as the person scrolls sideways. The first card,
// "Contacts", opens the people popup; a tap on a person drills down to the feed within the current filter, a
// long press opens the action wheel. When the filter matches nobody, the owner hears it once.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "base/Subscription.h"
#include "model/DentFilter.h"
#include "model/PeopleVelloRetriever.h"
#include "ViewControllers/people/ContactCardButton.h"
#include "views/ScrollView.h"

namespace murvel {

class ContactResultView;
class MurvelActivityIndicator;

class ContactResultViewDelegate {
public:
    virtual ~ContactResultViewDelegate() = default;
    virtual void contactResultFinishedEmpty() = 0;
    virtual void goModalButtonPressedForPeopleResultView(ContactResultView& strip) = 0;
};

class ContactResultView : public views::ScrollView, public views::ScrollViewDelegate, public ContactCardButtonDelegate {
public:
    static constexpr std::int64_t PageSize = 30;
    static constexpr double FirstPosition = 10;
    static constexpr double CardWidth = 70;
    static constexpr double CardSpacing = 10;

    explicit ContactResultView(const gfx::Rect& frame = {});
    // Use create(): the set-up needs the strip owned.
    static std::shared_ptr<ContactResultView> create(const gfx::Rect& frame = {});
    ~ContactResultView() override;

    void setResultDelegate(std::weak_ptr<ContactResultViewDelegate> delegate) { resultDelegate_ = std::move(delegate); }
    void updateWithFilter(DentFilterPtr filter, bool zoomToContent);
    // The filter of one person: an "inSearchTokens" filter with the person's token.
    static DentFilterPtr dentFilterFromData(const base::Dictionary& person);

    void fetchPeopleFromOffset(std::int64_t offset, std::int64_t count);
    void receiveData(const base::Array& page);

    // ContactCardButtonDelegate.
    void contactCardButtonPressed(ContactCardButton& card) override;
    void contactCardButtonLongPressed(ContactCardButton& card) override;
    void scrollViewDidScroll(views::ScrollView& scrollView) override;

    const DentFilterPtr& myFilter() const { return myFilter_; }
    std::int64_t dataOffset() const { return dataOffset_; }
    double nextContactPosition() const { return nextContactPosition_; }
    bool fetchInProgress() const { return fetchInProgress_; }
    bool noMoreData() const { return noMoreData_; }
    const std::shared_ptr<ContactCardButton>& goModalButton() const { return goModalButton_; }
    const std::shared_ptr<views::View>& endDotView() const { return endDotView_; }
    const std::shared_ptr<MurvelActivityIndicator>& activityIndicator() const { return activityIndicator_; }
    const std::vector<std::shared_ptr<ContactCardButton>>& cards() const { return cards_; }

private:
    void initialize();
    void addGoModalButton();
    void pageAnswered(const PeopleVelloRetriever::Ptr& request);
    std::shared_ptr<ContactResultView> self() { return std::static_pointer_cast<ContactResultView>(shared_from_this()); }

    DentFilterPtr myFilter_;
    std::weak_ptr<ContactResultViewDelegate> resultDelegate_;
    PeopleVelloRetriever::Ptr peopleDataRetriever_;
    base::Subscription observation_;
    std::int64_t dataOffset_ = 0;
    double nextContactPosition_ = FirstPosition;
    bool fetchInProgress_ = false;
    bool noMoreData_ = false;
    std::shared_ptr<ContactCardButton> goModalButton_;
    std::shared_ptr<views::View> goModalDelimiterView_;
    std::shared_ptr<views::View> endDotView_;
    std::shared_ptr<MurvelActivityIndicator> activityIndicator_;
    std::vector<std::shared_ptr<ContactCardButton>> cards_;
};

}  // namespace murvel
