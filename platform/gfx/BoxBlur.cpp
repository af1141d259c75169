#include "gfx/BoxBlur.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace gfx {

namespace {

// Widths of three boxes whose succession approximates a Gaussian of the given sigma.
void boxesForSigma(double sigma, int boxes[3]) {
    double ideal = std::sqrt(12 * sigma * sigma / 3 + 1);
    int lower = static_cast<int>(std::floor(ideal));
    if (lower % 2 == 0) --lower;
    int upper = lower + 2;
    double m = std::round((12 * sigma * sigma - 3.0 * lower * lower - 12.0 * lower - 9) / (-4.0 * lower - 4));
    for (int i = 0; i < 3; ++i) boxes[i] = i < m ? lower : upper;
}

// One running-sum box pass over `count` samples, edges clamped.
void boxLine(const std::uint8_t* src, int srcStep, std::uint8_t* dst, int dstStep, int count, int radius) {
    if (count <= 0) return;
    const int window = 2 * radius + 1;
    auto at = [&](int i) -> int { return src[static_cast<size_t>(std::clamp(i, 0, count - 1)) * srcStep]; };
    int sum = 0;
    for (int i = -radius; i <= radius; ++i) sum += at(i);
    for (int i = 0; i < count; ++i) {
        dst[static_cast<size_t>(i) * dstStep] = static_cast<std::uint8_t>((sum + window / 2) / window);
        sum += at(i + radius + 1) - at(i - radius);
    }
}

}  // namespace

void BoxBlur::blur(std::uint8_t* pixels, int width, int height, int stride, int channels, double sigma) {
    if (!pixels || width <= 0 || height <= 0 || !(sigma >= 0.5)) return;
    sigma = std::min(sigma, 512.0);
    int boxes[3];
    boxesForSigma(sigma, boxes);
    std::vector<std::uint8_t> line(static_cast<size_t>(std::max(width, height)) * channels);
    for (int box : boxes) {
        int radius = (box - 1) / 2;
        for (int y = 0; y < height; ++y) {
            std::uint8_t* row = pixels + static_cast<size_t>(y) * stride;
            std::copy(row, row + static_cast<size_t>(width) * channels, line.begin());
            for (int c = 0; c < channels; ++c) boxLine(line.data() + c, channels, row + c, channels, width, radius);
        }
        for (int x = 0; x < width; ++x) {
            std::uint8_t* column = pixels + static_cast<size_t>(x) * channels;
            for (int c = 0; c < channels; ++c) {
                for (int y = 0; y < height; ++y) line[y] = column[static_cast<size_t>(y) * stride + c];
                boxLine(line.data(), 1, column + c, stride, height, radius);
            }
        }
    }
}

}  // namespace gfx
