/*
 * Decides which one-time tooltip is due and draws it. Screens report presses, view entries and
 * drill-downs; a report either retires a hint through markHintAsDone or tests one and goes through
 * markAndShowIf to showHint, which takes text, colour and position from the hint table. Several
 * hints are timed from the first short press, and the names of done hints are kept in the user
 * defaults. The host view has to be set before a box can appear, and the container callbacks
 * before one can point at a control.
 */
#include "shell/ApplicationHints.h"

#include <algorithm>
#include <limits>
#include <string>

#include "base/Clock.h"
#include "base/Log.h"
#include "base/UserDefaults.h"
#include "gfx/Image.h"
#include "model/HTMLColor.h"
#include "services/MurvelMixpanel.h"
#include "ui/HintBoxView.h"
#include "ui/Theme.h"

namespace murvel {

namespace {

// A hint carries its colour as "#" and the hex text.
std::string hintColor(ColorRole role) {
    return std::string("#") + Theme::hex(role);
}

// Builds a hint that points at no control. The presence of "center" is what sends showHint down
// its centring branch, and its 0.5 is a fraction of the host's height, not a distance in points.
base::Dictionary centred(const char* text, ColorRole color, double top, double bottom,
                         const char* animation) {
    return base::Dictionary{{"description", text},     {"color", hintColor(color)},
                            {"center", 0.5},           {"topPointer", top},
                            {"bottomPointer", bottom}, {"animationImage", animation}};
}

// The key picks the way showHint finds the target: "elementPosition" asks the container for the
// named control's bounds, while "scrollviewPosition" uses the view and rectangle kept by
// didShowWhoIsThisTag.
base::Dictionary pointing(const char* key, const char* target, const char* text, ColorRole color,
                          const char* animation = nullptr) {
    base::Dictionary hint{{"description", text}, {"color", hintColor(color)}, {key, target}};
    if (animation) hint.set("animationImage", animation);
    return hint;
}

// The keys double as the names stored for done hints, so renaming one makes its hint new again for
// people who have already seen it. Lookups use the exact spelling, including the all-lowercase
// "longpressstatushint".
base::Dictionary hintTable() {
    return base::Dictionary{
        {"LongPressHint", centred("**Long press** any content and see what happens!", ColorRole::hintGesture,
                                  0, 1, "longpress")},
        {"PinchZoomHint", centred("**Pinch and zoom** in the timeline to change your perspective.",
                                  ColorRole::hintTimeline, 0.5, 0.5, "pinch_zoom")},
        {"RangeButtonHint", pointing("elementPosition", "rangeButton",
                                     "**Press the range button** to explore the content you can see on the "
                                     "screen. (Try to long press "
                                     "as well.)",
                                     ColorRole::hintRange, "shortpress_longpress")},
        {"FilterbarHint", pointing("elementPosition", "filters",
                                   "The **filter bar** shows you what content you have selected to view.",
                                   ColorRole::hintGesture)},
        {"CategoryButtonHint",
         pointing("elementPosition", "categoryButton",
                  "**Press** this button to select what categories of content you want to see.",
                  ColorRole::hintGesture)},
        {"WhoIsThisHint",
         pointing("scrollviewPosition", "whoIsThisCell",
                  "We found some photos of people! Click here to let Murvel know who they are.",
                  ColorRole::hintPeople)},
        {"longpressstatushint",
         pointing("elementPosition", "filters",
                  "**Long press** the filter bar to share, create a Topic & more\u2026",
                  ColorRole::hintGesture, "longpress")},
    };
}

}  // namespace

ApplicationHints& ApplicationHints::getSingletonInstance() {
    static ApplicationHints* shared = new ApplicationHints();  // lives for the whole process
    return *shared;
}

ApplicationHints::ApplicationHints() {
    resetForTesting();
}

// The constructor runs this too, so starting values belong here. It also drops the container, the
// host view and the observer, which have to be installed again afterwards. Stored done hints
// survive, because the last step reads them back.
void ApplicationHints::resetForTesting() {
    firstShortPress_.reset();
    shortPressedRangeButton_ = longPressedRangeButton_ = false;
    whoIsThisView_.reset();
    timelineEntries_ = 0;
    hintDone_ = base::Dictionary();
    hints_ = hintTable();
    container_ = {};
    parentView_.reset();
    hintShownObserver = nullptr;
    loadLastState();
}

void ApplicationHints::loadLastState() {
    // With nothing stored hintDone_ is left untouched, which is why resetForTesting empties it
    // before calling this.
    if (auto stored = base::UserDefaults::standard().dictionaryForKey(DoneKey)) hintDone_ = *stored;
}

void ApplicationHints::saveCurrentState() {
    auto& defaults = base::UserDefaults::standard();
    defaults.setObject(DoneKey, base::Value(hintDone_));
    defaults.synchronize();
}

void ApplicationHints::markHintAsDone(const std::string& name) {
    // A repeated gesture, such as every later long press, stops here and costs no write to the
    // defaults.
    if (hintDone_.contains(name)) return;
    hintDone_.set(name, "done");
    saveCurrentState();
}

// Forgets the done hints in memory and in the defaults. The first press time, the timeline count
// and the two range button flags keep their values for the rest of the process.
void ApplicationHints::restartAllHints() {
    hintDone_ = base::Dictionary();
    saveCurrentState();
}

double ApplicationHints::sinceFirstShortPress() const {
    // Before any short press the answer is infinity, which passes every ">=" threshold in the
    // checks below.
    if (!firstShortPress_) return std::numeric_limits<double>::infinity();
    return base::Clock::current().monotonic() - *firstShortPress_;
}

// Shared last step of the checks. The result tells the caller whether this hint took its turn, so
// that enteredView and didDrillDown can stop there or go on to the next candidate.
bool ApplicationHints::markAndShowIf(bool due, const char* name) {
    if (!due) return false;
    markHintAsDone(name);
    showHint(name);
    return true;
}

void ApplicationHints::didShortPressInViewWithName(const std::string&) {
    // Only the first press sets the time; later ones must not move it, or the waiting periods
    // would start over with each press.
    if (!firstShortPress_) firstShortPress_ = base::Clock::current().monotonic();
}

void ApplicationHints::didLongPressInViewWithName(const std::string&) {
    markHintAsDone("LongPressHint");
}

// The order is the priority, and the early returns allow at most one hint per entry. An entry used
// up by the long press hint therefore never reaches the timeline count in checkPinchZoomHint.
void ApplicationHints::enteredView(const std::shared_ptr<views::View>&, const std::string& name) {
    if (checkLongPressHint(name)) return;
    if (checkPinchZoomHint(name)) return;
    if (checkRangeButtonHint()) return;
    checkCategoryHint();
}

bool ApplicationHints::checkLongPressHint(const std::string& name) {
    static const std::string qualifying[] = {"Feed", "Contacts", "Timeline", "Tags", "Places"};
    bool qualifies = std::find(std::begin(qualifying), std::end(qualifying), name) != std::end(qualifying);
    return markAndShowIf(!isHintDone("LongPressHint") && qualifies && sinceFirstShortPress() >= 180,
                         "LongPressHint");
}

bool ApplicationHints::checkPinchZoomHint(const std::string& name) {
    if (isHintDone("PinchZoomHint") || name != "Timeline") return false;
    // The count rises after the comparison: the first counted entry compares 0 and shows nothing,
    // the second compares 1 and shows the hint. Once the hint is done the early return above stops
    // the counting.
    return markAndShowIf(timelineEntries_++ >= 1, "PinchZoomHint");
}

bool ApplicationHints::rangeButtonFullyVisible() const {
    // An uninstalled callback counts as not visible, and so does a button in the middle of a fade,
    // since only an alpha of exactly 1 passes.
    return container_.rangeButtonAlpha && container_.rangeButtonAlpha() == 1;
}

bool ApplicationHints::checkRangeButtonHint() {
    return markAndShowIf(
        !isHintDone("RangeButtonHint") && sinceFirstShortPress() >= 240 && rangeButtonFullyVisible(),
        "RangeButtonHint");
}

// Waits longer than the range button hint, 300 against 240, and comes after it in enteredView, so
// when both are due the range button hint goes first.
bool ApplicationHints::checkCategoryHint() {
    return markAndShowIf(
        !isHintDone("CategoryButtonHint") && sinceFirstShortPress() >= 300 && rangeButtonFullyVisible(),
        "CategoryButtonHint");
}

// Two hints share this event. The first drill-down shows the filter bar hint; a later one finds it
// done, gets false back and moves on to the long press hint for the same bar.
void ApplicationHints::didDrillDown() {
    if (!markAndShowIf(!isHintDone("FilterbarHint"), "FilterbarHint"))
        markAndShowIf(!isHintDone("longpressstatushint"), "longpressstatushint");
}

void ApplicationHints::didTimelinePinchZoom() {
    markHintAsDone("PinchZoomHint");
}

// The range button hint is retired only when both kinds of press have been seen, in either order.
// The two flags live in memory, so both presses have to fall within one process.
void ApplicationHints::didShortPressRangeButton() {
    shortPressedRangeButton_ = true;
    if (longPressedRangeButton_) markHintAsDone("RangeButtonHint");
}

void ApplicationHints::didLongPressRangeButton() {
    longPressedRangeButton_ = true;
    if (shortPressedRangeButton_) markHintAsDone("RangeButtonHint");
}

void ApplicationHints::didShowWhoIsThisTag(const std::shared_ptr<views::View>& view, const gfx::Rect& rect) {
    // Both values are stored before the check because showHint reads them while markAndShowIf is
    // still running. The view is held weakly and let go again once the hint has had its turn.
    whoIsThisView_ = view;
    whoIsThisRect_ = rect;
    if (markAndShowIf(!isHintDone("WhoIsThisHint") && sinceFirstShortPress() >= 360, "WhoIsThisHint"))
        whoIsThisView_.reset();
}

void ApplicationHints::showHint(const std::string& name) {
    auto hint = hints_.getDictionary(name);
    if (!hint) {
        base::Log::error("ERROR: Bad hint ID: %s", name.c_str());
        return;
    }
    // The observer hears the name before the host is looked up, so it is told even when no box can
    // be drawn.
    if (hintShownObserver) hintShownObserver(name);
    auto host = parentView_.lock();
    if (!host) return;  // no host yet: the hint stays done, as it would if the person never looked
    double width = host->bounds().width();
    // Scale against a 375 point wide layout: a 750 point host gives 2, which doubles the font.
    double s = width / 375;
    auto box = HintBoxView::hintBoxView(
        hint->getString("description") ? std::string(*hint->getString("description")) : "", {});
    box->backgroundBlurRadius(0, 1, gfx::Color::white().withAlpha(0.3));
    if (auto color = HTMLColor::colorWithHTMLColor(
            hint->getString("color") ? std::optional<std::string_view>(*hint->getString("color"))
                                     : std::nullopt)) {
        box->setBoxColor(*color);
    }
    box->setSpacingLeft(0.05 / s, 0.05 / s);  // 18.75 points at any width
    box->setFontScale(s);
    if (hint->contains("center")) {
        // The fraction becomes a height in the host's coordinates: 0.5 in an 800 point host
        // centres the box at 400.
        box->centerAt(host->bounds().height() * hint->get("center").doubleValue(),
                      hint->get("topPointer").doubleValue(), hint->get("bottomPointer").doubleValue());
    } else if (const auto* element = hint->getString("elementPosition")) {
        std::optional<gfx::Rect> rect;
        if (container_.rectForElement) rect = container_.rectForElement(std::string(*element), *host);
        if (!rect) return;  // the root container is not there to point at
        box->setShowAutoPointer(true);
        box->setAutoPosition(true);
        box->pointAtRect(*rect);
    } else if (hint->contains("scrollviewPosition")) {
        auto view = whoIsThisView_.lock();
        if (!view) return;
        box->setShowAutoPointer(true);
        box->setAutoPosition(true);
        // The rectangle was given in the coordinates of the reported view, so it is converted to
        // the host's before the box points at it.
        box->pointAtRect(view->convertRectTo(whoIsThisRect_, host.get()));
    } else {
        base::Log::error("Missing position for tooltip hint %s!", name.c_str());
        return;
    }
    box->allowTouchAnywhereToCancel(true);
    box->setRevealMethod(HintBoxView::RevealFade);
    box->allowUserInteractionOnAnimation(true);
    box->setCloseButtonVisible(true);
    if (const auto* animation = hint->getString("animationImage")) {
        // The images draw one frame each; the box shows the animation's first frame (numbered 0 or 1).
        auto frame = gfx::Image::imageNamed(std::string(*animation) + "0");
        if (!frame) frame = gfx::Image::imageNamed(std::string(*animation) + "1");
        if (frame) box->useImage(frame, 60);
    }
    box->showInView(host, nullptr);
    // Reached only after the box has been put on screen; the early returns above leave the hint
    // untracked.
    MurvelMixpanel::trackTooltip(name);
}

}  // namespace murvel
