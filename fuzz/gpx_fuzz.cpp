// A GPX track for the location stand-in: any bytes into timed fixes, each on the globe.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "device/LocationManager.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    if (auto fixes = device::GpxLocationManager::parseTrack(text))
        for (const auto& fix : *fixes)
            if (!(std::abs(fix.latitude) <= 90 && std::abs(fix.longitude) <= 180) ||
                !std::isfinite(fix.timestamp))
                std::abort();
    return 0;
}
