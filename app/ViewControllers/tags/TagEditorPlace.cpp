/*
 * Holds two process-wide callbacks, one that opens the place panel and one that closes it, and
 * forwards the editors' calls to them.
 */
#include "ViewControllers/tags/TagEditorPlace.h"

#include "base/NavigationFaults.h"

namespace murvel {

TagEditorPlace::Show& TagEditorPlace::showPlaceEditor() {
    // The slot is returned by reference, so assigning to the result installs the callback for
    // later callers.
    static Show show;
    return show;
}

TagEditorPlace::Hide& TagEditorPlace::hidePlaceEditor() {
    static Hide hide;
    return hide;
}

void TagEditorPlace::show(views::ViewController& editor, const DentPtr& dent, Confirmed confirmed) {
    if (auto& s = showPlaceEditor()) return s(editor, dent, std::move(confirmed));
    base::NavigationFaults::report("[TagEditorPlace] no map panel is installed: the place row opens nothing");
}

void TagEditorPlace::hide(views::ViewController& editor) {
    // Hiding with nothing installed is silently ignored, unlike showing.
    if (auto& h = hidePlaceEditor()) h(editor);
}

}  // namespace murvel
