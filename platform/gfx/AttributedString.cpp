/*
 * Keeps text as UTF-8 beside a list of attribute runs measured in UTF-16 units, so text edits
 * convert their offsets while run edits do not. An edit clamps its range, splits runs at the
 * boundaries, changes the whole runs between them and then coalesces. Between calls the runs are
 * in order, without gaps or empty entries, and their lengths add up to length_.
 */
#include "gfx/AttributedString.h"

#include "base/Text.h"

#include <algorithm>

namespace gfx {

// An unset attribute means "leave as it is", so merging cannot remove one; setAttributes() can. A
// strikethrough of false or a kern of 0 counts as set and does replace.
void TextAttributes::merge(const TextAttributes& o) {
    if (o.font) font = o.font;
    if (o.foregroundColor) foregroundColor = o.foregroundColor;
    if (o.backgroundColor) backgroundColor = o.backgroundColor;
    if (o.paragraphStyle) paragraphStyle = o.paragraphStyle;
    if (o.underlineStyle) underlineStyle = o.underlineStyle;
    if (o.underlineColor) underlineColor = o.underlineColor;
    if (o.strikethrough) strikethrough = o.strikethrough;
    if (o.strikethroughColor) strikethroughColor = o.strikethroughColor;
    if (o.link) link = o.link;
    if (o.baselineOffset) baselineOffset = o.baselineOffset;
    if (o.kern) kern = o.kern;
    if (o.attachment) attachment = o.attachment;
}

// The length is taken from the repaired text, which relies on text_ being declared before length_.
// Empty text gets no run, so its attributes are not kept.
AttributedString::AttributedString(std::string_view text, const TextAttributes& attributes)
    : text_(base::repairUTF8(text)), length_(base::utf16Length(text_)) {
    if (length_ > 0) runs_.push_back({{0, length_}, attributes});
}

AttributedString AttributedString::withAttachment(std::shared_ptr<Image> image, const Rect& bounds) {
    TextAttributes attributes;
    attributes.attachment = std::make_shared<TextAttachment>(TextAttachment{std::move(image), bounds});
    return AttributedString("\xEF\xBF\xBC", attributes);  // U+FFFC OBJECT REPLACEMENT CHARACTER
}

TextRange AttributedString::clamp(TextRange r) const {
    // Boundaries inside a surrogate pair move to the start of its character.
    auto snap = [this](std::size_t i) {
        i = std::min(i, length_);
        return base::utf16OffsetFromUtf8(text_, base::utf8OffsetFromUtf16(text_, i));
    };
    // The test avoids adding first, which could wrap. With 10 units, location 8 and the largest
    // possible length, the end becomes 10 and the result is {8, 2}. A range covering only the
    // first half of a surrogate pair comes out empty.
    std::size_t start = snap(r.location);
    std::size_t end = snap(r.location > length_ || r.length > length_ - std::min(r.location, length_)
                               ? length_
                               : r.location + r.length);
    return {start, end > start ? end - start : 0};
}

// With runs {0,5} and {5,3}, split(2) leaves {0,2}, {2,3}, {5,3} and returns 1. split(5) changes
// nothing and returns 1, and split(8) returns 2, one past the last run, which suits callers as an
// end position.
std::size_t AttributedString::split(std::size_t index) {
    auto it = std::upper_bound(runs_.begin(), runs_.end(), index,
                               [](std::size_t i, const Run& run) { return i < run.range.location; });
    if (it == runs_.begin()) return 0;
    std::size_t k = static_cast<std::size_t>(it - runs_.begin()) - 1;
    Run& run = runs_[k];
    if (run.range.location == index) return k;
    if (index >= run.range.end()) return k + 1;
    Run tail{{index, run.range.end() - index}, run.attributes};
    run.range.length = index - run.range.location;
    runs_.insert(runs_.begin() + static_cast<std::ptrdiff_t>(k) + 1, tail);
    return k + 1;
}

void AttributedString::coalesce() {
    std::vector<Run> merged;
    for (Run& run : runs_) {
        if (run.range.length == 0) continue;
        // Attachments compare by pointer, so two made separately stay in separate runs even when
        // they show the same image.
        if (!merged.empty() && merged.back().attributes == run.attributes)
            merged.back().range.length += run.range.length;
        else
            merged.push_back(std::move(run));
    }
    runs_ = std::move(merged);
}

TextAttributes AttributedString::attributesAt(std::size_t index, TextRange* effectiveRange) const {
    auto it = std::upper_bound(runs_.begin(), runs_.end(), index,
                               [](std::size_t i, const Run& run) { return i < run.range.location; });
    if (index >= length_ || it == runs_.begin()) {
        if (effectiveRange) *effectiveRange = {length_, 0};
        return {};
    }
    const Run& run = *(it - 1);
    if (effectiveRange) *effectiveRange = run.range;
    return run.attributes;
}

void AttributedString::setAttributes(const TextAttributes& attributes, TextRange range) {
    TextRange r = clamp(range);
    if (r.length == 0) return;
    // The lower boundary must be split first: splitting there can add a run, which would make an
    // index already found for the upper one too small by one.
    std::size_t first = split(r.location), last = split(r.end());
    for (std::size_t k = first; k < last; ++k) runs_[k].attributes = attributes;
    coalesce();
}

void AttributedString::addAttributes(const TextAttributes& attributes, TextRange range) {
    TextRange r = clamp(range);
    if (r.length == 0) return;
    std::size_t first = split(r.location), last = split(r.end());
    for (std::size_t k = first; k < last; ++k) runs_[k].attributes.merge(attributes);
    coalesce();
}

void AttributedString::append(const AttributedString& other) {
    insert(other, length_);
}

void AttributedString::append(std::string_view text, const TextAttributes& attributes) {
    append(AttributedString(text, attributes));
}

void AttributedString::insert(const AttributedString& other, std::size_t index) {
    if (other.empty()) return;
    index = clamp({index, 0}).location;
    // The byte offset is worked out from the text as it was before the insertion.
    text_.insert(base::utf8OffsetFromUtf16(text_, index), other.text_);
    std::size_t at = split(index);
    // Inserting 3 units at 2 into a single run {0,5} splits it into {0,2} and {2,3}; the tail
    // moves to {5,3} and the new run lands at {2,3}.
    for (std::size_t k = at; k < runs_.size(); ++k) runs_[k].range.location += other.length_;
    std::vector<Run> inserted = other.runs_;
    for (Run& run : inserted) run.range.location += index;
    runs_.insert(runs_.begin() + static_cast<std::ptrdiff_t>(at), inserted.begin(), inserted.end());
    length_ += other.length_;
    coalesce();
}

void AttributedString::deleteCharacters(TextRange range) {
    TextRange r = clamp(range);
    if (r.length == 0) return;
    // Both byte offsets are needed before the text changes, since they are found by reading it.
    std::size_t b0 = base::utf8OffsetFromUtf16(text_, r.location),
                b1 = base::utf8OffsetFromUtf16(text_, r.end());
    std::size_t first = split(r.location), last = split(r.end());
    runs_.erase(runs_.begin() + static_cast<std::ptrdiff_t>(first),
                runs_.begin() + static_cast<std::ptrdiff_t>(last));
    for (std::size_t k = first; k < runs_.size(); ++k) runs_[k].range.location -= r.length;
    text_.erase(b0, b1 - b0);
    length_ -= r.length;
    coalesce();
}

void AttributedString::replaceCharacters(TextRange range, std::string_view text) {
    TextRange r = clamp(range);
    std::size_t from = r.length > 0 ? r.location : (r.location > 0 ? r.location - 1 : 0);
    // Read before the deletion, which may remove the run that holds them. An insertion at 0 takes
    // those of the first character, and an empty string gives none.
    TextAttributes attributes = attributesAt(from);
    deleteCharacters(r);
    insert(AttributedString(text, attributes), r.location);
}

AttributedString AttributedString::substring(TextRange range) const {
    TextRange r = clamp(range);
    AttributedString out;
    out.text_ = base::utf16Substring(text_, r.location, r.length);
    out.length_ = r.length;
    for (const Run& run : runs_) {
        // Each run is cut to the range and moved to start from 0: {0,5} and {5,3} cut to {3,4}
        // give {0,2} and {2,2}. Neighbours still differ, so no coalescing is needed.
        std::size_t start = std::max(run.range.location, r.location),
                    end = std::min(run.range.end(), r.end());
        if (end > start) out.runs_.push_back({{start - r.location, end - start}, run.attributes});
    }
    return out;
}

}  // namespace gfx
