// What the files of Dent share.
#pragma once

#include <optional>

#include "base/Value.h"

namespace murvel {

// A number, or a text read as a number (seconds of a date, degrees of a coordinate); nothing otherwise.
inline std::optional<double> secondsOf(const base::Value& v) {
    if (v.isNull() || !(v.isNumber() || v.isString())) return std::nullopt;
    return v.doubleValue();
}

}  // namespace murvel
