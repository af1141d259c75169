#include "services/JSONDate.h"

#include "base/DateFormatter.h"

namespace murvel {

std::string JSONDate::jsonDateString(base::Date date) {
    // One formatter for the process; formatting with it is safe from any thread.
    static const base::DateFormatter formatter("yyyy-MM-dd'T'HH:mm:ss.SSS'Z'", base::Locale::posix(),
                                               base::TimeZone::utc());
    return formatter.string(date);
}

}  // namespace murvel
