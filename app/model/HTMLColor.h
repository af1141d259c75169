// Colours written as HTML hex texts ("36314c", "#F65334"), and three ways of mixing two colours: component by
// component in RGB, in HSV (hue mixed as a plain number, not around the circle), and in CIELAB, with the
// colour-space conversions behind the last one.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "gfx/Color.h"

namespace murvel {

class HTMLColor {
public:
    // Six hex digits, optionally after one "#". Each pair is read like a scanner reads a hex number:
    // leading white space skipped, reading stops at the first non-digit, no digit counts as 0. Nothing
    // unless exactly six characters remain. The alpha is taken as given.
    static std::optional<gfx::Color> colorWithHTMLColor(std::optional<std::string_view> text,
                                                        double alpha = 1.0);
    // A colour the code names by its hex digits; black when they are not a colour.
    static gfx::Color constant(std::string_view hex, double alpha = 1.0) {
        return colorWithHTMLColor(hex, alpha).value_or(gfx::Color::black());
    }
    // "#RRGGBB", each component times 255 truncated toward zero.
    static std::string htmlColor(const gfx::Color& color);

    // The fraction is clamped to 0..1 (not a number counts as 0).
    static gfx::Color interpolateRGBColor(const gfx::Color& from, const gfx::Color& to, float fraction);
    static gfx::Color interpolateHSVColor(const gfx::Color& from, const gfx::Color& to, float fraction);
    // Out-of-range components of the result are kept as computed.
    static gfx::Color interpolateCIELABColor(const gfx::Color& from, const gfx::Color& to, float fraction);

    struct HSV {
        double hue = 0, saturation = 0, brightness = 0, alpha = 0;
    };
    static HSV hsvFromColor(const gfx::Color& color);
    static gfx::Color colorWithHSV(const HSV& hsv);

    // sRGB components (0..1) and XYZ (0..100); CIELAB against the reference white 94.811 / 100 / 107.304.
    static void convertRGBToXYZ(double r, double g, double b, double& x, double& y, double& z);
    static void convertXYZToRGB(double x, double y, double z, double& r, double& g, double& b);
    static void convertXYZToCIELAB(double x, double y, double z, double& l, double& a, double& b);
    static void convertCIELABToXYZ(double l, double a, double b, double& x, double& y, double& z);
    // The colour's CIELAB values; the answer is its alpha.
    static double convertColorToCIELAB(const gfx::Color& color, double& l, double& a, double& b);
    static gfx::Color colorWithCIELAB(double l, double a, double b, double alpha);
};

}  // namespace murvel
