/*
 * Makes, shares and frees the counted memory behind a String. A text of its own is one allocation:
 * "abc" takes 16 + 3 + 1 = 20 bytes, and bits_ points at the 'a'. A chunk of 0 in the header keeps
 * the counting in that block; any other value hands it to the arena.
 */
#include "base/String.h"

#include <atomic>
#include <cstring>
#include <limits>
#include <new>
#include <ostream>
#include <stdexcept>

#include "base/ValueArena.h"

namespace base {

// A text of its own: its count, then the header, then the bytes.
struct String::Owned {
    std::atomic<std::size_t> references;
    Header header;
};

namespace {

std::uint32_t checkedSize(std::size_t size) {
    if (size >= std::numeric_limits<std::uint32_t>::max()) throw std::length_error("text too long");
    return static_cast<std::uint32_t>(size);
}

}  // namespace

String::String(std::string_view text) {
    if (text.empty()) return;
    std::uint32_t size = checkedSize(text.size());
    // header() steps back from the bytes, so Owned must end with its header and have no padding
    // after it.
    static_assert(sizeof(Owned) == 16);
    void* memory = ::operator new(sizeof(Owned) + size + 1);
    auto* owned = new (memory) Owned{{1}, {size, 0}};
    char* bytes = reinterpret_cast<char*>(owned + 1);
    std::memcpy(bytes, text.data(), size);
    bytes[size] = '\0';
    bits_ = reinterpret_cast<std::uintptr_t>(bytes);
}

void String::retain() const noexcept {
    if (!bits_) return;
    const char* bytes = text();
    if (std::uint32_t chunk = header()->chunk)
        ValueArena::retain(bytes, chunk);
    else
        (const_cast<Owned*>(reinterpret_cast<const Owned*>(bytes)) - 1)
            ->references.fetch_add(1, std::memory_order_relaxed);
}

// Needs a text that is neither empty nor borrowed, as the destructor checks first, because the
// header is read at once.
void String::release() noexcept {
    const char* bytes = text();
    if (std::uint32_t chunk = header()->chunk) {
        ValueArena::release(bytes, chunk);
    } else {
        auto* owned = const_cast<Owned*>(reinterpret_cast<const Owned*>(bytes) - 1);
        // Acquire-release makes the other holders' earlier use of the bytes happen before the last
        // one frees them.
        if (owned->references.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            owned->~Owned();
            ::operator delete(owned);
        }
    }
    bits_ = 0;
}

std::string String::join(std::string_view a, std::string_view b) {
    std::string out;
    out.reserve(a.size() + b.size());
    out.append(a);
    out.append(b);
    return out;
}

std::ostream& operator<<(std::ostream& out, const String& text) {
    return out << text.view();
}

}  // namespace base
