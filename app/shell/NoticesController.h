// The notice display as an object that a screen places in its scene: the screen hands it the strip's view,
// label, icon view, close buttons and the constraint whose priority opens (750) and shuts (250) the strip.
// Beyond the strip it marks categories with indicator views (a view's tag is a category; it is hidden while
// the category has no notice) and puts a notice button into the screen's navigation item while category 1
// has notices.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "shell/NoticeButton.h"
#include "shell/NoticeDisplay.h"
#include "views/LayoutConstraint.h"
#include "views/NavigationItem.h"

namespace murvel {

class NoticesController : public NoticeDisplay, public std::enable_shared_from_this<NoticesController> {
public:
    static constexpr double OpenPriority = 750;
    static constexpr double ShutPriority = 250;

    // A controller following `manager` (the shared notice queue when null); set its outlets, then its view.
    static std::shared_ptr<NoticesController> create(std::shared_ptr<NoticesManager> manager = nullptr);

    void awakeFromNib();
    // Stores the view, then refreshes on the main queue and sets up the navigation item for category 1.
    void setView(const std::shared_ptr<views::View>& view);
    const std::shared_ptr<views::View>& view() const { return view_; }
    void setupNavigationItemForCategory(std::int64_t category);
    void noticeClicked(NoticeButton& sender);

    std::shared_ptr<views::LayoutConstraint> noticeConstraint;
    std::vector<std::shared_ptr<views::View>> noticeIndicators;
    std::vector<std::shared_ptr<views::Button>> closeButtons;
    std::shared_ptr<views::NavigationItem> navigationItem;
    std::map<std::int64_t, std::shared_ptr<views::BarButtonItem>> navigationBarItems;

    bool isOpen() const override { return noticeConstraint && noticeConstraint->priority() == OpenPriority; }

protected:
    void setOpen(bool open) override;
    views::View* displayView() const override { return view_.get(); }
    std::vector<std::shared_ptr<views::Button>> closeButtonList() const override { return closeButtons; }
    void didRefresh() override;

private:
    std::shared_ptr<NoticesManager> initialManager_;
    std::shared_ptr<views::View> view_;
};

}  // namespace murvel
