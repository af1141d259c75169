// A plain view holding one tag button per token, wrapped in rows, with a corner kept free at the right end
// of the last row (a tag that would reach into it moves alone to a new row). A class method computes the
// size such a plate needs before any button exists.
#pragma once

#include <memory>
#include <vector>

#include "model/SearchToken.h"
#include "ui/TagImageButton.h"
#include "views/View.h"

namespace murvel {

class TagsPlateView : public views::View {
public:
    static constexpr int FirstTag = 1000;
    static constexpr int LastTag = 1999;

    explicit TagsPlateView(const gfx::Rect& frame = {});
    static std::shared_ptr<TagsPlateView> create(const gfx::Rect& frame = {}) {
        return std::make_shared<TagsPlateView>(frame);
    }

    static gfx::Size CalculateSizeForTokens(const std::vector<SearchTokenPtr>& tokens, double width,
                                            double inset);

    void setTagsWithTokens(const std::vector<SearchTokenPtr>& tokens,
                           std::weak_ptr<TagImageButtonDelegate> delegate);
    void removeTagViews();
    void layoutTagViews();
    void layoutSubviews() override;

    double lowerRightInset() const { return lowerRightInset_; }
    void setLowerRightInset(double inset) { lowerRightInset_ = inset; }

private:
    double lowerRightInset_ = 0;
};

}  // namespace murvel
