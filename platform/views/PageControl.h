// A row of dots, one per page, the current one highlighted. A tap right of the current dot moves one page
// on, left of it one page back, and sends ValueChanged.
#pragma once

#include <memory>

#include "views/Control.h"

namespace views {

class PageControl : public Control {
public:
    using Control::Control;
    static std::shared_ptr<PageControl> create(const gfx::Rect& frame = {}) {
        return std::make_shared<PageControl>(frame);
    }

    int numberOfPages() const { return pages_; }
    void setNumberOfPages(int pages);
    // Clamped to the pages; from code it sends nothing.
    int currentPage() const { return current_; }
    void setCurrentPage(int page);
    bool hidesForSinglePage = false;
    gfx::Color pageIndicatorTintColor = gfx::Color::fromWhite(1, 0.3);
    gfx::Color currentPageIndicatorTintColor = gfx::Color::white();

    static constexpr double dotSize = 7;
    static constexpr double dotSpacing = 9;
    gfx::Size sizeForNumberOfPages(int pages) const;
    gfx::Size sizeThatFits(gfx::Size) const override { return sizeForNumberOfPages(pages_); }
    void drawRect(gfx::Context& context, const gfx::Rect& rect) override;

protected:
    void endTracking(const Touch* touch) override;

private:
    int pages_ = 0;
    int current_ = 0;
};

}  // namespace views
