#include "services/ServiceSignInController.h"

#include <charconv>
#include <cstdint>

namespace murvel {

base::Array ServiceSignInController::stringKeysToNumberArray(const base::Dictionary& dictionary) {
    base::Array numbers;
    for (const auto& key : dictionary.keys()) {
        std::int64_t value = 0;
        const char* first = key.data();
        std::from_chars(first, first + key.size(), value);  // leading digits; 0 for a text that is no number
        numbers.push_back(value);
    }
    return numbers;
}

}  // namespace murvel
