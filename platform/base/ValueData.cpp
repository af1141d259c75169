// Data: bytes shared between copies until one of them changes.
#include "base/Value.h"

#include <atomic>
#include <functional>
#include <string>
#include <utility>

#include "base/Assert.h"

namespace base {

namespace {

// Bytes live in a counted Buffer that copies of a Data share, and append() gives a handle its own
// Buffer before writing if others share it. A null buffer_ stands for no bytes; every path that
// makes a Buffer first checks that there is something to put in it.
const std::uint8_t kNoBytes = 0;

}  // namespace

struct Data::Buffer {
    explicit Buffer(std::string b) : bytes(std::move(b)) {}

    std::atomic<std::size_t> references{1};
    std::string bytes;
};

Data::Data(const void* bytes, std::size_t size) {
    if (size > 0) buffer_ = new Buffer(std::string(static_cast<const char*>(bytes), size));
}

Data::Data(std::string_view bytes) : Data(bytes.data(), bytes.size()) {}

Data::Data(std::vector<std::uint8_t> bytes) : Data(bytes.data(), bytes.size()) {}

Data Data::adopting(std::string&& bytes) {
    Data data;
    // The string's storage is taken over instead of copied.
    if (!bytes.empty()) data.buffer_ = new Buffer(std::move(bytes));
    return data;
}

Data::Data(const Data& other) noexcept : buffer_(other.buffer_) {
    // Relaxed is enough: `other` already keeps the buffer alive.
    if (buffer_) buffer_->references.fetch_add(1, std::memory_order_relaxed);
}

Data& Data::operator=(const Data& other) noexcept {
    Data copy(other);
    // The old buffer leaves with `copy`, so self-assignment only raises and lowers the count.
    std::swap(buffer_, copy.buffer_);
    return *this;
}

Data& Data::operator=(Data&& other) noexcept {
    Data taken(std::move(other));
    std::swap(buffer_, taken.buffer_);
    return *this;
}

Data::~Data() {
    if (buffer_ && buffer_->references.fetch_sub(1, std::memory_order_acq_rel) == 1) delete buffer_;
}

const std::uint8_t* Data::bytes() const {
    // Empty data still gives a valid address, though none of its bytes may be used.
    return buffer_ ? reinterpret_cast<const std::uint8_t*>(buffer_->bytes.data()) : &kNoBytes;
}

std::size_t Data::size() const {
    return buffer_ ? buffer_->bytes.size() : 0;
}

std::string_view Data::view() const {
    return buffer_ ? std::string_view(buffer_->bytes) : std::string_view();
}

std::string Data::toString() const {
    return std::string(view());
}

std::vector<std::uint8_t> Data::toVector() const {
    return std::vector<std::uint8_t>(bytes(), bytes() + size());
}

void Data::append(const void* bytes, std::size_t size) {
    if (size == 0) return;
    if (!buffer_) {
        buffer_ = new Buffer(std::string(static_cast<const char*>(bytes), size));
        return;
    }
    // With two handles on "ab", appending "c" through one moves it to a new buffer of count 1; the
    // other keeps "ab".
    if (buffer_->references.load(std::memory_order_acquire) > 1)
        *this = Data(buffer_->bytes);  // copy on write
    buffer_->bytes.append(static_cast<const char*>(bytes), size);
}

Data Data::subdata(std::size_t offset, std::size_t length) const {
    // Subtracting avoids the overflow of offset + length: for size 10 and offset 8, a length of 3
    // fails against 2.
    MURVEL_ASSERT(offset <= size() && length <= size() - offset, "subdata range out of bounds");
    return Data(bytes() + offset, length);
}

bool operator==(const Data& a, const Data& b) {
    return a.buffer_ == b.buffer_ || a.view() == b.view();
}

std::size_t Data::hash() const {
    return std::hash<std::string_view>{}(view());
}

}  // namespace base
