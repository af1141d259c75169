#include "ui/SVGPathDecoder.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "base/Log.h"

namespace murvel {

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

void skipBlanks(const char*& p, const char* end) {
    while (p < end && isBlank(*p)) ++p;
}

// Between two numbers: blanks, then at most one comma (the number reader skips the blanks after it).
void skipSeparator(const char*& p, const char* end) {
    skipBlanks(p, end);
    if (p < end && *p == ',') ++p;
}

}  // namespace

bool scanSVGNumber(const char*& cursor, const char* end, double& value) {
    const char* p = cursor;
    skipBlanks(p, end);
    if (p >= end || !(isDigit(*p) || *p == '.')) {
        cursor = p;
        return false;
    }
    const char* start = p;
    double v = 0;
    while (p < end && isDigit(*p)) v = v * 10 + (*p++ - '0');
    if (p < end && *p == '.') {
        ++p;
        double power = 1;
        while (p < end && isDigit(*p)) {
            power *= 10;
            v += (*p++ - '0') / power;
        }
    }
    // A number too long to be a coordinate is no number (it would poison the path with infinities): the
    // cursor stays on its first digit.
    if (!std::isfinite(v)) {
        cursor = start;
        return false;
    }
    cursor = p;
    value = v;
    return true;
}

SVGPathDecoder::SVGPathDecoder(double scale, double rotation) : scale_(scale), rotation_(rotation) {}

int SVGPathDecoder::readSet(double* out, int count) {
    for (int i = 0; i < count; ++i) {
        if (i > 0) skipSeparator(p_, end_);
        if (!scanSVGNumber(p_, end_, out[i])) return i;
    }
    return count;
}

template <class Add>
bool SVGPathDecoder::command(int count, bool relative, Add add) {
    double v[6];
    // Adds one complete set: only its end point (the last pair) is relative; control points are taken as
    // read.
    auto segment = [&] {
        gfx::Point end{v[count - 2] + (relative ? currentX_ : 0), v[count - 1] + (relative ? currentY_ : 0)};
        add(v, end);
        currentX_ = end.x;
        currentY_ = end.y;
    };
    if (readSet(v, count) != count) return false;
    segment();
    for (;;) {
        skipSeparator(p_, end_);
        int read = readSet(v, count);
        if (read == 0) return true;  // the next command letter, or the end
        if (read != count) return false;
        segment();
    }
}

bool SVGPathDecoder::moveTo(bool relative) {
    return command(2, relative, [&](const double*, gfx::Point end) { path_.moveTo(end); });
}

bool SVGPathDecoder::lineTo(bool relative) {
    return command(2, relative, [&](const double*, gfx::Point end) { path_.lineTo(end); });
}

bool SVGPathDecoder::curveTo(bool relative) {
    return command(6, relative, [&](const double* v, gfx::Point end) {
        path_.curveTo({v[0], v[1]}, {v[2], v[3]}, end);
    });
}

bool SVGPathDecoder::quadTo(bool relative) {
    return command(4, relative, [&](const double* v, gfx::Point end) {
        path_.quadCurveTo({v[0], v[1]}, end);
    });
}

gfx::Path SVGPathDecoder::pathFromString(std::string_view text, double boxSize) {
    path_ = gfx::Path();
    currentX_ = currentY_ = 0;
    lastError_.clear();
    // The text ends at its first NUL, as a C string would.
    text = text.substr(0, std::min(text.size(), text.find('\0')));
    bool ascii =
        std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    p_ = text.data();
    end_ = ascii ? text.data() + text.size() : text.data();

    bool ok = true;
    while (ok && p_ < end_) {
        char c = *p_;
        switch (c) {
            case 'M':
            case 'm':
                ++p_;
                ok = moveTo(c == 'm');
                break;
            case 'L':
            case 'l':
                ++p_;
                ok = lineTo(c == 'l');
                break;
            case 'C':
            case 'c':
                ++p_;
                ok = curveTo(c == 'c');
                break;
            case 'Q':
            case 'q':
                ++p_;
                ok = quadTo(c == 'q');
                break;
            // No closing segment: filled shapes are closed by the fill, and the current point stays.
            case 'Z':
            case 'z':
                ++p_;
                break;
            default: {
                char shown[8];
                if (c >= 0x20 && c < 0x7f)
                    std::snprintf(shown, sizeof shown, "%c", c);
                else
                    std::snprintf(shown, sizeof shown, "\\x%02X", static_cast<unsigned char>(c));
                lastError_ = std::string("SVG Parser error: ") + shown;
                base::Log::warning("%s", lastError_.c_str());
                ok = false;
            }
        }
    }

    double half = boxSize / 2;
    double factor = boxSize != 0 ? scale_ / boxSize : 0;
    gfx::AffineTransform t = gfx::AffineTransform::makeTranslation(-half, -half)
                                 .concat(gfx::AffineTransform::makeRotation(rotation_))
                                 .concat(gfx::AffineTransform::makeTranslation(half, half))
                                 .concat(gfx::AffineTransform::makeScale(factor, factor));
    gfx::Path result = path_;
    result.apply(t);
    return result;
}

}  // namespace murvel
