#include "JpegWriter.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace backend {

namespace {

constexpr std::uint8_t kDcLumaBits[16] = {0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0};
constexpr std::uint8_t kDcChromaBits[16] = {0, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0};
constexpr std::uint8_t kDcValues[12] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
constexpr std::uint8_t kAcBits[16] = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};  // only end-of-block
constexpr std::uint8_t kAcValues[1] = {0x00};

struct Code {
    std::uint16_t bits = 0;
    int length = 0;
};

std::array<Code, 12> canonicalCodes(const std::uint8_t (&bits)[16]) {
    std::array<Code, 12> codes{};
    std::uint16_t code = 0;
    int symbol = 0;
    for (int length = 1; length <= 16; ++length) {
        for (int i = 0; i < bits[length - 1]; ++i) codes[static_cast<std::size_t>(symbol++)] = {code++, length};
        code = static_cast<std::uint16_t>(code << 1);
    }
    return codes;
}

class BitWriter {
public:
    explicit BitWriter(std::string& out) : out_(out) {}
    void put(std::uint32_t bits, int length) {
        for (int i = length - 1; i >= 0; --i) {
            byte_ = static_cast<std::uint8_t>((byte_ << 1) | ((bits >> i) & 1));
            if (++count_ == 8) flushByte();
        }
    }
    void finish() {
        while (count_ != 0) put(1, 1);
    }

private:
    void flushByte() {
        out_ += static_cast<char>(byte_);
        if (byte_ == 0xFF) out_ += '\0';
        byte_ = 0;
        count_ = 0;
    }
    std::string& out_;
    std::uint8_t byte_ = 0;
    int count_ = 0;
};

void marker(std::string& out, std::uint8_t m, const std::vector<std::uint8_t>& payload) {
    out += '\xFF';
    out += static_cast<char>(m);
    std::size_t length = payload.size() + 2;
    out += static_cast<char>(length >> 8);
    out += static_cast<char>(length & 0xFF);
    out.append(payload.begin(), payload.end());
}

void table(std::vector<std::uint8_t>& p, std::uint8_t classAndId, const std::uint8_t (&bits)[16], const std::uint8_t* values,
           std::size_t n) {
    p.push_back(classAndId);
    p.insert(p.end(), bits, bits + 16);
    p.insert(p.end(), values, values + n);
}

int category(int v) {
    int a = std::abs(v), s = 0;
    while (a) {
        ++s;
        a >>= 1;
    }
    return s;
}

}  // namespace

std::string JpegWriter::encode(int width, int height, const std::function<Rgb(int, int)>& blockColour) {
    int bw = std::max(1, (width + 7) / 8), bh = std::max(1, (height + 7) / 8);
    width = bw * 8;
    height = bh * 8;
    std::string out = "\xFF\xD8";
    marker(out, 0xE0, {'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0});
    std::vector<std::uint8_t> dqt{0};
    dqt.insert(dqt.end(), 64, 8);
    marker(out, 0xDB, dqt);
    marker(out, 0xC0, {8, static_cast<std::uint8_t>(height >> 8), static_cast<std::uint8_t>(height & 0xFF),
                       static_cast<std::uint8_t>(width >> 8), static_cast<std::uint8_t>(width & 0xFF), 3, 1, 0x11, 0, 2,
                       0x11, 0, 3, 0x11, 0});
    std::vector<std::uint8_t> dht;
    table(dht, 0x00, kDcLumaBits, kDcValues, 12);
    table(dht, 0x10, kAcBits, kAcValues, 1);
    table(dht, 0x01, kDcChromaBits, kDcValues, 12);
    table(dht, 0x11, kAcBits, kAcValues, 1);
    marker(out, 0xC4, dht);
    marker(out, 0xDA, {3, 1, 0x00, 2, 0x11, 3, 0x11, 0, 63, 0});

    static const auto luma = canonicalCodes(kDcLumaBits);
    static const auto chroma = canonicalCodes(kDcChromaBits);
    BitWriter bits(out);
    int previous[3] = {0, 0, 0};
    for (int by = 0; by < bh; ++by) {
        for (int bx = 0; bx < bw; ++bx) {
            Rgb c = blockColour(bx, by);
            double y = 0.299 * c.r + 0.587 * c.g + 0.114 * c.b;
            double cb = 128 - 0.168736 * c.r - 0.331264 * c.g + 0.5 * c.b;
            double cr = 128 + 0.5 * c.r - 0.418688 * c.g - 0.081312 * c.b;
            double values[3] = {y, cb, cr};
            for (int k = 0; k < 3; ++k) {
                // A flat block's DC coefficient is 8 * (value - 128); the quantiser is 8.
                int dc = static_cast<int>(std::lround(values[k] - 128.0));
                int diff = dc - previous[k];
                previous[k] = dc;
                int s = category(diff);
                const Code& code = (k == 0 ? luma : chroma)[static_cast<std::size_t>(s)];
                bits.put(code.bits, code.length);
                if (s > 0) bits.put(static_cast<std::uint32_t>(diff < 0 ? diff + (1 << s) - 1 : diff), s);
                bits.put(0, 1);  // end of block
            }
        }
    }
    bits.finish();
    out += "\xFF\xD9";
    return out;
}

std::string JpegWriter::gradient(int width, int height, unsigned seed, int variant) {
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return static_cast<std::uint8_t>((seed >> 16) & 0xFF);
    };
    Rgb a{next(), next(), next()}, b{next(), next(), next()};
    int bw = std::max(1, (width + 7) / 8), bh = std::max(1, (height + 7) / 8);
    return encode(width, height, [&](int x, int y) {
        double t = (static_cast<double>(x) / bw + static_cast<double>(y) / bh) / 2;
        auto mix = [t](std::uint8_t p, std::uint8_t q) { return static_cast<std::uint8_t>(p + (q - p) * t); };
        Rgb c{mix(a.r, b.r), mix(a.g, b.g), mix(a.b, b.b)};
        if (variant != 0 && x == variant % bw && y == 0) c.r = static_cast<std::uint8_t>(c.r ^ 0x10);
        return c;
    });
}

std::string JpegWriter::portrait(int side, unsigned seed) {
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return static_cast<int>((seed >> 16) & 0xFF);
    };
    // Muted background, a skin-like or light figure.
    Rgb back{static_cast<std::uint8_t>(60 + next() % 140), static_cast<std::uint8_t>(70 + next() % 130),
             static_cast<std::uint8_t>(80 + next() % 140)};
    static const Rgb tones[] = {{241, 214, 190}, {224, 184, 150}, {190, 140, 105}, {141, 98, 70}, {236, 224, 210}};
    Rgb skin = tones[next() % 5];
    Rgb shirt{static_cast<std::uint8_t>(next()), static_cast<std::uint8_t>(next()), static_cast<std::uint8_t>(next())};
    int blocks = std::max(1, (side + 7) / 8);
    double n = blocks;
    return encode(side, side, [&](int x, int y) {
        double cx = (x + 0.5) / n - 0.5, cy = (y + 0.5) / n;
        double head = (cx * cx) / 0.030 + ((cy - 0.40) * (cy - 0.40)) / 0.042;
        double body = cy > 0.68 ? (cx * cx) / 0.12 + ((cy - 1.02) * (cy - 1.02)) / 0.11 : 2;
        if (head <= 1) return skin;
        if (body <= 1) return shirt;
        double t = cy * 0.35;
        return Rgb{static_cast<std::uint8_t>(back.r * (1 - t) + 255 * t * 0.3), static_cast<std::uint8_t>(back.g * (1 - t) + 255 * t * 0.3),
                   static_cast<std::uint8_t>(back.b * (1 - t) + 255 * t * 0.3)};
    });
}

}  // namespace backend
