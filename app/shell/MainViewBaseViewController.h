// The contract between the root container and the primary views it hosts (timeline, feed, people, places,
// topics, tags).
//
// Down: the container asks a primary view a fixed set of questions and sends it commands; the base class
// answers every question with a neutral default and ignores every command, so that a view overrides only
// what it uses. updateWithFilter has no default.
// Up: a view reports to its host through PrimaryViewControllerDelegate: the root container, or a popup that
// sets itself as the view's host.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/NotificationCenter.h"
#include "gfx/AttributedString.h"
#include "gfx/Geometry.h"
#include "model/DentFilter.h"
#include "views/ViewController.h"

namespace gfx {
class Image;
}
namespace views {
class ScrollView;
}

namespace murvel {

class MainViewBaseViewController;

// A sub-menu item: a word or an icon.
struct SubMenuItem {
    SubMenuItem(std::string word) : text(std::move(word)) {}
    SubMenuItem(const char* word) : text(word) {}
    SubMenuItem(std::shared_ptr<gfx::Image> icon) : image(std::move(icon)) {}
    std::string text;
    std::shared_ptr<gfx::Image> image;  // an icon when set
};

class PrimaryViewControllerDelegate {
public:
    virtual ~PrimaryViewControllerDelegate() = default;
    virtual void primaryViewChanged(MainViewBaseViewController& view) = 0;
    virtual void primaryViewDidScroll(double step, double distanceToTop, double distanceToBottom,
                                      MainViewBaseViewController& view) = 0;
    virtual double primaryViewRequestInsetForScrollToTop() = 0;
    // The view's scrolling has come to rest (the finger lifted without a glide, or the glide ended).
    virtual void primaryViewDidEndScrolling(MainViewBaseViewController& /*view*/) {}
    virtual void setWaiting(bool waiting) = 0;
    virtual void pushNewPrimaryView(const std::string& viewId, DentFilterPtr newFilter) = 0;
    virtual void updateMultiSelectButtons() = 0;
    virtual void multiSelectCountChanged() = 0;
    virtual void multiSelectDone() = 0;
};

class MainViewBaseViewController : public views::ViewController {
public:
    ~MainViewBaseViewController() override;

    DentFilterPtr myFilter;

    // The host this view reports to: the one a popup set, else the root container (null before it exists).
    void setPrimaryHost(std::weak_ptr<PrimaryViewControllerDelegate> host) { host_ = std::move(host); }
    PrimaryViewControllerDelegate* primaryHost() const;
    // How a view without a popup host finds the root container; installed by the root container.
    static void setDefaultHostLookup(std::function<PrimaryViewControllerDelegate*()> lookup);

    // Queries.
    virtual std::optional<gfx::AttributedString> queryAttributedNavigationBarTitle() { return std::nullopt; }
    virtual std::string queryNavigationBarTitle() { return ""; }
    virtual std::shared_ptr<gfx::Image> queryRangeFilterButtonImage() { return nullptr; }
    virtual std::optional<std::vector<SubMenuItem>> querySubMenuItems() { return std::nullopt; }
    virtual bool querySubMenuShadow() { return false; }
    virtual long querySubMenuMargins() { return 2; }
    virtual long querySelectedSubMenuItem() { return 0; }
    virtual bool queryCategoryFilterButtonVisible() { return false; }
    virtual bool queryTagSearchButtonVisible() { return false; }
    virtual bool queryMultiSelectButtonVisible() { return false; }
    virtual long queryMultiSelectBarType() { return 0; }
    virtual long getMultiSelectCount() { return 0; }
    virtual bool multiSelectButtonIsEnabled(long /*index*/) { return false; }

    // Commands.
    virtual void updateWithFilter(DentFilterPtr filter, bool zoomToContent) = 0;
    virtual void setContentInset(const gfx::EdgeInsets& /*insets*/) {}
    virtual void retractUserInterfaceParts(double /*fraction*/) {}
    virtual void subMenuItemSelected(long /*index*/) {}
    virtual void rangeFilterButtonShortPressed() {}
    virtual void rangeFilterButtonLongPressed() {}
    virtual void multiSelectActivation(bool /*on*/) {}
    virtual void multiSelectDone() {}
    virtual void multiSelectTagEditPressed() {}
    virtual void multiSelectShareButtonPressed() {}
    virtual void multiSelectCreateButtonPressed() {}
    virtual void multiSelectMergeButtonPressed() {}
    virtual void multiSelectHideButtonPressed() {}
    virtual void multiSelectEditButtonPressed() {}
    virtual void multiSelectSaveButtonPressed() {}
    virtual void multiSelectDeleteButtonPressed() {}

protected:
    // Observes a notification for the life of this view.
    void observe(std::string name, base::NotificationCenter::Callback callback);
    // Whether the top bars follow a scroll step: every step of a drag or its glide (frames far apart make
    // long ones), otherwise only steps under 50 points (longer ones are jumps: a reload, an inset change).
    static bool topBarsFollowStep(const views::ScrollView& scrollView, double step);
    // Tells the host that the scrolling has come to rest.
    void reportScrollingEnded();

private:
    std::weak_ptr<PrimaryViewControllerDelegate> host_;
    std::vector<base::ObserverToken> observers_;
};

}  // namespace murvel
