// The notice strip under the root container's bars: it shows the most important queued notice on a coloured
// plate (text, icon, close button) and slides open to 50 points while a notice exists, shut to 0 while none
// does. Its height is part of the container's top inset, so every layout pass of the strip asks the container
// to recompute its insets.
#pragma once

#include <memory>

#include "shell/NoticeDisplay.h"
#include "views/LayoutConstraint.h"
#include "views/View.h"

namespace murvel {

class NoticesView : public views::View, public NoticeDisplay {
public:
    static constexpr double OpenHeight = 50;

    // A strip `width` wide, shut, following `manager` (the shared notice queue when null).
    static std::shared_ptr<NoticesView> create(double width,
                                               std::shared_ptr<NoticesManager> manager = nullptr);
    explicit NoticesView(const gfx::Rect& frame);

    void awakeFromNib();
    void layoutSubviews() override;
    void willMoveToSuperview(views::View* newSuperview) override;
    void didMoveToSuperview() override;
    // Only logs: the strip has no notice button.
    void noticeClicked(views::View* sender);
    void setupNavigationItemForCategory(std::int64_t) {}

    std::shared_ptr<views::LayoutConstraint> noticeConstraint;  // the strip's height: 50 open, 0 shut
    std::shared_ptr<views::Button> closeButton;
    bool isOpen() const override { return noticeConstraint->constant() > 0; }

protected:
    void setOpen(bool open) override;
    views::View* displayView() const override { return const_cast<NoticesView*>(this); }
    std::vector<std::shared_ptr<views::Button>> closeButtonList() const override { return {closeButton}; }

private:
    void build();
    std::shared_ptr<NoticesManager> initialManager_;
};

}  // namespace murvel
