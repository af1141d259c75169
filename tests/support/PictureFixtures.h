// Small WebP and HEIF pictures made with the encoders (libwebp, libheif), with an EXIF block that carries a
// date taken ("2023:06:01 12:00:00" at "+02:00") and a place (59.3293 N, 18.0686 E). Only for tests that link
// the encoders (MURVEL_TEST_PICTURE_ENCODERS).
#pragma once

#include <libheif/heif.h>
#include <webp/encode.h>
#include <webp/mux.h>

#include "base/Sanitizers.h"
#if defined(MURVEL_ADDRESS_SANITIZER)
#include <sanitizer/lsan_interface.h>
#endif

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace support {

inline constexpr double kFixtureDateTaken = 1685613600;  // 2023-06-01 10:00:00 UTC
// These constants restate what fixtureExif() lays out by hand, so a change to the date or place
// there needs the same change here.
inline constexpr double kFixtureLatitude = 59.3293, kFixtureLongitude = 18.0686;
inline constexpr int kFixtureWidth = 64, kFixtureHeight = 48;

// A little-endian TIFF block: IFD0 pointing at an Exif IFD (DateTimeOriginal, OffsetTimeOriginal) and a GPS
// IFD.
inline std::vector<std::uint8_t> fixtureExif() {
    // The offsets below are fixed by hand: header 0, IFD0 8, Exif IFD 38, its texts 68 and 88, GPS
    // IFD 96, rationals 150 to 198. Adding an entry makes its IFD 12 bytes longer and moves
    // everything after it.
    std::vector<std::uint8_t> t(200, 0);
    auto u16 = [&](size_t at, unsigned v) { t[at] = v & 0xFF, t[at + 1] = (v >> 8) & 0xFF; };
    auto u32 = [&](size_t at, std::uint32_t v) { u16(at, v & 0xFFFF), u16(at + 2, v >> 16); };
    // An IFD entry takes 12 bytes. The last four hold the value itself when it fits, otherwise its
    // offset from the start of the block.
    auto entry = [&](size_t at, unsigned tag, unsigned type, std::uint32_t count, std::uint32_t value) {
        u16(at, tag), u16(at + 2, type), u32(at + 4, count), u32(at + 8, value);
    };
    // Copies no terminating NUL; the zero-filled buffer supplies it. The counts include it: 20 for
    // the 19 characters of the date, 7 for the 6 of the offset.
    auto text = [&](size_t at, const std::string& s) {
        std::copy(s.begin(), s.end(), t.begin() + static_cast<long>(at));
    };
    text(0, "II"), u16(2, 42), u32(4, 8);
    // Two entries take 2 + 2 * 12 + 4 = 30 bytes, so IFD0 runs from 8 to 38, where the Exif IFD
    // begins. The closing zero means that no further IFD follows.
    u16(8, 2), entry(10, 0x8769, 4, 1, 38), entry(22, 0x8825, 4, 1, 96), u32(34, 0);
    u16(38, 2), entry(40, 0x9003, 2, 20, 68), entry(52, 0x9011, 2, 7, 88), u32(64, 0);
    text(68, "2023:06:01 12:00:00"), text(88, "+02:00");
    // 'N' and 'E' fit in the value field, where little-endian order makes each a letter followed
    // by NUL. The coordinates don't fit: each is three rationals of 8 bytes, at 150 and at 150 +
    // 24 = 174.
    u16(96, 4), entry(98, 1, 2, 2, 'N'), entry(110, 2, 5, 3, 150), entry(122, 3, 2, 2, 'E'),
        entry(134, 4, 5, 3, 174);
    u32(146, 0);
    // Degrees, minutes and seconds as numerator and denominator pairs: 59 + 19/60 + 45.48/3600 =
    // 59.3293, and 18 + 4/60 + 6.96/3600 = 18.0686.
    std::uint32_t rationals[] = {59, 1, 19, 1, 4548, 100, 18, 1, 4, 1, 696, 100};
    for (size_t i = 0; i < 12; ++i) u32(150 + 4 * i, rationals[i]);
    t.resize(198);
    return t;
}

inline std::vector<std::uint8_t> fixtureRgb() {
    std::vector<std::uint8_t> rgb;
    // Rows from the top, three bytes a pixel without padding. The gradient peaks at 63 * 3 = 189
    // and 47 * 4 = 188, so both fit a byte; a larger picture could wrap.
    for (int y = 0; y < kFixtureHeight; ++y)
        for (int x = 0; x < kFixtureWidth; ++x)
            rgb.insert(rgb.end(), {static_cast<std::uint8_t>(200), static_cast<std::uint8_t>(x * 3),
                                   static_cast<std::uint8_t>(y * 4)});
    return rgb;
}

// Empty when the encoder fails.
inline std::string webpWithExif() {
    auto rgb = fixtureRgb();
    std::uint8_t* encoded = nullptr;
    size_t size = WebPEncodeRGB(rgb.data(), kFixtureWidth, kFixtureHeight, kFixtureWidth * 3, 90, &encoded);
    if (size == 0) return {};
    auto exif = fixtureExif();
    WebPMux* mux = WebPMuxNew();
    WebPData image{encoded, size}, block{exif.data(), exif.size()}, out{};
    std::string bytes;
    // Any failing step leaves the string empty. The result is copied out before the mux data and
    // the encoder's buffer are freed below.
    if (WebPMuxSetImage(mux, &image, 1) == WEBP_MUX_OK &&
        WebPMuxSetChunk(mux, "EXIF", &block, 1) == WEBP_MUX_OK && WebPMuxAssemble(mux, &out) == WEBP_MUX_OK)
        bytes.assign(reinterpret_cast<const char*>(out.bytes), out.size);
    WebPDataClear(&out);
    WebPMuxDelete(mux);
    WebPFree(encoded);
    return bytes;
}

inline std::string heifWithExif() {
#if defined(MURVEL_ADDRESS_SANITIZER)
    __lsan::ScopedDisabler keep;  // the HEVC encoder keeps a block of its own for the life of the process
#endif
    heif_context* context = heif_context_alloc();
    heif_encoder* encoder = nullptr;
    heif_image* image = nullptr;
    heif_image_handle* handle = nullptr;
    std::string bytes;
    if (heif_context_get_encoder_for_format(context, heif_compression_HEVC, &encoder).code == heif_error_Ok &&
        heif_image_create(kFixtureWidth, kFixtureHeight, heif_colorspace_RGB, heif_chroma_interleaved_RGB,
                          &image)
                .code == heif_error_Ok &&
        heif_image_add_plane(image, heif_channel_interleaved, kFixtureWidth, kFixtureHeight, 8).code ==
            heif_error_Ok) {
        heif_encoder_set_logging_level(encoder, 0);
        int stride = 0;
        std::uint8_t* plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
        auto rgb = fixtureRgb();
        // Copied row by row because libheif chooses the stride, which may be more than the 192
        // bytes of a row.
        for (int y = 0; y < kFixtureHeight; ++y)
            std::copy_n(rgb.data() + y * kFixtureWidth * 3, kFixtureWidth * 3,
                        plane + static_cast<size_t>(y) * stride);
        auto exif = fixtureExif();
        // libheif hands the finished file to this callback, with the string given to
        // heif_context_write() as its target.
        heif_writer writer{1, [](heif_context*, const void* data, size_t size, void* target) {
                               static_cast<std::string*>(target)->append(static_cast<const char*>(data),
                                                                         size);
                               return heif_error{heif_error_Ok, heif_suberror_Unspecified, ""};
                           }};
        // The order matters: encoding yields the handle that the EXIF block is attached to, and
        // writing comes last to include both. A failure clears the string, so no partial file is
        // returned.
        if (heif_context_encode_image(context, image, encoder, nullptr, &handle).code != heif_error_Ok ||
            heif_context_add_exif_metadata(context, handle, exif.data(), static_cast<int>(exif.size()))
                    .code != heif_error_Ok ||
            heif_context_write(context, &writer, &bytes).code != heif_error_Ok)
            bytes.clear();
    }
    // A step that was not reached leaves its pointer null, so only what was made is released.
    if (handle) heif_image_handle_release(handle);
    if (image) heif_image_release(image);
    if (encoder) heif_encoder_release(encoder);
    heif_context_free(context);
    return bytes;
}

}  // namespace support
