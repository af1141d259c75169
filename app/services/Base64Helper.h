// base64 decoding as the record helpers need it: a strict decoder over the standard or the URL-safe alphabet,
// and the bit distance between two byte strings (perceptual hashes of photos are compared by it).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "base/Value.h"

namespace murvel {

class Base64Helper {
public:
    enum Variant : int { Standard = 0, UrlSafe = 1 };

    // White space (tab, line feed, form feed, carriage return, space) is skipped anywhere and padding is
    // optional, but "=" may only end the text (one "=" last, or "==" last); any character outside the
    // variant's alphabet, any byte above 127, and a single dangling character of a group fail.
    static std::optional<base::Data> decodeBase64String(std::string_view text, int variant);
    // The same into `out`, which holds `capacity` bytes: the number of bytes decoded, or nothing when the
    // text is not valid or decodes to more than `capacity` bytes.
    static std::optional<std::size_t> decodeBase64String(std::string_view text, int variant,
                                                         std::uint8_t* out, std::size_t capacity);
    // The eight bytes a text decodes to as one number, the first byte highest; nothing when the text is not
    // valid or decodes to another length.
    static std::optional<std::uint64_t> decodeBase64Word(std::string_view text, int variant);

    // The number of bits in which two bytes differ (0..8).
    static unsigned hammingDistanceByte(std::uint8_t byte1, std::uint8_t byte2);
    // Differing bits over the common length plus 8 for every byte by which the longer string is longer.
    static std::uint64_t hammingDistanceData(std::string_view data1, std::string_view data2);

    // Runs the decoder over published test vectors; false (and a console line) at the first mismatch.
    static bool validate();
};

}  // namespace murvel
