// Writes a date as styled text: the format is split at single blanks and each part ("d", "MMM", "yyyy",
// "HH:mm") is formatted on its own with its own text attributes. Every part is followed by one blank, the
// last one included.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Date.h"
#include "base/DateFormatter.h"
#include "gfx/AttributedString.h"

namespace murvel {

class AttributedDateFormatter {
public:
    // `attributes` maps a format part to its attributes; a part without an entry takes `defaultAttributes`,
    // else none. The parts are formatted in the current locale and time zone.
    AttributedDateFormatter(std::string_view dateFormat,
                            const std::map<std::string, gfx::TextAttributes>& attributes,
                            std::optional<gfx::TextAttributes> defaultAttributes = std::nullopt);

    gfx::AttributedString stringFromDate(base::Date date) const;

    struct FormatComponent {
        base::DateFormatter formatter;
        gfx::TextAttributes attributes;
    };
    const std::vector<FormatComponent>& formatComponents() const { return formatComponents_; }

private:
    std::vector<FormatComponent> formatComponents_;
};

}  // namespace murvel
