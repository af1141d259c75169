// The root container's multi-select mode: its bars and their buttons, forwarded to the active primary view.
#include "shell/WheelsMenuViewController.h"

#include "shell/WheelsMenuViewController.h"

#include <algorithm>
#include <cmath>

#include "base/SharedSelf.h"
#include "model/FilterManager.h"
#include "model/HTMLColor.h"
#include "shell/AnimatedBurgerButton.h"
#include "shell/NoticesView.h"
#include "shell/ShellIcons.h"
#include "shell/SubMenuView.h"
#include "views/Button.h"
#include "views/ImageView.h"
#include "views/Label.h"
#include "views/Renderer.h"
#include "views/Screen.h"

namespace murvel {

// Multi-select.

void WheelsMenuViewController::multiSelectButtonPressed() {
    // One button enters and leaves the mode. The local pointer keeps the controller alive through
    // the calls made on it here.
    auto active = activeViewController_;
    if (!active) return;
    auto weak = base::weakSelf(this);
    if (!isMultiSelecting_) {
        isMultiSelecting_ = true;
        active->multiSelectActivation(true);
        // The type, 1 to 3, picks multiSelectBars_[t - 1]. With another value the mode still
        // starts, but without a bar, a title or the mode's colours.
        long t = active->queryMultiSelectBarType();
        // Type 3 needs both calls: the count governs the first button of its bar, and the view's
        // own answers govern the other three.
        if (t == 3) {
            multiSelectCountChanged();
            updateMultiSelectBar3Buttons();
            setMultiSelectModeColors();
        } else if (t == 2) {
            updateMultiSelectBar2Buttons();
            setMultiSelectModeColors();
        } else if (t == 1) {
            multiSelectCountChanged();
            setMultiSelectModeColors();
        }
        closeButton_->setAlpha(1);
        multiSelectButton_->setAlpha(0);
        // Runs in two steps: the regular buttons fade and the menu offset changes first, then the
        // completion block brings in the bar.
        views::View::animate(
            0.3,
            [&] {
                for (views::View* v : {static_cast<views::View*>(burgerButton_.get()),
                                       static_cast<views::View*>(backButton_.get()),
                                       static_cast<views::View*>(tagSearchButton_.get())})
                    v->setAlpha(0);
                categoryButtonShift_ = 100;
                menuOffset_ = -75;
                if (t >= 1 && t <= 3) setTopTitle("Select");
                layoutScene();
            },
            [weak, t](bool) {
                auto me = weak.lock();
                // Checked before t - 1 is used as an index.
                if (!me || t < 1 || t > 3) return;
                views::View::animate(0.3, [&] {
                    me->multiSelectBars_[t - 1].offset = 0;
                    me->layoutScene();
                });
            });
        return;
    }
    // Leaving runs the steps the other way round: the bars go first, then the regular buttons and
    // the title come back.
    isMultiSelecting_ = false;
    active->multiSelectActivation(false);
    applyCurrentModeColors();
    closeButton_->setAlpha(0);
    multiSelectButton_->setAlpha(1);
    views::View::animate(
        0.3,
        [&] {
            // Resets the offsets of all bars, so the bar type needn't be asked again.
            for (auto& bar : multiSelectBars_) bar.offset = -160;
            layoutScene();
        },
        [weak](bool) {
            auto me = weak.lock();
            if (!me) return;
            views::View::animate(0.3, [&] {
                for (views::View* v : {static_cast<views::View*>(me->burgerButton_.get()),
                                       static_cast<views::View*>(me->backButton_.get()),
                                       static_cast<views::View*>(me->tagSearchButton_.get())})
                    v->setAlpha(1);
                me->titleUpdateRequest();
                me->categoryButtonShift_ = 0;
                me->menuOffset_ = 0;
                me->layoutScene();
            });
        });
}

// Ends the mode in one go, without the two animations. The view is told through multiSelectDone
// here, not through multiSelectActivation(false). The offsets are set before layoutScene, which
// lays the bars out with them.
void WheelsMenuViewController::multiSelectDone() {
    isMultiSelecting_ = false;
    if (activeViewController_) activeViewController_->multiSelectDone();
    for (auto& bar : multiSelectBars_) bar.offset = -160;
    for (views::View* v :
         {static_cast<views::View*>(burgerButton_.get()), static_cast<views::View*>(backButton_.get()),
          static_cast<views::View*>(tagSearchButton_.get()),
          static_cast<views::View*>(multiSelectButton_.get())})
        v->setAlpha(1);
    closeButton_->setAlpha(0);
    titleUpdateRequest();
    categoryButtonShift_ = 0;
    menuOffset_ = 0;
    applyCurrentModeColors();
    layoutScene();
}

// Puts the count into the title: 0 gives "Select", 1 the singular, 5 gives "5 items selected".
// Types 1 and 3 share the wording and the enabling rules; type 2 counts contacts and leaves its
// buttons to updateMultiSelectBar2Buttons.
void WheelsMenuViewController::multiSelectCountChanged() {
    if (!activeViewController_) return;
    long n = activeViewController_->getMultiSelectCount();
    long t = activeViewController_->queryMultiSelectBarType();
    if (t == 1 || t == 3) {
        setTopTitle(n == 0 ? "Select" : n == 1 ? "1 item selected" : std::to_string(n) + " items selected");
        for (auto& button : multiSelectBars_[0].buttons) button->setEnabled(n > 0);
        // This button works on a single item, so two or more disable it as well as none.
        multiSelectBars_[2].buttons[0]->setEnabled(n == 1);
    } else if (t == 2) {
        setTopTitle(n == 0   ? "Select"
                    : n == 1 ? "1 contact selected"
                             : std::to_string(n) + " contacts selected");
    }
}

// Type 1 has no branch, because its buttons depend on the count alone.
void WheelsMenuViewController::updateMultiSelectButtons() {
    if (!isMultiSelecting_ || !activeViewController_) return;
    long t = activeViewController_->queryMultiSelectBarType();
    if (t == 3)
        updateMultiSelectBar3Buttons();
    else if (t == 2)
        updateMultiSelectBar2Buttons();
}

// The caller has to make sure that there is an active view. Button i is enabled by the view's
// answer for i.
void WheelsMenuViewController::updateMultiSelectBar2Buttons() {
    for (int i = 0; i < 3; ++i)
        multiSelectBars_[1].buttons[i]->setEnabled(activeViewController_->multiSelectButtonIsEnabled(i));
}

// Shifted by one, because button 0 follows the count: the view's answer for 0 goes to button 1,
// and for 2 to button 3. The bar needs four buttons.
void WheelsMenuViewController::updateMultiSelectBar3Buttons() {
    for (int i = 0; i < 3; ++i)
        multiSelectBars_[2].buttons[i + 1]->setEnabled(activeViewController_->multiSelectButtonIsEnabled(i));
}

// Defines a handler that passes the press on to the active view, or does nothing without one. The
// two names can differ: the tag button calls multiSelectTagEditPressed and the favourite button
// multiSelectSaveButtonPressed.
#define FORWARD(action, command)                                     \
    void WheelsMenuViewController::action() {                        \
        if (activeViewController_) activeViewController_->command(); \
    }
FORWARD(multiSelectShareButtonPressed, multiSelectShareButtonPressed)
FORWARD(multiSelectCreateButtonPressed, multiSelectCreateButtonPressed)
FORWARD(multiSelectTagButtonPressed, multiSelectTagEditPressed)
FORWARD(multiSelectMergeButtonPressed, multiSelectMergeButtonPressed)
FORWARD(multiSelectHideButtonPressed, multiSelectHideButtonPressed)
FORWARD(multiSelectEditButtonPressed, multiSelectEditButtonPressed)
FORWARD(multiSelectFavoriteButtonPressed, multiSelectSaveButtonPressed)
FORWARD(multiSelectDeleteButtonPressed, multiSelectDeleteButtonPressed)
#undef FORWARD

}  // namespace murvel
