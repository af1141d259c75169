// An RGBA colour with components from 0 to 1 (sRGB, not premultiplied).
#pragma once

#include <algorithm>
#include <cstdint>

namespace gfx {

struct Color {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 0;

    constexpr Color() = default;
    constexpr Color(double red, double green, double blue, double alpha = 1)
        : red(red), green(green), blue(blue), alpha(alpha) {}

    static constexpr Color fromWhite(double white, double alpha = 1) { return {white, white, white, alpha}; }
    // Components from 0 to 255 (alpha from 0 to 1, as colours are usually written down).
    static constexpr Color fromRGB255(int red, int green, int blue, double alpha = 1) {
        return {red / 255.0, green / 255.0, blue / 255.0, alpha};
    }

    static constexpr Color clear() { return {0, 0, 0, 0}; }
    static constexpr Color black() { return {0, 0, 0, 1}; }
    static constexpr Color white() { return {1, 1, 1, 1}; }
    static constexpr Color gray() { return {0.5, 0.5, 0.5, 1}; }
    static constexpr Color lightGray() { return {2.0 / 3, 2.0 / 3, 2.0 / 3, 1}; }
    static constexpr Color darkGray() { return {1.0 / 3, 1.0 / 3, 1.0 / 3, 1}; }

    constexpr Color withAlpha(double a) const { return {red, green, blue, a}; }
    constexpr bool isClear() const { return alpha <= 0; }
    constexpr bool operator==(const Color&) const = default;

    // Premultiplied 32-bit ARGB as cairo stores pixels (components clamped to 0..1).
    constexpr uint32_t toPremultipliedARGB32() const {
        double a = std::clamp(alpha, 0.0, 1.0);
        auto channel = [a](double v) {
            return static_cast<uint32_t>(std::clamp(v, 0.0, 1.0) * a * 255 + 0.5);
        };
        return (static_cast<uint32_t>(a * 255 + 0.5) << 24) | (channel(red) << 16) | (channel(green) << 8) |
               channel(blue);
    }
};

}  // namespace gfx
