// A picture of the photos folder: any bytes into their type by signature and their EXIF time and place.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "device/PhotoLibrary.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    base::Data bytes(data, size);
    device::FolderPhotoLibrary::mimeTypeOfBytes(bytes);
    auto exif = device::FolderPhotoLibrary::readExif(bytes);
    if (exif.location &&
        !(std::abs(exif.location->latitude) <= 90 && std::abs(exif.location->longitude) <= 180))
        std::abort();
    if (exif.dateTimeOriginal && !std::isfinite(*exif.dateTimeOriginal)) std::abort();
    return 0;
}
