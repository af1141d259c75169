// The tag strip of the feed: a horizontal row of tag buttons for the latest tags among the records of the
// feed's filter, 30 a page, the next page asked for when the person scrolls within 50 points of the right end.
// At its left end an open button brings up the tag popup. A tap on a tag opens the feed on the current filter
// and the tag joined by "and"; a long press opens the action wheel on the tag. When the filter has no tags the
// strip tells the feed, which folds it away. A page that fails clears the in-progress state, so scrolling
// to the end asks again.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "base/Subscription.h"
#include "base/Value.h"
#include "model/DentFilter.h"
#include "model/DeetSearchToken.h"
#include "model/TagsVelloRetriever.h"
#include "model/WheelActionItem.h"
#include "ui/TagImageButton.h"
#include "views/ScrollView.h"

namespace views {
class Button;
}

namespace murvel {

class MurvelActivityIndicator;
class TagResultView;

class TagResultViewDelegate {
public:
    virtual ~TagResultViewDelegate() = default;
    virtual void tagsResultFinishedEmpty() = 0;
    virtual void goModalButtonPressedForTagResultView(TagResultView& view) = 0;
};

class TagResultView : public views::ScrollView,
                      public views::ScrollViewDelegate,
                      public TagImageButtonDelegate {
public:
    static constexpr std::int64_t PageSize = 30;
    static constexpr double LoadDistance = 50;

    using WheelPresenter = std::function<void(WheelActionItemPtr item)>;
    // How a long press opens the action wheel (installed at start).
    static void setWheelPresenter(WheelPresenter presenter);

    explicit TagResultView(const gfx::Rect& frame = {});
    // Made and set up (the strip must be owned before it can be its own delegate).
    static std::shared_ptr<TagResultView> create(const gfx::Rect& frame = {});
    ~TagResultView() override;

    std::weak_ptr<TagResultViewDelegate> resultDelegate;

    void initialize();
    void updateWithFilter(DentFilterPtr filter, bool zoomToContent);
    void fetchTagsFromOffset(std::int64_t offset, std::int64_t count);
    void receiveData(const base::Array& entries);
    static std::shared_ptr<DeetSearchToken> searchTokenFromTagEntry(const base::Dictionary& entry);
    void addGoModalButton();
    void goModalButtonPressed();
    // The filter a tap on `token` opens: the current filter and the token's joined by "and", or the token's
    // alone without a current filter.
    static DentFilterPtr filterForTappedToken(const SearchTokenPtr& token, const DentFilterPtr& current);

    // TagImageButtonDelegate.
    void tagButtonPressed(TagImageButton& button) override;
    void tagButtonLongPressed(TagImageButton& button) override;
    bool specialTokenInColor() override { return false; }

    void scrollViewDidScroll(views::ScrollView& scrollView) override;
    void layoutSubviews() override;

    // State, for the tests.
    const DentFilterPtr& myFilter() const { return myFilter_; }
    const TagsVelloRetriever::Ptr& tagsDataRetriever() const { return tagsDataRetriever_; }
    double nextTagPosition() const { return nextTagPosition_; }
    std::int64_t dataOffset() const { return dataOffset_; }
    bool fetchInProgress() const { return fetchInProgress_; }
    bool noMoreData() const { return noMoreData_; }
    const std::shared_ptr<MurvelActivityIndicator>& activityIndicator() const { return activityIndicator_; }
    const std::shared_ptr<views::View>& endDotView() const { return endDotView_; }
    const std::shared_ptr<views::Button>& goModalButton() const { return goModalButton_; }
    const std::shared_ptr<views::View>& goModalDelimiterView() const { return goModalDelimiterView_; }
    std::vector<std::shared_ptr<TagImageButton>> tagButtons() const;
    // The request's answer, as it arrives on the main queue.
    void pageAnswered(const TagsVelloRetriever::Ptr& request);

private:
    std::shared_ptr<TagResultView> self();
    DentFilterPtr myFilter_;
    TagsVelloRetriever::Ptr tagsDataRetriever_;
    base::Subscription observation_;
    double nextTagPosition_ = 10;
    std::int64_t dataOffset_ = 0;
    bool fetchInProgress_ = false;
    bool noMoreData_ = false;
    std::shared_ptr<MurvelActivityIndicator> activityIndicator_;
    std::shared_ptr<views::View> endDotView_;
    std::shared_ptr<views::Button> goModalButton_;
    std::shared_ptr<views::View> goModalDelimiterView_;
};

}  // namespace murvel
