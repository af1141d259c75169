// A vCard file of the contacts folder: any bytes into cards, each with a key and names and values as text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "device/ContactStore.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    for (const auto& card : device::FolderContactStore::parseCards(text, "fuzz.vcf", 1000.0)) {
        if (card.key.empty() || !card.contact.modificationDate) std::abort();
        if (card.contact.compositeName && card.contact.compositeName->empty()) std::abort();
    }
    return 0;
}
