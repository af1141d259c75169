// One-time tooltips that teach the gestures and controls of the primary views. The screens report what the
// person did and where they are; the engine decides whether a hint is due, marks it done first (so it never
// shows twice), shows it in a hint box over the host view, and keeps the done hints in the user defaults
// under "ApplicationHintsDone". Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/Value.h"
#include "gfx/Geometry.h"
#include "views/View.h"

namespace murvel {

class ApplicationHints {
public:
    static constexpr const char* DoneKey = "ApplicationHintsDone";

    static ApplicationHints& getSingletonInstance();

    // What the engine asks of the root container, installed by it: the bounds of a named control ("filters",
    // "categoryButton", "rangeButton") in the given view's coordinates, and the range button's alpha.
    struct Container {
        std::function<std::optional<gfx::Rect>(const std::string& element, const views::View& view)>
            rectForElement;
        std::function<double()> rangeButtonAlpha;
    };
    void setContainer(Container container) { container_ = std::move(container); }

    void setParentView(const std::shared_ptr<views::View>& view) { parentView_ = view; }
    std::shared_ptr<views::View> parentView() const { return parentView_.lock(); }

    void didShortPressInViewWithName(const std::string& name);
    void didLongPressInViewWithName(const std::string& name);
    void enteredView(const std::shared_ptr<views::View>& view, const std::string& name);
    void didDrillDown();
    void didTimelinePinchZoom();
    void didShortPressRangeButton();
    void didLongPressRangeButton();
    void didShowWhoIsThisTag(const std::shared_ptr<views::View>& view, const gfx::Rect& rect);
    void restartAllHints();

    bool isHintDone(const std::string& name) const { return hintDone_.contains(name); }
    const base::Dictionary& hints() const { return hints_; }
    // The hints shown so far in this process, by name (tests and the look-book read it).
    std::function<void(const std::string& name)> hintShownObserver;

    // A fresh engine state as on first use in a new process (tests).
    void resetForTesting();

private:
    ApplicationHints();
    void loadLastState();
    void saveCurrentState();
    void markHintAsDone(const std::string& name);
    void showHint(const std::string& name);
    bool markAndShowIf(bool due, const char* name);
    double sinceFirstShortPress() const;

    bool checkLongPressHint(const std::string& name);
    bool checkPinchZoomHint(const std::string& name);
    bool checkRangeButtonHint();
    bool checkCategoryHint();
    bool rangeButtonFullyVisible() const;

    std::optional<double> firstShortPress_;
    std::weak_ptr<views::View> parentView_;
    base::Dictionary hintDone_;
    base::Dictionary hints_;
    bool shortPressedRangeButton_ = false;
    bool longPressedRangeButton_ = false;
    std::weak_ptr<views::View> whoIsThisView_;
    gfx::Rect whoIsThisRect_;
    int timelineEntries_ = 0;
    Container container_;
};

}  // namespace murvel
