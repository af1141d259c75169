// The content area of a note: the note's HTML shown as styled text, growing to fit it (up to a fixed height).
// A note whose content is not at hand yet is fetched; when it arrives the area fills in and asks the cell for
// its new height.
#pragma once

#include <memory>
#include <optional>

#include "ViewControllers/feed/FeedCellTextView.h"
#include "ViewControllers/feed/FeedContentAreaView.h"
#include "gfx/AttributedString.h"

namespace murvel {

class FeedContentAreaNoteView : public FeedContentAreaView {
public:
    explicit FeedContentAreaNoteView(const gfx::Rect& frame = {});
    const char* className() const override { return "FeedContentAreaNoteView"; }

    // The styled text of a note: its markup read with the regular, bold and italic faces at 15 points.
    static std::optional<gfx::AttributedString> attributedStringFromHTMLData(const base::Data& data);
    // 50 without downloaded content; else the measured styled text + 20 under 200, otherwise 230.
    static double heightForData(const FeedItemData::Ptr& card, FeedFlow flowType, double cellWidth);

    void configureContentArea(const FeedItemData::Ptr& card, SizeChange onSizeChange) override;
    void layoutSubviewsForFlowType(FeedFlow flowType) override;

    const std::shared_ptr<FeedCellTextView>& content() const { return content_; }

private:
    void showContent(const base::Data& data);

    std::shared_ptr<FeedCellTextView> content_;
};

}  // namespace murvel
