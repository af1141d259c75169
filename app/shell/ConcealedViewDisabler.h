// Blurs the main content while the side menu is open: as the inner reveal container's delegate it tells its
// front child to conceal itself before every move that opens the menu, and to show itself again before
// every move home.
#pragma once

#include <memory>

#include "shell/KpRevealViewController.h"

namespace murvel {

// A front child that can hide its content behind a blur.
class ConcealableViewController {
public:
    virtual ~ConcealableViewController() = default;
    virtual void setConcealed(bool concealed) = 0;
};

class ConcealedViewDisabler : public KpRevealViewControllerDelegate,
                              public std::enable_shared_from_this<ConcealedViewDisabler> {
public:
    std::weak_ptr<KpRevealViewController> revealViewController;

    // Becomes the delegate of `revealViewController`.
    void awakeFromNib();
    void revealControllerWillMoveToPosition(KpRevealViewController& controller, int position) override;
};

}  // namespace murvel
