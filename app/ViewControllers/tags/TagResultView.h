// The tag strip of the feed: a horizontal row of tag buttons for the latest tags among the records of the
// feed's filter, 30 a page, the next page asked for when the person scrolls within 50 points of the right
// end. At its left end an open button brings up the tag popup. A tap on a tag opens the feed on the current
// filter and the tag joined by "and"; a long press opens the action wheel on the tag. When the filter has no
// tags the strip tells the feed, which folds it away. A page that fails clears the in-progress state, so
// scrolling to the end asks again.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include <vector>

#include "base/Value.h"
#include "model/DeetSearchToken.h"
#include "model/DentFilter.h"
#include "model/WheelActionItem.h"
#include "ui/ResultStripView.h"
#include "ui/TagImageButton.h"

namespace views {
class Button;
}

namespace murvel {

class TagResultView;

class TagResultViewDelegate {
public:
    virtual ~TagResultViewDelegate() = default;
    virtual void tagsResultFinishedEmpty() = 0;
    virtual void goModalButtonPressedForTagResultView(TagResultView& view) = 0;
};

class TagResultView : public ResultStripView, public TagImageButtonDelegate {
public:
    explicit TagResultView(const gfx::Rect& frame = {});
    // Made and set up (the strip must be owned before it can be its own delegate).
    static std::shared_ptr<TagResultView> create(const gfx::Rect& frame = {});

    std::weak_ptr<TagResultViewDelegate> resultDelegate;

    static std::shared_ptr<DeetSearchToken> searchTokenFromTagEntry(const base::Dictionary& entry);
    void goModalButtonPressed();
    // The filter a tap on `token` opens: the current filter and the token's joined by "and", or the token's
    // alone without a current filter.
    static DentFilterPtr filterForTappedToken(const SearchTokenPtr& token, const DentFilterPtr& current);

    // TagImageButtonDelegate.
    void tagButtonPressed(TagImageButton& button) override;
    void tagButtonLongPressed(TagImageButton& button) override;
    bool specialTokenInColor() override { return false; }

    void layoutSubviews() override;

    // State, for the tests.
    double nextTagPosition() const { return nextPosition_; }
    std::shared_ptr<views::Button> goModalButton() const;
    std::vector<std::shared_ptr<TagImageButton>> tagButtons() const;

private:
    std::shared_ptr<FilterListVelloRetriever> makePageRequest(std::int64_t offset,
                                                              std::int64_t count) override;
    void addGoModalButton() override;
    void addEntries(const base::Array& page) override;
    void removeEntries() override;
    void reportFinishedEmpty() override;
};

}  // namespace murvel
