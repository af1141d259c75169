// The date text of JSON documents sent to the backend: "yyyy-MM-dd'T'HH:mm:ss.SSS'Z'" in UTC, whatever the
// device's time zone and locale.
#pragma once

#include <string>

#include "base/Date.h"

namespace murvel {

class JSONDate {
public:
    static std::string jsonDateString(base::Date date);
};

}  // namespace murvel
