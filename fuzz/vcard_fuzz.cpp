// A jCard: any bytes into vCard text, which is either nothing or begins and ends as a vCard does.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "ViewControllers/viewers/JCardToVCardConverter.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto card = murvel::JCardToVCardConverter::convertJCardToVCard(base::Data(data, size));
    if (card && (card->rfind("BEGIN:VCARD\n", 0) != 0 || card->size() < 10 ||
                 card->compare(card->size() - 10, 10, "END:VCARD\n") != 0))
        std::abort();
    return 0;
}
