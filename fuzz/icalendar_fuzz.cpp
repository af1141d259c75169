// An iCalendar file of the calendars folder: any bytes into the events of a wide span, recurrences expanded.
// Every event ends no earlier than it starts and lies in the span.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "device/CalendarStore.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    constexpr double from = 0, to = 4102444800;  // 1970 to 2100
    for (const auto& e : device::FolderCalendarStore::parseCalendar(text, from, to)) {
        if (e.endDate < e.startDate || e.endDate < from || e.startDate > to || e.externalIdentifier.empty())
            std::abort();
    }
    return 0;
}
