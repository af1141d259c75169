// What the feed needs of the root container and of the primary-view contract, until the contract's base
// class is in the tree: the base keeps the filter shown and the container it reports to. When the shell's
// base class lands, FeedV2ViewController derives from it instead and this file goes.
#pragma once

#include <memory>
#include <string>

#include "model/DentFilter.h"
#include "views/ViewController.h"

namespace murvel {

class FeedRootContainer {
public:
    virtual ~FeedRootContainer() = default;
    virtual void titleUpdateRequest() {}
    virtual void menuUpdateRequest() {}
    virtual void pushNewPrimaryView(const std::string& /*viewId*/, const DentFilterPtr& /*filter*/) {}
    virtual void multiSelectCountChanged() {}
    virtual void multiSelectDone() {}
    virtual void primaryViewChanged(views::ViewController& /*view*/) {}
    virtual void primaryViewDidScroll(double /*delta*/, double /*toTop*/, double /*toBottom*/, views::ViewController&) {}
    virtual double primaryViewRequestInsetForScrollToTop() { return 0; }
    virtual void setStatusBarVisible(bool) {}
    virtual void didShortPressInViewWithName(const std::string&) {}
    virtual void didLongPressInViewWithName(const std::string&) {}
};

class FeedPrimaryViewBase : public views::ViewController {
public:
    DentFilterPtr myFilter;
    std::weak_ptr<FeedRootContainer> rootContainer;
};

}  // namespace murvel
