#include "base/TextHash.h"

#include <chrono>
#include <exception>
#include <random>

namespace base::detail {

std::uint64_t makeTextHashSeed() noexcept {
    try {
        std::random_device device;
        return (std::uint64_t(device()) << 32) ^ device();
    } catch (const std::exception&) {  // no source of randomness: the clock will do
        return static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    }
}

}  // namespace base::detail
