// Text with attribute runs: fonts, colours, paragraph style, underline and strikethrough, links, baseline
// offset, kerning and inline image attachments. Ranges count UTF-16 code units, as the platform the
// application was written for does; the text itself is UTF-8 (ill-formed input is repaired on the way in).
#pragma once

#include "gfx/Color.h"
#include "gfx/Font.h"
#include "gfx/Geometry.h"
#include "gfx/Image.h"
#include "gfx/ParagraphStyle.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace gfx {

struct TextRange {
    std::size_t location = 0;
    std::size_t length = 0;
    std::size_t end() const { return location + length; }
    bool operator==(const TextRange&) const = default;
};

enum class UnderlineStyle { none, single, thick, double_ };

// An image shown inline; `bounds` is relative to the baseline with y growing upwards (a negative y lowers
// the image below the baseline). Empty bounds: the image's own size on the baseline.
struct TextAttachment {
    std::shared_ptr<Image> image;
    Rect bounds;
};

// Designated initializers read well: TextAttributes{.font = f, .foregroundColor = c}.
struct TextAttributes {
    std::optional<Font> font{};
    std::optional<Color> foregroundColor{};
    std::optional<Color> backgroundColor{};
    std::optional<ParagraphStyle> paragraphStyle{};
    std::optional<UnderlineStyle> underlineStyle{};
    std::optional<Color> underlineColor{};
    std::optional<bool> strikethrough{};
    std::optional<Color> strikethroughColor{};
    std::optional<std::string> link{};
    std::optional<double> baselineOffset{};
    std::optional<double> kern{};
    std::shared_ptr<TextAttachment> attachment{};

    bool operator==(const TextAttributes&) const = default;
    bool empty() const { return *this == TextAttributes{}; }
    // The attributes set in `other` replace these.
    void merge(const TextAttributes& other);
};

class AttributedString {
public:
    struct Run {
        TextRange range;
        TextAttributes attributes;
        bool operator==(const Run&) const = default;
    };

    AttributedString() = default;
    explicit AttributedString(std::string_view text, const TextAttributes& attributes = {});
    // The object replacement character carrying an image attachment.
    static AttributedString withAttachment(std::shared_ptr<Image> image, const Rect& bounds = {});

    const std::string& string() const { return text_; }
    // In UTF-16 code units.
    std::size_t length() const { return length_; }
    bool empty() const { return length_ == 0; }

    // Runs covering the whole text in order; neighbours always differ.
    const std::vector<Run>& runs() const { return runs_; }
    // The attributes at a UTF-16 index (none past the end) and the extent of its run.
    TextAttributes attributesAt(std::size_t index, TextRange* effectiveRange = nullptr) const;

    // Ranges are clamped to the text.
    void setAttributes(const TextAttributes& attributes, TextRange range);
    void addAttributes(const TextAttributes& attributes, TextRange range);
    void addAttributes(const TextAttributes& attributes) { addAttributes(attributes, {0, length_}); }
    void append(const AttributedString& other);
    void append(std::string_view text, const TextAttributes& attributes = {});
    void insert(const AttributedString& other, std::size_t index);
    // The new text takes the attributes of the first replaced character (or of the one before an insertion).
    void replaceCharacters(TextRange range, std::string_view text);
    void deleteCharacters(TextRange range);
    AttributedString substring(TextRange range) const;

    bool operator==(const AttributedString&) const = default;

private:
    TextRange clamp(TextRange r) const;
    // Makes a run boundary at `index`; returns the number of the run that starts there.
    std::size_t split(std::size_t index);
    void coalesce();

    std::string text_;
    std::size_t length_ = 0;
    std::vector<Run> runs_;
};

}  // namespace gfx
