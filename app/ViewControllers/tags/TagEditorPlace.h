// Where the tag editors open the map panel on which the person places a record. The map panel is connected
// here when it is installed: `showPlaceEditor` shows it for the record (for a selection, a record without a
// position) and calls `confirmed` with the position the person confirms. Until then the place row opens
// nothing and says so in the log.
#pragma once

#include <functional>
#include <memory>

#include "model/Coordinate.h"
#include "model/Dent.h"

namespace views {
class ViewController;
}

namespace murvel {

struct TagEditorPlace {
    using Confirmed = std::function<void(Coordinate coordinate)>;
    using Show = std::function<void(views::ViewController& editor, const DentPtr& dent, Confirmed confirmed)>;
    using Hide = std::function<void(views::ViewController& editor)>;

    // Installed at start by whoever provides the map panel; empty until then.
    static Show& showPlaceEditor();
    static Hide& hidePlaceEditor();
    // Opens the map panel for `dent` from `editor`, or logs that there is none.
    static void show(views::ViewController& editor, const DentPtr& dent, Confirmed confirmed);
    static void hide(views::ViewController& editor);
};

}  // namespace murvel
