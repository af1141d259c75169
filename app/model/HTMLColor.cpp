/*
 * Converts colours between hex text, RGB, HSV and CIELAB, and mixes two of them in a chosen space.
 * Each mix clamps its fraction, blends the two colours component by component in that space, alpha
 * included, and answers an RGB colour again. The CIELAB way passes through XYZ in both directions,
 * so the paired steps must keep the same scales, white point and thresholds. The methods are
 * static and share no state.
 */
#include "model/HTMLColor.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "base/Text.h"

namespace murvel {

namespace {

// Divisors on the way to CIELAB and factors on the way back: changing them for one direction only
// would shift each colour that makes the round trip.
constexpr double WhiteX = 94.811;
constexpr double WhiteY = 100.0;
constexpr double WhiteZ = 107.304;

// A two-character pair read as a hexadecimal number, as a scanner would.
unsigned scanHexPair(std::string_view pair) {
    std::size_t i = 0;
    while (i < pair.size() && (pair[i] == ' ' || pair[i] == '\t' || pair[i] == '\n' || pair[i] == '\r')) ++i;
    unsigned value = 0;
    for (; i < pair.size(); ++i) {
        int digit = base::hexDigitValue(pair[i]);
        // What was read so far stands: "7g" gives 7, "g7" gives 0.
        if (digit < 0) break;
        value = value * 16 + static_cast<unsigned>(digit);
    }
    return value;
}

double clampedFraction(float fraction) {
    // Not a number fails both range comparisons, so without its own test it would reach the mixed
    // components.
    if (std::isnan(fraction) || fraction < 0) return 0;
    return fraction > 1 ? 1 : fraction;
}

double mix(double first, double second, double fraction) {
    return first + (second - first) * fraction;
}

double linearised(double v) {
    return v > 0.04045 ? std::pow((v + 0.055) / 1.055, 2.4) : v / 12.92;
}

double companded(double v) {
    // The matrix can produce negative values for colours outside RGB. They take the linear branch,
    // since a fractional power of a negative number is not a number.
    return v > 0.0031308 ? 1.055 * std::pow(v, 1 / 2.4) - 0.055 : 12.92 * v;
}

double labF(double t) {
    // The two branches meet at the threshold: both give about 0.2069 for 0.008856.
    return t > 0.008856 ? std::cbrt(t) : 7.787 * t + 16.0 / 116.0;
}

double labInverse(double f) {
    double cube = f * f * f;
    // Tests the cube, not f, against labF's threshold, so that a value goes back through the
    // branch it came from.
    return cube > 0.008856 ? cube : (f - 16.0 / 116.0) / 7.787;
}

}  // namespace

std::optional<gfx::Color> HTMLColor::colorWithHTMLColor(std::optional<std::string_view> text, double alpha) {
    if (!text) return std::nullopt;
    std::string_view digits = *text;
    if (digits.starts_with('#')) digits.remove_prefix(1);
    // Counted after the "#" is dropped, so the three pairs below exist; "#fff" leaves three
    // characters and gives nothing.
    if (digits.size() != 6) return std::nullopt;
    return gfx::Color(scanHexPair(digits.substr(0, 2)) / 255.0, scanHexPair(digits.substr(2, 2)) / 255.0,
                      scanHexPair(digits.substr(4, 2)) / 255.0, alpha);
}

std::string HTMLColor::htmlColor(const gfx::Color& color) {
    // Clamped before the cast because CIELAB mixes can leave 0..1; it also keeps each component to
    // two digits, which the eight-character buffer relies on. 0.5 becomes 127.5, then 127, written
    // "7F".
    auto byte = [](double v) { return static_cast<int>(std::clamp(std::trunc(v * 255), 0.0, 255.0)); };
    char text[8];
    std::snprintf(text, sizeof text, "#%02X%02X%02X", byte(color.red), byte(color.green), byte(color.blue));
    return text;
}

gfx::Color HTMLColor::interpolateRGBColor(const gfx::Color& from, const gfx::Color& to, float fraction) {
    double f = clampedFraction(fraction);
    return {mix(from.red, to.red, f), mix(from.green, to.green, f), mix(from.blue, to.blue, f),
            mix(from.alpha, to.alpha, f)};
}

gfx::Color HTMLColor::interpolateHSVColor(const gfx::Color& from, const gfx::Color& to, float fraction) {
    double f = clampedFraction(fraction);
    HSV a = hsvFromColor(from), b = hsvFromColor(to);
    // Red (hue 0) and blue (hue 2/3) mixed half and half give hue 1/3, which is green.
    return colorWithHSV({mix(a.hue, b.hue, f), mix(a.saturation, b.saturation, f),
                         mix(a.brightness, b.brightness, f), mix(a.alpha, b.alpha, f)});
}

gfx::Color HTMLColor::interpolateCIELABColor(const gfx::Color& from, const gfx::Color& to, float fraction) {
    double f = clampedFraction(fraction);
    double l1, a1, b1, l2, a2, b2;
    double alpha1 = convertColorToCIELAB(from, l1, a1, b1);
    double alpha2 = convertColorToCIELAB(to, l2, a2, b2);
    return colorWithCIELAB(mix(l1, l2, f), mix(a1, a2, f), mix(b1, b2, f), mix(alpha1, alpha2, f));
}

HTMLColor::HSV HTMLColor::hsvFromColor(const gfx::Color& color) {
    double max = std::max({color.red, color.green, color.blue});
    double min = std::min({color.red, color.green, color.blue});
    double delta = max - min;
    // Black has a maximum of 0 and would divide by zero, so its saturation is set to 0.
    HSV hsv{0, max > 0 ? delta / max : 0, max, color.alpha};
    // A grey has no spread to divide by and keeps hue 0.
    if (delta > 0) {
        double h;
        if (max == color.red)
            h = (color.green - color.blue) / delta;
        else if (max == color.green)
            h = 2 + (color.blue - color.red) / delta;
        else
            h = 4 + (color.red - color.green) / delta;
        h /= 6;
        // Hues between magenta and red come out negative and are moved up one turn: (1, 0, 0.5)
        // gives -0.5 / 6, about -0.083, stored as about 0.917.
        hsv.hue = h < 0 ? h + 1 : h;
    }
    return hsv;
}

gfx::Color HTMLColor::colorWithHSV(const HSV& hsv) {
    double h = std::clamp(hsv.hue, 0.0, 1.0), s = std::clamp(hsv.saturation, 0.0, 1.0);
    double v = std::clamp(hsv.brightness, 0.0, 1.0);
    if (s == 0) return {v, v, v, hsv.alpha};
    double sector = h * 6;
    // Hue 1 is the same red as hue 0; left at 6 it would fall into the last case with the wrong
    // sector number.
    if (sector >= 6) sector = 0;
    int i = static_cast<int>(sector);
    double fr = sector - i;
    // p is the lowest component, q falls and t rises across the sector. Hue 0.25 at full
    // saturation and brightness is sector 1.5, so i is 1, fr is 0.5, q is 0.5 and p is 0, giving
    // (0.5, 1, 0).
    double p = v * (1 - s), q = v * (1 - s * fr), t = v * (1 - s * (1 - fr));
    switch (i) {
        case 0:
            return {v, t, p, hsv.alpha};
        case 1:
            return {q, v, p, hsv.alpha};
        case 2:
            return {p, v, t, hsv.alpha};
        case 3:
            return {p, q, v, hsv.alpha};
        case 4:
            return {t, p, v, hsv.alpha};
        default:
            return {v, p, q, hsv.alpha};
    }
}

void HTMLColor::convertRGBToXYZ(double r, double g, double b, double& x, double& y, double& z) {
    // The curve must be undone first, because the matrix holds for linear light only; the factor
    // 100 brings the result to the scale of the white point.
    r = linearised(r) * 100;
    g = linearised(g) * 100;
    b = linearised(b) * 100;
    x = 0.4124 * r + 0.3576 * g + 0.1805 * b;
    y = 0.2126 * r + 0.7152 * g + 0.0722 * b;
    z = 0.0193 * r + 0.1192 * g + 0.9505 * b;
}

void HTMLColor::convertXYZToRGB(double x, double y, double z, double& r, double& g, double& b) {
    // Undoes the factor 100, as the companding thresholds expect values on the 0..1 scale.
    x /= 100;
    y /= 100;
    z /= 100;
    r = companded(3.2406 * x - 1.5372 * y - 0.4986 * z);
    g = companded(-0.9689 * x + 1.8758 * y + 0.0415 * z);
    b = companded(0.0557 * x - 0.2040 * y + 1.0570 * z);
}

void HTMLColor::convertXYZToCIELAB(double x, double y, double z, double& l, double& a, double& b) {
    double fx = labF(x / WhiteX), fy = labF(y / WhiteY), fz = labF(z / WhiteZ);
    // RGB white has y = 100, so fy is 1 and l is 100.
    l = 116 * fy - 16;
    a = 500 * (fx - fy);
    b = 200 * (fy - fz);
}

void HTMLColor::convertCIELABToXYZ(double l, double a, double b, double& x, double& y, double& z) {
    // Solved first, since the other two are offsets from fy; l = 100 gives fy = 1 and y = 100
    // again.
    double fy = (l + 16) / 116;
    double fx = a / 500 + fy;
    double fz = fy - b / 200;
    x = labInverse(fx) * WhiteX;
    y = labInverse(fy) * WhiteY;
    z = labInverse(fz) * WhiteZ;
}

double HTMLColor::convertColorToCIELAB(const gfx::Color& color, double& l, double& a, double& b) {
    double x, y, z;
    convertRGBToXYZ(color.red, color.green, color.blue, x, y, z);
    convertXYZToCIELAB(x, y, z, l, a, b);
    return color.alpha;
}

gfx::Color HTMLColor::colorWithCIELAB(double l, double a, double b, double alpha) {
    double x, y, z, red, green, blue;
    convertCIELABToXYZ(l, a, b, x, y, z);
    convertXYZToRGB(x, y, z, red, green, blue);
    // Left unclamped, so the components can lie outside 0..1; htmlColor clamps them when it writes
    // the text.
    return {red, green, blue, alpha};
}

}  // namespace murvel
