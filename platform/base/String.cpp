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
    static_assert(sizeof(Owned) == 16);
    void* memory = ::operator new(sizeof(Owned) + size + 1);
    auto* owned = new (memory) Owned{{1}, {size, 0}};
    char* bytes = reinterpret_cast<char*>(owned + 1);
    std::memcpy(bytes, text.data(), size);
    bytes[size] = '\0';
    text_ = bytes;
}

String String::inArena(ValueArena& arena, std::string_view text) {
    String result;
    if (text.empty()) return result;
    std::uint32_t size = checkedSize(text.size());
    void* chunk;
    char* piece = static_cast<char*>(arena.allocateShared(sizeof(Header) + size + 1, chunk));
    char* bytes = piece + sizeof(Header);
    new (piece) Header{size, static_cast<std::uint32_t>(bytes - static_cast<char*>(chunk))};
    std::memcpy(bytes, text.data(), size);
    bytes[size] = '\0';
    result.text_ = bytes;
    return result;
}

void String::retain() const noexcept {
    if (!text_) return;
    if (std::uint32_t chunk = header()->chunk)
        ValueArena::retainChunk(const_cast<char*>(text_) - chunk);
    else
        (const_cast<Owned*>(reinterpret_cast<const Owned*>(text_)) - 1)->references.fetch_add(1, std::memory_order_relaxed);
}

void String::release() noexcept {
    if (!text_) return;
    if (std::uint32_t chunk = header()->chunk) {
        ValueArena::releaseChunk(const_cast<char*>(text_) - chunk);
    } else {
        auto* owned = const_cast<Owned*>(reinterpret_cast<const Owned*>(text_) - 1);
        if (owned->references.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            owned->~Owned();
            ::operator delete(owned);
        }
    }
    text_ = nullptr;
}

std::string String::join(std::string_view a, std::string_view b) {
    std::string out;
    out.reserve(a.size() + b.size());
    out.append(a);
    out.append(b);
    return out;
}

std::ostream& operator<<(std::ostream& out, const String& text) { return out << text.view(); }

}  // namespace base
