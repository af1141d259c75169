#include "views/IndexPath.h"

namespace views {

std::string IndexPath::description() const {
    // Appended left to right: prepending to a temporary ("{" + std::to_string(...)) trips a false
    // -Wrestrict in GCC 12's inlined string insert at -O3.
    std::string text = "{";
    text += std::to_string(section);
    text += ", ";
    text += std::to_string(row);
    text += '}';
    return text;
}

}  // namespace views
