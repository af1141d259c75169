// The common part of the feed's result strips (the contact strip and the tag strip): a horizontal row of
// entries for a filter, asked for 30 at a time in the order "time" and the next 30 when the person scrolls
// within 50 points of the right end. At the left end an open button, then a dot; after the last entry a
// spinner while more can come, or an end dot once a page came back short. When the first page of a filter is
// empty the owner hears it. A failed or malformed page clears the in-progress state, so scrolling to the end
// asks again.
//
// A strip kind says which request it sends, how it makes its open button and its entries, and how it tells
// its owner about an empty filter.
#pragma once

#include <cstdint>
#include <memory>

#include "Vello/AnswerDelivery.h"
#include "base/Subscription.h"
#include "base/Value.h"
#include "gfx/Color.h"
#include "model/DentFilter.h"
#include "model/FilterListVelloRetriever.h"
#include "views/ScrollView.h"

namespace murvel {

class MurvelActivityIndicator;

class ResultStripView : public views::ScrollView, public views::ScrollViewDelegate {
public:
    static constexpr std::int64_t PageSize = 30;
    static constexpr double LoadDistance = 50;
    static constexpr double FirstPosition = 10;
    static constexpr double MarkSide = 8;

    ~ResultStripView() override;

    // Restarts the strip for a filter (the flag has no effect).
    void updateWithFilter(DentFilterPtr filter, bool zoomToContent);
    // A page of entries: the open button first when there is none yet, then the entries, then the mark at the
    // end (spinner or end dot).
    void receiveData(const base::Array& page);
    void scrollViewDidScroll(views::ScrollView& scrollView) override;

    const DentFilterPtr& myFilter() const { return myFilter_; }
    std::int64_t dataOffset() const { return dataOffset_; }
    bool fetchInProgress() const { return fetchInProgress_; }
    bool noMoreData() const { return noMoreData_; }
    const std::shared_ptr<views::View>& endDotView() const { return endDotView_; }
    const std::shared_ptr<MurvelActivityIndicator>& activityIndicator() const { return activityIndicator_; }
    const std::shared_ptr<views::View>& goModalDelimiterView() const { return goModalDelimiterView_; }

protected:
    // What differs in the look of the two strips.
    struct Look {
        gfx::Color background;
        bool opaque = false;
        double markDrop = 0;       // how far above the middle the spinner and the end dot sit
        double trailingSpace = 0;  // the scrollable room after the last entry
    };
    ResultStripView(const gfx::Rect& frame, Look look);
    // Run once the strip is owned: it becomes its own scroll delegate and makes its marks.
    void initialize();

    void fetchFromOffset(std::int64_t offset, std::int64_t count);
    virtual std::shared_ptr<FilterListVelloRetriever> makePageRequest(std::int64_t offset,
                                                                      std::int64_t count) = 0;
    // Adds the open button at `nextPosition_` and moves past it; then `addGoModalDelimiter`.
    virtual void addGoModalButton() = 0;
    // Adds the entries of a page from `nextPosition_` on, moving it past each.
    virtual void addEntries(const base::Array& page) = 0;
    // Takes away the entries of the previous filter.
    virtual void removeEntries() = 0;
    virtual void reportFinishedEmpty() = 0;

    void setGoModalButton(std::shared_ptr<views::View> button);
    const std::shared_ptr<views::View>& goModalButtonView() const { return goModalButton_; }
    // The dot after the open button, 10 points after it at height `y`; the first entry follows 10 points
    // after.
    void addGoModalDelimiter(const gfx::Color& color, double y);
    // The first spring of a new entry: from half size and transparent to its place.
    static void popIn(const std::shared_ptr<views::View>& entry);

    double nextPosition_ = FirstPosition;

private:
    void pageAnswered(const std::shared_ptr<FilterListVelloRetriever>& request);

    Look look_;
    DentFilterPtr myFilter_;
    RequestSlot<FilterListVelloRetriever> pageRequest_;
    std::int64_t dataOffset_ = 0;
    bool fetchInProgress_ = false;
    bool noMoreData_ = false;
    std::shared_ptr<views::View> goModalButton_;
    std::shared_ptr<views::View> goModalDelimiterView_;
    std::shared_ptr<views::View> endDotView_;
    std::shared_ptr<MurvelActivityIndicator> activityIndicator_;
};

}  // namespace murvel
