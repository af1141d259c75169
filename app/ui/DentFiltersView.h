// The filter bar: the current filter shown as a stack of filter lines, one per part of the filter (the
// conjuncts of an "and", else the filter alone), the newest part at the top. Folded, the bar is one row of
// 36 points with a one-line summary of all parts and a clear-all button over thin coloured stripes of the
// lines; unfolded, every line has its full height with its own text or tokens and close button. A round tab
// under the bar, a tap on a line, or setVisuallyCompressed fold and unfold it.
//
// The bar never writes the current filter: its owner gives it every new filter (setDentFilter) and hears of
// the bar's own changes (a closed line, clear-all, a long press) through DentFiltersViewDelegate. While a
// responder up the chain holds a multi-selection of records, the bar also shows a select-all button with an
// arrow pointing at it. Touches land on the bar only where one of its visible parts lies. Main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/Subscription.h"
#include "model/DentFilter.h"
#include "model/DentsSelection.h"
#include "model/FilterManager.h"
#include "ui/DentFilterView.h"
#include "views/Button.h"
#include "views/GestureRecognizer.h"
#include "views/ImageView.h"
#include "views/Label.h"
#include "views/View.h"

namespace murvel {

class DentFiltersView;

class DentFiltersViewDelegate {
public:
    virtual ~DentFiltersViewDelegate() = default;
    // The person closed a line or cleared the bar; nothing when no filter is left.
    virtual void dentFiltersViewChangedFilter(DentFiltersView& bar, DentFilterPtr filter) = 0;
    // A long press on any line: the bar's whole filter.
    virtual void dentFiltersViewLongPressedFilter(DentFiltersView& bar, DentFilterPtr filter) = 0;
};

// A responder that holds a multi-selection of records: it answers the action "dentsSelection" (so that
// targetForAction finds it) and publishes changes of its selection.
class DentSelectionHandler {
public:
    static constexpr const char* ActionName = "dentsSelection";
    virtual ~DentSelectionHandler() = default;
    // The selection, or nothing while nothing is being selected.
    virtual std::shared_ptr<DentsSelection> dentsSelection() const = 0;
    virtual base::Subscription observeDentsSelection(std::function<void()> changed) = 0;
};

class DentFiltersView : public views::View,
                        public DentFilterAppearanceDelegate,
                        public views::GestureRecognizerDelegate {
public:
    static constexpr double LineHeight = DentFilterView::LineHeight;
    // How far the tab hangs below the lines.
    static constexpr double TabHang = 20;

    explicit DentFiltersView(const gfx::Rect& frame = {});
    // Made and set up as the storyboard would; `colorScheme` as the scene sets it (a filter provider that
    // has a scheme overrides it). Call awakeFromNib once the bar is in its superview.
    static std::shared_ptr<DentFiltersView> create(const gfx::Rect& frame, long colorScheme,
                                                   FilterProvider* provider = nullptr);
    ~DentFiltersView() override;
    // Loading: folded, the provider and scheme, the selection handler up the responder chain, the look.
    void awakeFromNib();

    std::weak_ptr<DentFiltersViewDelegate> delegate;

    void setDentFilter(DentFilterPtr filter);
    const DentFilterPtr& dentFilter() const { return dentFilter_; }
    const std::vector<DentFilterPtr>& dentFilters() const { return dentFilters_; }
    std::string summaryText() const { return summaryLabel_->text(); }

    bool visuallyCompressed() const { return visuallyCompressed_; }
    void setVisuallyCompressed(bool compressed, bool animated);

    // The height the container of the lines takes: 0 without parts, one line folded, all lines unfolded.
    double containerHeight() const;
    // The bar's own height: the container, and the tab hanging under it while it shows.
    double preferredHeight() const;

    // DentFilterAppearanceDelegate.
    bool isCompressed() const override;
    double compressionFactor() const override;
    long colorScheme() const override { return colorScheme_; }
    bool hideDelimiterBar(const DentFilterView& line) const override;
    void dentFilterViewUpdated(DentFilterView& line) override;
    void dentFilterViewWantToClose(DentFilterView& line) override;

    // Controls and gestures.
    void deleteButtonPressed();
    void toggleFilterSizeButtonPressed();
    void toggleSelectAll();
    void toggleFilterSize(views::GestureRecognizer& recognizer);
    void longPressFilterLine(views::GestureRecognizer& recognizer);

    void layoutSubviews() override;
    bool pointInside(gfx::Point point, const views::Event* event) const override;
    // A line's tap leaves a touch on one of its controls (its close button) to that control.
    bool shouldReceiveTouch(views::GestureRecognizer& recognizer, const views::Touch& touch) override;

    // The parts of the scene.
    const std::shared_ptr<views::View>& filterViewsContainer() const { return filterViewsContainer_; }
    std::vector<std::shared_ptr<DentFilterView>> lines() const;
    const std::shared_ptr<views::Button>& selectAllButton() const { return selectAllButton_; }
    const std::shared_ptr<views::Button>& searchTokenButtonTemplate() const {
        return searchTokenButtonTemplate_;
    }
    const std::shared_ptr<views::Label>& summaryLabel() const { return summaryLabel_; }
    const std::shared_ptr<views::Button>& filterArrowButton() const { return filterArrowButton_; }
    const std::shared_ptr<views::Button>& deleteButton() const { return deleteButton_; }
    std::shared_ptr<views::ImageView> selectAllArrow() const { return selectAllArrow_.lock(); }
    FilterProvider* filterProvider() const { return filterProvider_; }
    DentSelectionHandler* selectionHandler() const { return selectionHandler_; }
    std::shared_ptr<DentsSelection> followedSelection() const { return dentsSelection_.lock(); }

private:
    void refreshSummary();
    void layoutLines(const DentFilterView* leaving);
    void selectionHandlerChanged();
    void refreshSelectAllButton();
    void placeSelectAllArrow();
    void animateSuperviewLayout(double duration);

    bool visuallyCompressed_ = true;
    std::shared_ptr<views::View> filterViewsContainer_;
    std::shared_ptr<views::Button> selectAllButton_, searchTokenButtonTemplate_, filterArrowButton_,
        deleteButton_;
    std::shared_ptr<views::View> filterArrowMask_;
    std::shared_ptr<views::Label> summaryLabel_;
    std::weak_ptr<views::ImageView> selectAllArrow_;
    FilterProvider* filterProvider_ = nullptr;
    DentFilterPtr dentFilter_;
    std::vector<DentFilterPtr> dentFilters_;
    DentSelectionHandler* selectionHandler_ = nullptr;
    std::weak_ptr<DentsSelection> dentsSelection_;
    bool hadSelection_ = false;
    base::Subscription handlerSubscription_, countSubscription_;
    long colorScheme_ = 0;
};

}  // namespace murvel
