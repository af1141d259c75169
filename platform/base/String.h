// An immutable UTF-8 text that copies cheaply: the text of string values and of dictionary keys.
//
// A String is one pointer to shared, NUL-terminated bytes with a reference count; copying it shares the
// bytes. Texts made by a reader that builds a whole tree (a JSON document) live in the memory of a
// ValueArena, so that reading a document makes no heap allocation per text. The reader's texts are
// *borrowed*: they count nothing and cost nothing to destroy, because the container that holds them holds
// their document open; a copy of one counts on the document like any other. A borrowed text is only ever
// moved within its container (containers give no mutable access to their elements), so it cannot outlive it.
//
// It reads like a const std::string: size(), data(), c_str(), find(), substr()..., comparisons and `+` with
// std::string, std::string_view and C strings, and it converts implicitly to std::string and
// std::string_view.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>

namespace base {

class ValueArena;

class String {
public:
    using size_type = std::size_t;
    using value_type = char;
    using const_iterator = const char*;
    using iterator = const char*;
    static constexpr size_type npos = std::string_view::npos;

    String() noexcept = default;
    // There is no implicit conversion from std::string (it would make `c ? *text : std::string()` ambiguous):
    // one converts through std::string_view where a String is expected, and explicitly otherwise.
    String(std::string_view text);
    explicit String(const std::string& text) : String(std::string_view(text)) {}
    String(const char* text) : String(std::string_view(text)) {}
    String(const char* text, size_type size) : String(std::string_view(text, size)) {}
    // A borrowed text in memory of `arena` (see above), with `prefix` bytes of the reader's own before it
    // (at data() - 8 - prefix). With `ascii`, also tells whether every byte is below 0x80. (In ValueArena.h.)
    static String borrowedInArena(ValueArena& arena, std::string_view text, std::size_t prefix = 0,
                                  bool* ascii = nullptr);

    // The same text, borrowed again: for readers that hold it in another container of the same document.
    String borrowed() const noexcept {
        String result;
        result.bits_ = bits_ ? bits_ | kBorrowed : 0;
        return result;
    }

    bool isBorrowed() const noexcept { return (bits_ & kBorrowed) != 0; }

    String(const String& other) noexcept : bits_(other.bits_ & ~kBorrowed) { retain(); }
    String(String&& other) noexcept : bits_(other.bits_) { other.bits_ = 0; }
    String& operator=(const String& other) noexcept {
        String copy(other);
        swap(copy);
        return *this;
    }
    String& operator=(String&& other) noexcept {
        String taken(std::move(other));
        swap(taken);
        return *this;
    }
    ~String() {
        if (bits_ != 0 && (bits_ & kBorrowed) == 0) release();
    }
    void swap(String& other) noexcept { std::swap(bits_, other.bits_); }

    size_type size() const noexcept { return bits_ ? header()->size : 0; }
    size_type length() const noexcept { return size(); }
    bool empty() const noexcept { return size() == 0; }
    const char* data() const noexcept { return bits_ ? text() : ""; }
    const char* c_str() const noexcept { return data(); }
    const char* begin() const noexcept { return data(); }
    const char* end() const noexcept { return data() + size(); }
    char operator[](size_type i) const noexcept { return data()[i]; }
    char front() const noexcept { return data()[0]; }
    char back() const noexcept { return data()[size() - 1]; }

    std::string_view view() const noexcept { return std::string_view(data(), size()); }
    std::string str() const { return std::string(data(), size()); }
    operator std::string_view() const noexcept { return view(); }
    operator std::string() const { return str(); }

    std::string substr(size_type pos = 0, size_type n = npos) const {
        return std::string(view().substr(pos, n));
    }
    size_type find(std::string_view s, size_type pos = 0) const noexcept { return view().find(s, pos); }
    size_type find(char c, size_type pos = 0) const noexcept { return view().find(c, pos); }
    size_type rfind(std::string_view s, size_type pos = npos) const noexcept { return view().rfind(s, pos); }
    size_type rfind(char c, size_type pos = npos) const noexcept { return view().rfind(c, pos); }
    size_type find_first_of(std::string_view s, size_type pos = 0) const noexcept {
        return view().find_first_of(s, pos);
    }
    size_type find_last_of(std::string_view s, size_type pos = npos) const noexcept {
        return view().find_last_of(s, pos);
    }
    size_type find_first_not_of(std::string_view s, size_type pos = 0) const noexcept {
        return view().find_first_not_of(s, pos);
    }
    size_type find_last_not_of(std::string_view s, size_type pos = npos) const noexcept {
        return view().find_last_not_of(s, pos);
    }
    bool starts_with(std::string_view s) const noexcept { return view().starts_with(s); }
    bool starts_with(char c) const noexcept { return view().starts_with(c); }
    bool ends_with(std::string_view s) const noexcept { return view().ends_with(s); }
    bool ends_with(char c) const noexcept { return view().ends_with(c); }
    int compare(std::string_view s) const noexcept { return view().compare(s); }

    friend bool operator==(const String& a, const String& b) noexcept {
        return (a.bits_ | kBorrowed) == (b.bits_ | kBorrowed) || a.view() == b.view();
    }
    friend bool operator==(const String& a, std::string_view b) noexcept { return a.view() == b; }
    friend bool operator==(const String& a, const std::string& b) noexcept { return a.view() == b; }
    friend bool operator==(const String& a, const char* b) noexcept { return a.view() == b; }
    friend std::strong_ordering operator<=>(const String& a, const String& b) noexcept {
        return a.view() <=> b.view();
    }
    friend std::strong_ordering operator<=>(const String& a, std::string_view b) noexcept {
        return a.view() <=> b;
    }
    friend std::strong_ordering operator<=>(const String& a, const std::string& b) noexcept {
        return a.view() <=> std::string_view(b);
    }
    friend std::strong_ordering operator<=>(const String& a, const char* b) noexcept {
        return a.view() <=> std::string_view(b);
    }

    friend std::string operator+(const String& a, const String& b) { return join(a.view(), b.view()); }
    friend std::string operator+(const String& a, std::string_view b) { return join(a.view(), b); }
    friend std::string operator+(std::string_view a, const String& b) { return join(a, b.view()); }
    friend std::string operator+(const String& a, const std::string& b) { return join(a.view(), b); }
    friend std::string operator+(const std::string& a, const String& b) { return join(a, b.view()); }
    friend std::string operator+(std::string&& a, const String& b) { return std::move(a.append(b.view())); }
    friend std::string operator+(const String& a, const char* b) { return join(a.view(), b); }
    friend std::string operator+(const char* a, const String& b) { return join(a, b.view()); }
    friend std::string operator+(const String& a, char b) { return join(a.view(), std::string_view(&b, 1)); }
    friend std::string operator+(char a, const String& b) { return join(std::string_view(&a, 1), b.view()); }

private:
    // Precedes the bytes. `chunk` is the distance back to the arena chunk of the text's document, or 0 for a
    // text of its own, whose count precedes the header.
    struct Header {
        std::uint32_t size;
        std::uint32_t chunk;
    };
    struct Owned;
    static constexpr std::uintptr_t kBorrowed = 1;

    const char* text() const noexcept { return reinterpret_cast<const char*>(bits_ & ~kBorrowed); }
    const Header* header() const noexcept { return reinterpret_cast<const Header*>(text()) - 1; }
    void retain() const noexcept;
    void release() noexcept;
    static std::string join(std::string_view a, std::string_view b);

    std::uintptr_t bits_ = 0;  // the bytes' address (0 for the empty text), and kBorrowed
};

std::ostream& operator<<(std::ostream& out, const String& text);

}  // namespace base

template <>
struct std::hash<base::String> {
    std::size_t operator()(const base::String& s) const noexcept {
        return std::hash<std::string_view>{}(s.view());
    }
};
