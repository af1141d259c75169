// The time span visible on the timeline as a wheel item: an "inPeriod" filter of the span; its picture is a
// snapshot of the timeline view.
#pragma once

#include "model/WheelActionItemBase.h"

namespace murvel {

class TimelineTimespan : public WheelActionItemBase {
public:
    // Dates in seconds since 1970.
    TimelineTimespan(double startDate, double endDate, std::shared_ptr<views::View> sourceView);

    DentFilterPtr dentFilter() const override { return dentFilter_; }
    void setDentFilter(DentFilterPtr filter) { dentFilter_ = std::move(filter); }
    std::shared_ptr<views::View> sourceView() const override { return sourceView_; }
    void setSourceView(std::shared_ptr<views::View> view) { sourceView_ = std::move(view); }

    // The localized "action-title-timespan".
    std::string actionTitle() const override;
    std::shared_ptr<gfx::Image> titleIcon() const override;

private:
    DentFilterPtr dentFilter_;
    std::shared_ptr<views::View> sourceView_;
};

}  // namespace murvel
