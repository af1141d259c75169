// Options of view animation blocks, a bit set laid out as on the phone: flags in the low bits, the curve
// (0 ease-in-out, 1 ease-in, 2 ease-out, 3 linear; 7, the keyboard's own curve) in bits 16-19.
#pragma once

#include <cstdint>

namespace views {

using AnimationOptions = uint32_t;

namespace AnimationOption {
constexpr AnimationOptions None = 0;
constexpr AnimationOptions LayoutSubviews = 1u << 0;
constexpr AnimationOptions AllowUserInteraction = 1u << 1;
constexpr AnimationOptions BeginFromCurrentState = 1u << 2;
constexpr AnimationOptions Repeat = 1u << 3;
constexpr AnimationOptions Autoreverse = 1u << 4;
constexpr AnimationOptions CurveEaseInOut = 0u << 16;
constexpr AnimationOptions CurveEaseIn = 1u << 16;
constexpr AnimationOptions CurveEaseOut = 2u << 16;
constexpr AnimationOptions CurveLinear = 3u << 16;
constexpr AnimationOptions TransitionCrossDissolve = 5u << 20;
// Options for a curve value (as keyboard notifications give it).
constexpr AnimationOptions curve(uint32_t value) {
    return (value & 0xF) << 16;
}
}  // namespace AnimationOption

enum class AnimationCurve { EaseInOut = 0, EaseIn = 1, EaseOut = 2, Linear = 3 };

}  // namespace views
