#include "gfx/BoxBlur.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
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

// The rounded average of `window` samples, (sum + window / 2) / window, taken by a multiplication: for the
// sums bytes reach (below 2^32 / window) it equals the division.
class AverageOf {
public:
    explicit AverageOf(int window)
        : scale_(((std::uint64_t(1) << 32) + static_cast<std::uint64_t>(window) - 1) /
                 static_cast<std::uint64_t>(window)),
          half_(static_cast<std::uint64_t>(window / 2)) {}
    std::uint8_t operator()(int sum) const {
        return static_cast<std::uint8_t>(((static_cast<std::uint64_t>(sum) + half_) * scale_) >> 32);
    }

private:
    std::uint64_t scale_;
    std::uint64_t half_;
};

// One running-sum box pass over `count` samples, edges clamped.
void boxLine(const std::uint8_t* src, int srcStep, std::uint8_t* dst, int dstStep, int count, int radius) {
    if (count <= 0) return;
    const AverageOf average(2 * radius + 1);
    const auto step = static_cast<std::size_t>(srcStep);
    const auto out = static_cast<std::size_t>(dstStep);
    const int last = count - 1;
    auto at = [&](int i) -> int { return src[static_cast<std::size_t>(std::clamp(i, 0, last)) * step]; };
    int sum = 0;
    for (int i = -radius; i <= radius; ++i) sum += at(i);
    // Where both ends of the window lie inside the line, the samples are read without clamping.
    const int middleEnd = std::max(0, count - radius - 1);
    const int middleStart = std::min(radius, middleEnd);
    int i = 0;
    for (; i < middleStart; ++i) {
        dst[static_cast<std::size_t>(i) * out] = average(sum);
        sum += at(i + radius + 1) - at(i - radius);
    }
    if (i < middleEnd) {
        const std::uint8_t* enter = src + static_cast<std::size_t>(i + radius + 1) * step;
        const std::uint8_t* leave = src + static_cast<std::size_t>(i - radius) * step;
        std::uint8_t* to = dst + static_cast<std::size_t>(i) * out;
        for (; i < middleEnd; ++i, enter += step, leave += step, to += out) {
            *to = average(sum);
            sum += *enter - *leave;
        }
    }
    for (; i < count; ++i) {
        dst[static_cast<std::size_t>(i) * out] = average(sum);
        sum += at(i + radius + 1) - at(i - radius);
    }
}

}  // namespace

void BoxBlur::blur(std::uint8_t* pixels, int width, int height, int stride, int channels, double sigma) {
    if (!pixels || width <= 0 || height <= 0 || !(sigma >= 0.5)) return;
    sigma = std::min(sigma, 512.0);
    int boxes[3];
    boxesForSigma(sigma, boxes);
    const auto rowBytes = static_cast<size_t>(width) * static_cast<size_t>(channels);
    std::vector<std::uint8_t> line(rowBytes);
    std::vector<int> sums(rowBytes);
    std::vector<std::uint8_t> kept;
    for (int box : boxes) {
        int radius = (box - 1) / 2;
        for (int y = 0; y < height; ++y) {
            std::uint8_t* row = pixels + static_cast<size_t>(y) * stride;
            std::copy(row, row + rowBytes, line.begin());
            for (int c = 0; c < channels; ++c)
                boxLine(line.data() + c, channels, row + c, channels, width, radius);
        }
        // The columns are blurred a whole row at a time, with a running sum per byte of a row. A row is kept
        // as it was before it is written, for as long as the sums still take it out (radius + 1 rows).
        const int keptRows = std::min(radius + 1, height);
        kept.resize(static_cast<size_t>(keptRows) * rowBytes);
        auto rowAt = [&](int y) {
            return pixels + static_cast<size_t>(std::clamp(y, 0, height - 1)) * stride;
        };
        std::fill(sums.begin(), sums.end(), 0);
        for (int y = -radius; y <= radius; ++y) {
            const std::uint8_t* row = rowAt(y);
            for (size_t i = 0; i < rowBytes; ++i) sums[i] += row[i];
        }
        const AverageOf average(2 * radius + 1);
        for (int y = 0; y < height; ++y) {
            std::uint8_t* out = pixels + static_cast<size_t>(y) * stride;
            std::uint8_t* keep = kept.data() + static_cast<size_t>(y % keptRows) * rowBytes;
            std::copy(out, out + rowBytes, keep);
            if (y + 1 == height) {
                for (size_t i = 0; i < rowBytes; ++i) out[i] = average(sums[i]);
                break;
            }
            // The row entering lies below this one and is still as it was; the one leaving was kept.
            const std::uint8_t* enter = rowAt(y + radius + 1);
            const std::uint8_t* leave =
                kept.data() + static_cast<size_t>(std::max(0, y - radius) % keptRows) * rowBytes;
            for (size_t i = 0; i < rowBytes; ++i) {
                out[i] = average(sums[i]);
                sums[i] += enter[i] - leave[i];
            }
        }
    }
}

}  // namespace gfx
