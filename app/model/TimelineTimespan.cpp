/*
 * Builds the "inPeriod" filter of a timeline span once, from its start and end dates, and keeps it
 * with the source view; title and icon are the same for every span.
 */
#include "model/TimelineTimespan.h"

#include "base/Bundle.h"
#include "gfx/Image.h"

namespace murvel {

TimelineTimespan::TimelineTimespan(double startDate, double endDate, std::shared_ptr<views::View> sourceView)
    : dentFilter_(DentFilter::withDictionary(
          base::Dictionary{{"operation", "inPeriod"}, {"from", startDate}, {"to", endDate}})),
      sourceView_(std::move(sourceView)) {}

std::string TimelineTimespan::actionTitle() const {
    return base::Bundle::main().localizedString("action-title-timespan");
}

std::shared_ptr<gfx::Image> TimelineTimespan::titleIcon() const {
    return gfx::Image::imageNamed("topic_tbt_icon");
}

}  // namespace murvel
