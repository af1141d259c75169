/*
 * Makes pictures from a seed and compresses them to JPEG in memory. photo() lets PhotoPainter
 * paint a landscape in layers from back to front and enlarge it, while gradient() and portrait()
 * work out each pixel by a formula passed to encode(). All of them end in encodeRgb(), which alone
 * calls TurboJPEG. The landscape takes its random choices from one sequence of draws, so their
 * number and order belong to the picture: an added or moved draw changes what follows it for the
 * same seed.
 */
#include "JpegWriter.h"

#include <turbojpeg.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <stdexcept>

namespace backend {

namespace {

// Channels run on the scale 0 to 255 but are not limited to it: sums may pass 255 until channel()
// brings them back.
struct Colour {
    float r = 0, g = 0, b = 0;
};

// Takes 0xRRGGBB: 0xFFD49A becomes 255, 212, 154.
Colour hex(std::uint32_t v) {
    return {static_cast<float>((v >> 16) & 0xFF), static_cast<float>((v >> 8) & 0xFF),
            static_cast<float>(v & 0xFF)};
}
// t = 0 gives a and t = 1 gives b. t is not limited here, so callers keep it within 0 and 1.
Colour mix(const Colour& a, const Colour& b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}
Colour scaled(const Colour& c, float k) {
    return {c.r * k, c.g * k, c.b * k};
}
Colour plus(const Colour& a, const Colour& b) {
    return {a.r + b.r, a.g + b.g, a.b + b.b};
}
float clamp01(float v) {
    return std::clamp(v, 0.0f, 1.0f);
}
// Rises from 0 at e0 to 1 at e1, flat at both ends. With e0 above e1 it falls instead, which many
// callers use: for edges 5 and 0, x = 2 gives t = 0.6 and a result of 0.648. The two edges must
// differ, or this divides by zero.
float smoothstep(float e0, float e1, float x) {
    float t = clamp01((x - e0) / (e1 - e0));
    return t * t * (3 - 2 * t);
}
std::uint8_t channel(float v) {
    // Adding 0.5 rounds to the nearest level. The clamp comes before the narrowing, since 300
    // would otherwise wrap to 44 and show as a dark speck in a bright place.
    return static_cast<std::uint8_t>(std::clamp(static_cast<int>(v + 0.5f), 0, 255));
}

// The draws of one picture: the same seed, the same picture.
class Draws {
public:
    explicit Draws(unsigned seed) : state_(seed * 2654435761u + 0x9E3779B9u) {}
    // A xorshift step on 32 bits. The state is the whole memory of the sequence, so each call
    // moves every later draw along.
    std::uint32_t next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return state_;
    }
    // Only 24 bits are used because a float holds them exactly: the largest result is 16777215 /
    // 16777216, still below 1. A conversion of all 32 bits could round up to 1.
    float unit() { return static_cast<float>(next() >> 8) / 16777216.0f; }
    float range(float a, float b) { return a + (b - a) * unit(); }
    // Gives 0 to n - 1; n must be above zero.
    int below(int n) { return static_cast<int>(next() % static_cast<std::uint32_t>(n)); }

private:
    std::uint32_t state_;
};

// Smooth value noise with a period of 256 lattice cells, in one and two dimensions.
class Noise {
public:
    // Takes 511 draws: 256 for the values and 255 for the shuffle. The shuffle swaps each place
    // with one at or below it, so order_ stays a permutation of 0 to 255.
    explicit Noise(Draws& draws) {
        for (auto& v : values_) v = draws.unit();
        for (std::size_t i = 0; i < 256; ++i) order_[i] = static_cast<std::uint8_t>(i);
        for (std::size_t i = 255; i > 0; --i)
            std::swap(order_[i], order_[static_cast<std::size_t>(draws.below(static_cast<int>(i + 1)))]);
    }
    float at(float x) const {
        // floor, unlike a cast, also rounds down below zero, so t stays within 0 and 1 on both
        // sides of the origin.
        float f = std::floor(x);
        int i = static_cast<int>(f);
        float t = x - f;
        // The curve levels off at the lattice points, so neighbouring cells join without a visible
        // crease: t = 0.25 becomes about 0.16.
        t = t * t * (3 - 2 * t);
        return value(i) + (value(i + 1) - value(i)) * t;
    }
    float at(float x, float y) const {
        float fx = std::floor(x), fy = std::floor(y);
        int ix = static_cast<int>(fx), iy = static_cast<int>(fy);
        float tx = x - fx, ty = y - fy;
        tx = tx * tx * (3 - 2 * tx);
        ty = ty * ty * (3 - 2 * ty);
        // Blends the four corners of the cell, first along x on both edges and then along y
        // between the results.
        float a = value(ix, iy), b = value(ix + 1, iy), c = value(ix, iy + 1), d = value(ix + 1, iy + 1);
        float top = a + (b - a) * tx, bottom = c + (d - c) * tx;
        return top + (bottom - top) * ty;
    }
    // Octaves of halving weight and doubling frequency, in [0, 1).
    float fractal(float x, int octaves) const {
        float sum = 0, weight = 0.5f, total = 0;
        for (int o = 0; o < octaves; ++o, x *= 2.03f, weight *= 0.5f) {
            // The offset gives each octave its own stretch of the lattice. Without it all octaves
            // would read the same value at x = 0 and add up there.
            sum += weight * at(x + 17.0f * static_cast<float>(o));
            total += weight;
        }
        // Dividing by the weights keeps the range the same for any number of octaves: three weigh
        // 0.5, 0.25 and 0.125, together 0.875. At least one octave is needed, or this is 0 / 0.
        return sum / total;
    }
    float fractal(float x, float y, int octaves) const {
        float sum = 0, weight = 0.5f, total = 0;
        for (int o = 0; o < octaves; ++o, x *= 2.03f, y *= 2.03f, weight *= 0.5f) {
            sum += weight * at(x + 31.0f * static_cast<float>(o), y);
            total += weight;
        }
        return sum / total;
    }

private:
    // The mask wraps the index into the table, below zero as well: -1 reads entry 255.
    float value(int i) const { return values_[static_cast<std::size_t>(i & 255)]; }
    float value(int x, int y) const {
        // The column goes through the shuffled table before the row is added. With a plain x + y,
        // every diagonal would hold one value and the noise would show stripes.
        return values_[(order_[static_cast<std::size_t>(x & 255)] + static_cast<std::size_t>(y & 255)) & 255];
    }
    std::array<float, 256> values_{};
    std::array<std::uint8_t, 256> order_{};
};

// A fine grain in [-0.5, 0.5) per pixel, as a camera's sensor leaves it.
float grain(int x, int y, unsigned seed) {
    // A hash of the position instead of a draw: the grain of a pixel does not depend on the order
    // of painting, and developed() can stay const.
    std::uint32_t h = static_cast<std::uint32_t>(x) * 73856093u ^ static_cast<std::uint32_t>(y) * 19349663u ^
                      seed * 83492791u;
    // The shifts carry high bits down, because only the lowest 16 bits are used in the end.
    h ^= h >> 15;
    h *= 2246822519u;
    h ^= h >> 13;
    return static_cast<float>(h & 0xFFFF) / 65536.0f - 0.5f;
}

// The constructor casts a drawn number from 0 to 4 to this type. Reordering the scenes changes the
// pictures of existing seeds, and a new one needs the bound of that draw raised.
enum class Scene { Lake, Shore, Town, Meadow, Snow };

// A range of hills or mountains along the picture: the height of its upper edge over each column.
std::vector<float> ridge(const Noise& noise, int width, float base, float amplitude, float scale,
                         float offset, int octaves, bool peaks) {
    std::vector<float> top(static_cast<std::size_t>(width));
    for (int x = 0; x < width; ++x) {
        float n = noise.fractal(offset + static_cast<float>(x) * scale, octaves);
        // Folds the noise at its middle: 0.5 becomes 1, while 0 and 1 both become 0, so a smooth
        // crossing of 0.5 turns into a pointed crest.
        if (peaks) n = 1 - std::abs(2 * n - 1);  // sharp crests
        // Rows count downwards, so subtracting raises the edge; it lies between base - amplitude
        // and base.
        top[static_cast<std::size_t>(x)] = base - amplitude * n;
    }
    return top;
}

// Used in a fixed order: the constructor chooses scene, light and weather, paint() fills rgb_
// once, and developed() reads the result. paint() goes on drawing from the same sequence, so a
// second call would paint something else.
class PhotoPainter {
public:
    PhotoPainter(int width, int height, unsigned seed, int variant)
        : w_(width),
          h_(height),
          seed_(seed),
          draws_(seed),
          noise_(draws_),
          rgb_(static_cast<std::size_t>(width * height * 3)) {
        scene_ = static_cast<Scene>(draws_.below(5));
        float s = static_cast<float>(h_);
        horizon_ = s * draws_.range(0.50f, 0.62f);
        // The moment later: the camera tilted a little and the light moved on.
        shift_ = static_cast<float>(variant) * s * 0.012f;
        // The variant moves things without taking a draw, so all variants of a seed keep their
        // scene and their skyline. At a height of 500, variant 1 lowers the horizon by 6 pixels
        // and moves the sun 18 to the right.
        horizon_ += shift_;
        float hue = draws_.unit();
        // A town is shown at dusk whatever the hue; the other scenes are when the draw is above
        // 0.78, about one time in five.
        dusk_ = scene_ == Scene::Town || hue > 0.78f;
        if (dusk_) {
            skyTop_ = hex(0x1E2A5A);
            skyLow_ = mix(hex(0xF08A4B), hex(0xE86A7A), draws_.unit());
            sun_ = hex(0xFFD49A);
        } else if (scene_ == Scene::Snow) {
            skyTop_ = hex(0x3F78C8);
            skyLow_ = hex(0xC9DDF0);
            sun_ = hex(0xFFFBEF);
        } else {
            skyTop_ = mix(hex(0x2F6FC0), hex(0x5A8FD6), hue);
            // The square holds the warm tone back on most days: a hue of 0.5 mixes in only a
            // quarter of it.
            skyLow_ = mix(hex(0xBFD8EE), hex(0xF2DDB8), hue * hue);
            sun_ = hex(0xFFF3D6);
        }
        sunX_ = static_cast<float>(w_) * draws_.range(0.15f, 0.85f) + shift_ * 3;
        // Measured from the horizon, so the sun follows the tilt: close above it at dusk, 20 to 40
        // hundredths of the height above it by day.
        sunY_ = horizon_ - s * (dusk_ ? draws_.range(0.02f, 0.10f) : draws_.range(0.20f, 0.40f));
        cloudiness_ = draws_.range(0.15f, 0.75f);
    }

    // Each step paints over the one before, so the order is from far to near. water() mirrors the
    // rows already painted above it: hills, mountains and houses must come before it, and the near
    // shore or sand after it, or they would be missing from the reflection or be covered by the
    // water.
    void paint() {
        sky();
        switch (scene_) {
            case Scene::Lake:
                mountains(false, draws_.range(0.16f, 0.26f));
                water(hex(0x2D4E63), 0.55f);
                shore(hex(0x4F6B2E), hex(0x7A6A45));
                break;
            case Scene::Shore:
                hills(hex(0x6E8A66), 0.05f);
                water(hex(0x1F6F8F), 0.35f);
                sand();
                break;
            case Scene::Town:
                hills(hex(0x34324A), 0.04f);
                town();
                water(hex(0x1E2638), 0.65f);
                break;
            case Scene::Meadow:
                hills(hex(0x6F9450), 0.09f);
                forest();
                meadow();
                break;
            case Scene::Snow:
                mountains(true, draws_.range(0.24f, 0.34f));
                snowfield();
                break;
        }
    }

    // The picture at `width` x `height` (the painting's size times a whole factor, blended between its
    // pixels) with what the lens adds: a darker rim and a fine grain.
    std::vector<std::uint8_t> developed(int width, int height) const {
        std::vector<std::uint8_t> out(static_cast<std::size_t>(width * height * 3));
        const float cx = static_cast<float>(width) / 2, cy = static_cast<float>(height) / 2;
        const float radius = cx * cx + cy * cy;
        // Painting pixels for each pixel of the output: 0.5 when the picture is doubled, 1 when it
        // is painted at full size.
        const float kx = static_cast<float>(w_) / static_cast<float>(width),
                    ky = static_cast<float>(h_) / static_cast<float>(height);
        auto* p = out.data();
        for (int y = 0; y < height; ++y) {
            // Lines up the centres of the pixels, not their corners. At a factor of 0.5, rows 1
            // and 2 read at 0.25 and 0.75, while row 0 would read at -0.25 and is held at 0. At a
            // factor of 1 each row reads itself and nothing is blended.
            float sy =
                std::clamp((static_cast<float>(y) + 0.5f) * ky - 0.5f, 0.0f, static_cast<float>(h_ - 1));
            // The last row has no neighbour below and blends with itself, which keeps the read
            // inside the painting.
            int y0 = static_cast<int>(sy), y1 = std::min(y0 + 1, h_ - 1);
            float ty = sy - static_cast<float>(y0);
            const auto* row0 = &rgb_[static_cast<std::size_t>(y0 * w_ * 3)];
            const auto* row1 = &rgb_[static_cast<std::size_t>(y1 * w_ * 3)];
            float dy = static_cast<float>(y) - cy;
            for (int x = 0; x < width; ++x, p += 3) {
                float sx =
                    std::clamp((static_cast<float>(x) + 0.5f) * kx - 0.5f, 0.0f, static_cast<float>(w_ - 1));
                int x0 = static_cast<int>(sx), x1 = std::min(x0 + 1, w_ - 1);
                float tx = sx - static_cast<float>(x0);
                float dx = static_cast<float>(x) - cx;
                // The radius is already a square, so the quotient runs from 0 in the centre to 1
                // in the corner, where the light falls to 0.72.
                float rim = 1.0f - 0.28f * (dx * dx + dy * dy) / radius;
                // At most 3 levels up or down. It is added after the enlarging, so it stays sharp
                // for each output pixel instead of being blended with the scene.
                float noise = grain(x, y, seed_) * 6.0f;
                for (int k = 0; k < 3; ++k) {
                    float a = row0[x0 * 3 + k] + (row0[x1 * 3 + k] - row0[x0 * 3 + k]) * tx;
                    float b = row1[x0 * 3 + k] + (row1[x1 * 3 + k] - row1[x0 * 3 + k]) * tx;
                    p[k] = channel((a + (b - a) * ty) * rim + noise);
                }
            }
        }
        return out;
    }

private:
    // Neither put() nor get() checks its position; callers keep x and y inside the painting.
    // Colours are rounded to bytes here, and later layers blend with the rounded value.
    void put(int x, int y, const Colour& c) {
        auto* p = &rgb_[static_cast<std::size_t>((y * w_ + x) * 3)];
        p[0] = channel(c.r);
        p[1] = channel(c.g);
        p[2] = channel(c.b);
    }
    Colour get(int x, int y) const {
        const auto* p = &rgb_[static_cast<std::size_t>((y * w_ + x) * 3)];
        return {static_cast<float>(p[0]), static_cast<float>(p[1]), static_cast<float>(p[2])};
    }
    // The width serves as the unit for distances and noise coordinates, so that a scene keeps its
    // look when it is painted at another size.
    float size() const { return static_cast<float>(w_); }
    // 1 at the horizon and below it, falling to 0 at 0.6 of the height above.
    float haze(float y) const { return clamp01(1 - (horizon_ - y) / (static_cast<float>(h_) * 0.6f)); }

    // The sky down to the horizon and below it (what the water will mirror), with the sun's glow and clouds.
    void sky() {
        const float s = size();
        const int step = 8;
        // Two more than the whole steps, because blending reads entry i + 1: at a width of 20, the
        // last column has i = 2 and needs entry 3, the last of four.
        std::vector<float> clouds(static_cast<std::size_t>(w_ / step + 2));
        for (int y = 0; y < h_; ++y) {
            float fy = static_cast<float>(y);
            // The power below 1 brings the pale lower colour in early on the way down. The limit
            // of 1 guards the division against a horizon at zero.
            float t = std::pow(clamp01(fy / std::max(1.0f, horizon_)), 0.75f);
            Colour base = mix(skyTop_, skyLow_, t);
            // Clouds thin out towards the horizon; computed every few columns and blended between.
            float depth = clamp01(fy / std::max(1.0f, horizon_));
            bool cloudy = fy < horizon_;
            if (cloudy) {
                for (std::size_t i = 0; i < clouds.size(); ++i) {
                    float cx = static_cast<float>(i) * step;
                    float n = noise_.fractal(cx / s * 3.2f + 5.0f, fy / s * (9.0f - 5.0f * depth) + 11.0f, 4);
                    // More cloudiness lowers the threshold, from 0.59 at 0.15 to 0.47 at 0.75, so
                    // more of the noise counts as cloud.
                    clouds[i] = smoothstep(0.62f - cloudiness_ * 0.2f, 0.85f, n) * (0.95f - 0.5f * depth);
                }
            }
            for (int x = 0; x < w_; ++x) {
                float fx = static_cast<float>(x);
                float dx = (fx - sunX_) / s, dy = (fy - sunY_) / s;
                float d2 = dx * dx + dy * dy;
                // Strongest at the sun and half as strong where d2 reaches 0.035, about 0.19 of
                // the width away.
                float glow = 0.035f / (d2 + 0.035f) * (dusk_ ? 0.75f : 0.45f);
                // The edges are reversed: full inside about 2.6 hundredths of the width and gone
                // at 3.3, which leaves a soft rim.
                float disc = smoothstep(0.0011f, 0.0007f, d2);
                Colour c = plus(mix(base, sun_, glow * 0.8f), scaled(sun_, glow * 0.12f));
                c = mix(c, sun_, disc);
                if (cloudy) {
                    std::size_t i = static_cast<std::size_t>(x / step);
                    float f = static_cast<float>(x % step) / step;
                    float cover = clouds[i] + (clouds[i + 1] - clouds[i]) * f;
                    Colour lit = mix(hex(dusk_ ? 0xF2B8A0 : 0xFAFAFA), sun_, glow * 0.6f);
                    Colour shade = mix(lit, base, 0.35f + 0.3f * depth);
                    // The cover is used twice: it sets how much of the sky is hidden and, a little
                    // faster, how far the cloud turns to its shaded colour, so thin edges stay
                    // bright.
                    c = mix(c, mix(lit, shade, clamp01(cover * 1.2f)), cover);
                }
                put(x, y, c);
            }
        }
    }

    // Paints a land layer whose upper edge is `top`: colour from `colour(x, y, depthBelowEdge)`, edges
    // softened.
    template <class Fill>
    void layer(const std::vector<float>& top, int bottom, Fill colour) {
        for (int x = 0; x < w_; ++x) {
            float edge = top[static_cast<std::size_t>(x)];
            // An edge above the picture starts at row 0; one below it leaves the column as it was.
            int from = std::max(0, static_cast<int>(std::floor(edge)));
            for (int y = from; y < std::min(bottom, h_); ++y) {
                // The share of the pixel that lies below the edge: for an edge at 10.3, row 10 is
                // covered by 0.7 and row 11 fully.
                float cover = clamp01(static_cast<float>(y) + 1 - edge);
                // In the first row the depth can be slightly negative, above -1, since the row
                // begins before the edge.
                Colour c = colour(x, y, static_cast<float>(y) - edge);
                put(x, y, cover >= 1 ? c : mix(get(x, y), c, cover));
            }
        }
    }

    void mountains(bool snowy, float height) {
        const float s = size(), hs = static_cast<float>(h_);
        // The layer ends one row past the start of the water, so no strip of sky shows between the
        // two.
        int bottom = static_cast<int>(std::ceil(horizon_)) + 1;
        // The far range comes first, taller and paler; the near one, at 0.55 of its height, then
        // covers its foot.
        for (int range = 0; range < 2; ++range) {
            float amplitude = hs * height * (range == 0 ? 1.0f : 0.55f);
            float base = horizon_ + 1;
            // The offset takes each range from another stretch of the noise, so the two crests do
            // not run alike.
            auto top = ridge(noise_, w_, base, amplitude, (range == 0 ? 2.4f : 4.0f) / s,
                             40.0f + 60.0f * range, 5, true);
            // The light falls by the broad shape of the range, not by every crag: the slope of the crest
            // averaged over a stretch.
            std::vector<float> slopes(top.size());
            const std::size_t k = std::max<std::size_t>(2, top.size() / 40);
            for (std::size_t i = 0; i < top.size(); ++i) {
                // The ends of the stretch are held inside the picture, so columns near the border
                // use a shorter one.
                slopes[i] =
                    (top[std::min(i + k, top.size() - 1)] - top[i >= k ? i - k : 0]) / static_cast<float>(k);
            }
            Colour rock = range == 0 ? hex(snowy ? 0x6C7890 : 0x59657A) : hex(snowy ? 0x4E5A6E : 0x3E4D45);
            float distance = range == 0 ? 0.55f : 0.25f;
            layer(top, bottom, [&](int x, int y, float below) {
                // A positive slope means that the edge falls towards the right, as rows count
                // downwards. Such flanks get light up to 1.12, the opposite ones down to 0.78.
                float slope = std::clamp(slopes[static_cast<std::size_t>(x)], -1.0f, 1.0f);
                float light = 0.95f + 0.17f * slope;  // the sun's side and the shadow side
                float fx = static_cast<float>(x), fy = static_cast<float>(y);
                float texture = noise_.fractal(fx / s * 24.0f, fy / s * 30.0f, 2);
                Colour c = scaled(rock, light * (0.85f + 0.3f * texture));
                if (snowy || range == 0) {
                    // Snow on the upper slopes, torn by the rock.
                    float snowLine = (snowy ? 0.75f : 0.25f) * amplitude;
                    // The edges are reversed, so snow lies at the top and ends further down. On a
                    // snowy range with an amplitude of 100 it is full down to 45 and gone at 75,
                    // and the texture moves that limit by up to 15 either way.
                    float snow =
                        smoothstep(snowLine, snowLine * 0.6f, below + amplitude * 0.3f * (texture - 0.5f));
                    c = mix(c, mix(hex(0xB8C6DC), hex(0xF4F6FA), clamp01(0.5f + slope)), snow);
                }
                float fade = clamp01(below / (amplitude + 1));
                c = scaled(c, 1.0f - 0.18f * fade);
                // Air between the viewer and the rock: the farther range takes on more of the low
                // sky's colour, and both take on more near the horizon.
                return mix(c, skyLow_, distance * (0.7f + 0.3f * haze(fy)));
            });
        }
    }

    void hills(const Colour& green, float height) {
        const float s = size();
        // The low amplitude and the unfolded noise give rounded hills, where mountains() asks for
        // peaks.
        auto top =
            ridge(noise_, w_, horizon_ + 1, static_cast<float>(h_) * height, 3.0f / s, 90.0f, 4, false);
        layer(top, static_cast<int>(std::ceil(horizon_)) + 1, [&](int x, int y, float) {
            float texture = noise_.at(static_cast<float>(x) / s * 40.0f, static_cast<float>(y) / s * 40.0f);
            return mix(scaled(green, 0.85f + 0.25f * texture), skyLow_, 0.45f);
        });
    }

    void forest() {
        const float s = size(), hs = static_cast<float>(h_);
        auto top = ridge(noise_, w_, horizon_ + hs * 0.06f, hs * 0.10f, 5.0f / s, 150.0f, 3, false);
        for (int x = 0; x < w_; ++x) {  // the crowns: a finer ragged edge
            // Subtracting only raises the edge, so the crowns stand on top of the broad outline
            // and never cut into it.
            top[static_cast<std::size_t>(x)] -=
                hs * 0.035f * noise_.fractal(static_cast<float>(x) / s * 90.0f + 300.0f, 2);
        }
        layer(top, h_, [&](int x, int y, float below) {
            float texture = noise_.at(static_cast<float>(x) / s * 140.0f, static_cast<float>(y) / s * 90.0f);
            return scaled(hex(0x2C4A26),
                          (0.7f + 0.5f * texture) * (1.0f - clamp01(below / (hs * 0.2f)) * 0.35f));
        });
    }

    void meadow() {
        const float s = size(), hs = static_cast<float>(h_);
        // The edge lies 0.11 to 0.16 of the height below the horizon, under the lowest edge of the
        // forest, so a band of trees remains visible.
        auto top = ridge(noise_, w_, horizon_ + hs * 0.16f, hs * 0.05f, 1.6f / s, 210.0f, 3, false);
        layer(top, h_, [&](int x, int y, float below) {
            float fx = static_cast<float>(x), fy = static_cast<float>(y);
            float near = clamp01(below / (hs * 0.3f));
            // Blades get coarser towards the camera; now and then a flower.
            float texture = noise_.at(fx / s * (120.0f - 80.0f * near), fy / s * 30.0f);
            Colour c = mix(hex(0x8DB255), hex(0x4E7A2C), near * 0.6f + 0.4f * texture);
            return c;
        });
    }

    void town() {
        const float s = size(), hs = static_cast<float>(h_);
        std::vector<float> top(static_cast<std::size_t>(w_), horizon_ + 1);
        std::vector<int> building(static_cast<std::size_t>(w_), 0);
        // Begins up to 29 columns left of the picture, so the first house may be cut by the border
        // as the last one is. Number 0 is kept for the gaps between houses.
        int x = -draws_.below(30), id = 1;
        while (x < w_) {
            int width = static_cast<int>(s * draws_.range(0.03f, 0.09f));
            // About one house in nine is a tower, 1.7 times its drawn height.
            float height = hs * draws_.range(0.03f, 0.13f) * (draws_.below(9) == 0 ? 1.7f : 1.0f);
            for (int i = std::max(0, x); i < std::min(w_, x + width); ++i) {
                top[static_cast<std::size_t>(i)] = horizon_ + 1 - height;
                building[static_cast<std::size_t>(i)] = id;
            }
            // Gaps are 0 to 3 columns wide and keep the initial edge just below the horizon.
            x += width + draws_.below(4);
            ++id;
        }
        layer(top, static_cast<int>(std::ceil(horizon_)) + 1, [&](int px, int, float below) {
            int b = building[static_cast<std::size_t>(px)];
            // Scatters the shades over the numbers, so neighbours differ: house 1 gets a factor of
            // 1.08 and house 2 gets 0.96.
            Colour wall = scaled(hex(0x2A2A3C), 0.8f + 0.4f * static_cast<float>(b * 37 % 10) / 10.0f);
            // Rows of windows, some lit.
            int col = static_cast<int>(static_cast<float>(px) / s * 160.0f),
                row = static_cast<int>(below / hs * 110.0f);
            // This grid is twice as fine as that of col and row, so the glass fills half the width
            // and half the height of a cell and wall remains around it.
            bool pane = static_cast<int>(static_cast<float>(px) / s * 320.0f) % 2 == 0 &&
                        static_cast<int>(below / hs * 220.0f) % 2 == 1;
            // Depends on the cell and the house but not on the pixel, so a whole pane is lit or
            // dark together. The top four bits light 6 of 16 panes, and the next four choose the
            // tone.
            std::uint32_t h =
                static_cast<std::uint32_t>(col * 7919 + row * 104729 + b * 15485863) * 2654435761u;
            // Gaps get no windows, and the first rows below the roof stay plain wall.
            if (b != 0 && pane && below > 4 && (h >> 28) < 6)
                return mix(hex(0xFFD88A), hex(0xFFF1C9), static_cast<float>((h >> 20) & 15) / 15.0f);
            return mix(wall, skyLow_, 0.12f);
        });
    }

    // Water from the horizon down, mirroring what stands above it, rippled and darkened by its own colour.
    void water(const Colour& deep, float own) {
        const float s = size(), hs = static_cast<float>(h_);
        int from = static_cast<int>(std::ceil(horizon_));
        for (int y = from; y < h_; ++y) {
            float fy = static_cast<float>(y);
            float depth = clamp01((fy - horizon_) / (hs - horizon_));
            for (int x = 0; x < w_; ++x) {
                float fx = static_cast<float>(x);
                float wave = noise_.at(fx / s * (14.0f - 8.0f * depth),
                                       fy / hs * (260.0f - 200.0f * depth) * (1.0f - 0.4f * depth));
                // In pixels, up to 1.5 either way at the horizon and 14.5 at the lower border, so
                // the reflection breaks up towards the viewer.
                float sway = (wave - 0.5f) * (3.0f + 26.0f * depth);
                int mx = std::clamp(static_cast<int>(fx + sway), 0, w_ - 1);
                // The row as far above the horizon as this one is below it: with the horizon at
                // 200, row 230 reads row 170 before the ripple. The upper bound keeps the read
                // above the water, so the loop never mirrors rows that it has already changed.
                int my = std::clamp(static_cast<int>(2 * horizon_ - fy + (wave - 0.5f) * 10.0f * depth), 0,
                                    from - 1);
                // The share of the water's own colour grows with depth: an own of 0.55 reaches
                // 0.775 at the lower border.
                Colour c = mix(get(mx, my), scaled(deep, 0.9f + 0.3f * wave), own + (1 - own) * depth * 0.5f);
                // Glitter on the wave crests below the sun.
                float underSun = std::exp(-std::pow((fx - sunX_) / (s * (0.05f + 0.12f * depth)), 2.0f));
                if (wave > 0.62f) c = mix(c, sun_, underSun * smoothstep(0.62f, 0.8f, wave) * 0.7f);
                put(x, y, c);
            }
        }
    }

    void shore(const Colour& grass, const Colour& stone) {
        const float s = size(), hs = static_cast<float>(h_);
        // The base is a share of the height and not tied to the horizon, so the near shore stays
        // in place between variants while the distance shifts.
        auto top = ridge(noise_, w_, hs * draws_.range(0.90f, 0.97f), hs * 0.09f, 2.2f / s, 260.0f, 5, false);
        layer(top, h_, [&](int x, int y, float below) {
            float texture =
                noise_.fractal(static_cast<float>(x) / s * 22.0f, static_cast<float>(y) / s * 30.0f, 3);
            // A narrow step in the middle of the noise makes patches of grass and stone with short
            // transitions instead of an even blend.
            Colour c = mix(stone, grass, smoothstep(0.4f, 0.6f, texture));
            return scaled(c, (0.75f + 0.4f * texture) * (0.75f + 0.25f * clamp01(below / (hs * 0.05f))));
        });
    }

    void sand() {
        const float s = size(), hs = static_cast<float>(h_);
        auto top = ridge(noise_, w_, hs * draws_.range(0.80f, 0.88f), hs * 0.06f, 1.5f / s, 330.0f, 3, false);
        layer(top, h_, [&](int x, int y, float below) {
            float fx = static_cast<float>(x), fy = static_cast<float>(y);
            float texture = noise_.at(fx / s * 50.0f, fy / s * 140.0f);
            Colour c = scaled(mix(hex(0xE9D3A8), hex(0xC9AD7E), clamp01(below / (hs * 0.2f))),
                              0.92f + 0.16f * texture);
            // Both strips use reversed edges, strongest at the water's edge. The foam ends 5
            // pixels in; the wet, darker sand reaches 0.03 of the height.
            float foam =
                smoothstep(5.0f, 0.0f, below) * (0.6f + 0.4f * texture);  // the edge of the last wave
            float wet = smoothstep(hs * 0.03f, 0.0f, below);
            return mix(scaled(c, 1.0f - 0.22f * wet), hex(0xF6F8F8), foam);
        });
    }

    void snowfield() {
        const float s = size(), hs = static_cast<float>(h_);
        auto top = ridge(noise_, w_, horizon_ + hs * 0.04f, hs * 0.06f, 1.8f / s, 370.0f, 4, false);
        layer(top, h_, [&](int x, int y, float below) {
            float fx = static_cast<float>(x), fy = static_cast<float>(y);
            float drift = noise_.fractal(fx / s * 2.5f, fy / s * 22.0f, 2);
            float near = clamp01(below / (hs * 0.4f));
            // At most 0.45 of the blue shadow is mixed in, so the field still reads as snow in its
            // darkest drifts.
            return mix(hex(0xF7F9FE), hex(0xB3C6E0), smoothstep(0.3f, 0.8f, drift) * (0.2f + 0.25f * near));
        });
    }

    int w_, h_;
    unsigned seed_;
    // Must stay declared before noise_: members are built in this order, and noise_ takes its
    // values from draws_ during construction.
    Draws draws_;
    Noise noise_;
    // Row after row, three bytes for a pixel and no padding, the layout encodeRgb() expects.
    std::vector<std::uint8_t> rgb_;
    Scene scene_ = Scene::Lake;
    float horizon_ = 0, shift_ = 0, sunX_ = 0, sunY_ = 0, cloudiness_ = 0;
    bool dusk_ = false;
    Colour skyTop_, skyLow_, sun_;
};

}  // namespace

std::string JpegWriter::encodeRgb(int width, int height, const std::vector<std::uint8_t>& rgb, int quality) {
    // TurboJPEG reads width * 3 * height bytes on trust, so a buffer that is too short has to be
    // refused before the call.
    if (width <= 0 || height <= 0 || rgb.size() < static_cast<std::size_t>(width * height * 3))
        throw std::invalid_argument("JpegWriter: no pixels for the size asked");
    // The deleter releases the compressor on every way out, the exceptions below included.
    std::unique_ptr<void, int (*)(tjhandle)> tj(tjInitCompress(), tjDestroy);
    if (!tj) throw std::runtime_error("JpegWriter: no JPEG compressor");
    // A null buffer with size 0 makes TurboJPEG allocate the output itself; that memory must go
    // back through tjFree, after success and after failure alike.
    unsigned char* out = nullptr;
    unsigned long size = 0;
    int rc = tjCompress2(tj.get(), rgb.data(), width, width * 3, height, TJPF_RGB, &out, &size, TJSAMP_420,
                         quality, TJFLAG_FASTDCT);
    if (rc != 0) {
        tjFree(out);
        throw std::runtime_error(std::string("JpegWriter: ") + tjGetErrorStr2(tj.get()));
    }
    std::string bytes(reinterpret_cast<const char*>(out), size);
    tjFree(out);
    return bytes;
}

std::string JpegWriter::encode(int width, int height, const std::function<Rgb(int, int)>& pixel,
                               int quality) {
    // Sizes below 1 become 1, so this function does not run into the size check of encodeRgb().
    width = std::max(1, width);
    height = std::max(1, height);
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width * height * 3));
    auto* p = rgb.data();
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x, p += 3) {
            // Called once for each pixel, row by row from the top left, so a callback with state
            // would see a fixed order.
            Rgb c = pixel(x, y);
            p[0] = c.r;
            p[1] = c.g;
            p[2] = c.b;
        }
    }
    return encodeRgb(width, height, rgb, quality);
}

std::string JpegWriter::gradient(int width, int height, unsigned seed, int variant) {
    auto next = [&seed] {
        // The capture by reference keeps the state in the parameter itself. The result comes from
        // bits 16 to 23, as the low bits of such a generator repeat after few steps.
        seed = seed * 1103515245u + 12345u;
        return static_cast<std::uint8_t>((seed >> 16) & 0xFF);
    };
    // Braces evaluate their items from left to right, which fixes the draw each channel gets; as
    // function arguments the order would be open.
    Rgb a{next(), next(), next()}, b{next(), next(), next()};
    double w = std::max(1, width), h = std::max(1, height);
    return encode(width, height, [&](int x, int y) {
        // Runs from 0 at the top left to just below 1 at the bottom right, so every blend stays
        // between its two colours.
        double t = (x / w + y / h) / 2;
        auto blend = [t](std::uint8_t p, std::uint8_t q) {
            return static_cast<std::uint8_t>(p + (q - p) * t);
        };
        Rgb c{blend(a.r, b.r), blend(a.g, b.g), blend(a.b, b.b)};
        // Flips one bit, 16 levels of red, in the 8 x 8 corner: a picture nearly equal to that of
        // variant 0. All variants other than 0 give the same result.
        if (variant != 0 && x < 8 && y < 8) c.r = static_cast<std::uint8_t>(c.r ^ 0x10);
        return c;
    });
}

std::string JpegWriter::portrait(int side, unsigned seed) {
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return static_cast<int>((seed >> 16) & 0xFF);
    };
    // Muted background, a skin-like or light figure.
    Colour back{static_cast<float>(60 + next() % 140), static_cast<float>(70 + next() % 130),
                static_cast<float>(80 + next() % 140)};
    static const std::uint32_t tones[] = {0xF1D6BE, 0xE0B896, 0xBE8C69, 0x8D6246, 0xECE0D2};
    Colour skin = hex(tones[next() % 5]);
    Colour shirt{static_cast<float>(next()), static_cast<float>(next()), static_cast<float>(next())};
    float n = static_cast<float>(std::max(1, side));
    return encode(side, side, [&](int x, int y) {
        float cx = (static_cast<float>(x) + 0.5f) / n - 0.5f, cy = (static_cast<float>(y) + 0.5f) / n;
        // An ellipse: below 1 inside, 1 on the outline. The head is centred at 0.40 of the height
        // and reaches about 0.17 to each side.
        float head = (cx * cx) / 0.030f + ((cy - 0.40f) * (cy - 0.40f)) / 0.042f;
        // Centred just below the lower border, so only the shoulders and the chest are seen.
        float body = (cx * cx) / 0.12f + ((cy - 1.02f) * (cy - 1.02f)) / 0.11f;
        float edge = 2.5f / n * 8;  // a couple of pixels of soft edge at any size
        float t = cy * 0.35f;
        Colour c = mix(back, hex(0xFFFFFF), t * 0.3f);
        // The shirt is cut off above 0.6 of the height; in small pictures the soft edge is wide
        // and would otherwise creep up around the head.
        c = mix(c, scaled(shirt, 1.0f - 0.25f * cy),
                smoothstep(1 + edge, 1 - edge, body) * (cy > 0.6f ? 1.0f : 0.0f));
        // Painted after the shirt so that the head lies over it, with the skin a little darker
        // towards the outline.
        c = mix(c, scaled(skin, 1.0f - 0.12f * smoothstep(0.2f, 1.0f, head)),
                smoothstep(1 + edge, 1 - edge, head));
        return Rgb{channel(c.r), channel(c.g), channel(c.b)};
    });
}

std::string JpegWriter::photo(int width, int height, unsigned seed, int variant) {
    // The lower limit keeps the painting from having no pixels; a smaller request gets a picture
    // of 16 on that side.
    width = std::max(16, width);
    height = std::max(16, height);
    // Painted at half the size (the scene is soft; a quarter of the work) and developed to the full one.
    int factor = width >= 256 && height >= 256 ? 2 : 1;
    // The division drops a remainder: a width of 257 is painted at 128. developed() scales by the
    // ratio of the sizes, so the full width is still filled.
    PhotoPainter painter(width / factor, height / factor, seed, variant);
    painter.paint();
    return encodeRgb(width, height, painter.developed(width, height), 70);
}

}  // namespace backend
