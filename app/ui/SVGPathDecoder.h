// Turns an SVG path text ("M", "L", "C", "Q" with their lower-case relative forms, and "Z") drawn in a square
// box into a path fitted to a square of `scale` points, turned by `rotation` radians about the box centre.
//
// The reader is strict and small: numbers are unsigned decimals without exponent, commands are single letters
// without blanks between them. A command letter it does not know stops decoding with a logged error; a
// missing or incomplete coordinate set stops it silently. Either way the path decoded so far is answered.
#pragma once

#include <string>
#include <string_view>

#include "gfx/Path.h"

namespace murvel {

// Reads one unsigned decimal number at `cursor` (blanks before it skipped) and moves the cursor past it.
// False, with the cursor on the offending character, when no digit or "." is there.
bool scanSVGNumber(const char*& cursor, const char* end, double& value);

class SVGPathDecoder {
public:
    SVGPathDecoder(double scale, double rotation);

    // The decoded path, turned about the box centre and scaled by scale / boxSize.
    gfx::Path pathFromString(std::string_view text, double boxSize);

    // One command's coordinate sets from the cursor; each answers whether decoding goes on.
    bool moveTo(bool relative);
    bool lineTo(bool relative);
    bool curveTo(bool relative);
    bool quadTo(bool relative);

    double scale() const { return scale_; }
    void setScale(double scale) { scale_ = scale; }
    double rotation() const { return rotation_; }
    void setRotation(double rotation) { rotation_ = rotation; }
    const gfx::Path& path() const { return path_; }
    double currentX() const { return currentX_; }
    double currentY() const { return currentY_; }
    // The message logged for the last unknown command letter, empty when decoding ended without one.
    const std::string& lastError() const { return lastError_; }

private:
    // Reads `count` numbers (count is even: x, y pairs) into `out`. Answers how many were read.
    int readSet(double* out, int count);
    // Shared by the four commands: reads sets of `count` numbers and hands each complete one to `add` with
    // its end point, then makes that the current point.
    template <class Add>
    bool command(int count, bool relative, Add add);

    double scale_;
    double rotation_;
    gfx::Path path_;
    const char* p_ = nullptr;
    const char* end_ = nullptr;
    double currentX_ = 0;
    double currentY_ = 0;
    std::string lastError_;
};

}  // namespace murvel
