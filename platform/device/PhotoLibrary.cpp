/*
 * Turns a folder of picture files into a list of assets and hands out their bytes on request.
 * assets() reads each candidate file, checks its signature and takes date and place from its EXIF
 * block; requestImageData() later reads the file again by its relative path and examines it more
 * strictly. Nothing is cached between the two, so a file may have changed or vanished in the
 * meantime. The byte inspection works on memory alone and does not need a folder.
 */
#include "device/PhotoLibrary.h"

#include <libexif/exif-data.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <ctime>

#include "base/Files.h"
#include "device/StoreHelpers.h"
#include "gfx/Image.h"
#include "gfx/ImageCodec.h"

namespace device {

namespace {

// Decides by name which files are worth reading; assets() still checks their bytes afterwards.
const std::vector<std::string> kImageExtensions = {".jpg",  ".jpeg", ".png",  ".gif", ".heic",
                                                   ".heif", ".tif",  ".tiff", ".bmp", ".webp"};

std::string entryText(ExifData* exif, ExifIfd ifd, ExifTag tag) {
    ExifEntry* entry = exif_content_get_entry(exif->ifd[ifd], tag);
    if (!entry) return {};
    // Zeroed and passed one byte short, so the text stays terminated; a longer value is cut.
    char buffer[256] = {};
    exif_entry_get_value(entry, buffer, sizeof buffer - 1);
    return buffer;
}

// Seconds east of UTC from an EXIF offset text ("+09:00", "-05:30"); nothing when it is blank or malformed.
std::optional<int> exifOffset(const std::string& text) {
    auto digit = [&](std::size_t i) { return std::isdigit(static_cast<unsigned char>(text[i])) != 0; };
    // The length test must come first, since the other tests index up to text[5]. Characters after
    // the sixth are ignored.
    if (text.size() < 6 || (text[0] != '+' && text[0] != '-') || !digit(1) || !digit(2) || text[3] != ':' ||
        !digit(4) || !digit(5))
        return std::nullopt;
    int hours = (text[1] - '0') * 10 + (text[2] - '0'), minutes = (text[4] - '0') * 10 + (text[5] - '0');
    if (hours > 14 || minutes > 59) return std::nullopt;
    // The sign covers hours and minutes together: "-05:30" gives -(5 * 3600 + 30 * 60) = -19800.
    return (text[0] == '-' ? -1 : 1) * (hours * 3600 + minutes * 60);
}

// Degrees from the three rationals of a GPS coordinate and its reference ("N", "S", "E", "W").
std::optional<double> gpsCoordinate(ExifData* exif, ExifTag valueTag, ExifTag refTag) {
    ExifEntry* entry = exif_content_get_entry(exif->ifd[EXIF_IFD_GPS], valueTag);
    // Format and count are checked before the raw bytes are read below as three rationals.
    if (!entry || entry->format != EXIF_FORMAT_RATIONAL || entry->components < 3) return std::nullopt;
    ExifByteOrder order = exif_data_get_byte_order(exif);
    double parts[3];
    for (int i = 0; i < 3; ++i) {
        // The entry keeps its numbers in the byte order of the file, so the order has to be passed
        // along.
        ExifRational r =
            exif_get_rational(entry->data + i * exif_format_get_size(EXIF_FORMAT_RATIONAL), order);
        if (r.denominator == 0) return std::nullopt;
        parts[i] = static_cast<double>(r.numerator) / r.denominator;
    }
    // 35 degrees, 40 minutes and 30 seconds give 35 + 0.6667 + 0.0083 = 35.675, and -35.675 with
    // the reference "S". Without a reference the value stays positive.
    double degrees = parts[0] + parts[1] / 60 + parts[2] / 3600;
    ExifEntry* ref = exif_content_get_entry(exif->ifd[EXIF_IFD_GPS], refTag);
    if (ref && ref->size >= 1 && (ref->data[0] == 'S' || ref->data[0] == 'W')) degrees = -degrees;
    return degrees;
}

}  // namespace

std::optional<std::string> FolderPhotoLibrary::mimeTypeOfBytes(const base::Data& data) {
    auto b = data.bytes();
    auto n = data.size();
    // Checks the length before comparing, so short input is a plain mismatch. The signature is
    // measured with strlen and therefore cannot contain a zero byte.
    auto starts = [&](const char* magic, std::size_t at = 0) {
        std::size_t len = std::strlen(magic);
        return n >= at + len && std::memcmp(b + at, magic, len) == 0;
    };
    if (n >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF) return "image/jpeg";
    if (starts("\x89PNG\r\n\x1a\n")) return "image/png";
    if (starts("GIF87a") || starts("GIF89a")) return "image/gif";
    if (starts("II*") || starts("MM")) {
        // The number 42 is stored in the byte order that the first letters announce: 42, 0 after
        // "II" and 0, 42 after "MM". Its zero byte is why this is compared by hand.
        if (n >= 4 && ((b[0] == 'I' && b[2] == 42 && b[3] == 0) || (b[0] == 'M' && b[2] == 0 && b[3] == 42)))
            return "image/tiff";
    }
    // Two letters are a weak signature, so the data must also be longer than the 14 byte BMP file
    // header.
    if (starts("BM") && n > 14) return "image/bmp";
    // RIFF is a container for other media as well; the name at offset 8, after the four byte size,
    // tells them apart.
    if (starts("RIFF") && starts("WEBP", 8)) return "image/webp";
    if (gfx::ImageCodec::sniff(std::span(b, n)) == gfx::ImageCodec::Format::heif) return "image/heic";
    return std::nullopt;
}

FolderPhotoLibrary::Exif FolderPhotoLibrary::readExif(const base::Data& data) {
    Exif out;
    std::span<const std::uint8_t> bytes(data.bytes(), data.size());
    // WebP and HEIF keep the block in a chunk or item of their own; libexif reads it behind its "Exif"
    // prefix.
    std::vector<std::uint8_t> block;
    // `block` is declared outside this branch because `bytes` points into it until libexif has
    // parsed the data.
    if (auto tiff = gfx::ImageCodec::exifBlock(bytes)) {
        block.assign({'E', 'x', 'i', 'f', 0, 0});
        block.insert(block.end(), tiff->begin(), tiff->end());
        bytes = block;
    }
    // libexif takes the size as an unsigned int; a larger one would be cut silently by the cast.
    if (bytes.size() > 0xFFFFFFFFu) return out;
    ExifData* exif = exif_data_new_from_data(bytes.data(), static_cast<unsigned int>(bytes.size()));
    if (!exif) return out;
    std::string when = entryText(exif, EXIF_IFD_EXIF, EXIF_TAG_DATE_TIME_ORIGINAL);
    std::tm tm{};
    // 19 characters are the full date and time, so a shortened text is not parsed.
    if (when.size() >= 19 && strptime(when.c_str(), "%Y:%m:%d %H:%M:%S", &tm)) {
        // The camera's clock time; its offset from UTC when the picture says it, else the device's zone.
        if (auto offset = exifOffset(entryText(exif, EXIF_IFD_EXIF, EXIF_TAG_OFFSET_TIME_ORIGINAL))) {
            // timegm reads the clock time as if it were UTC, and subtracting the offset corrects
            // it: 12:00 at "+09:00" loses 32400 seconds and becomes 03:00 UTC.
            out.dateTimeOriginal = static_cast<double>(timegm(&tm)) - *offset;
        } else {
            // A negative value lets mktime work out whether daylight saving time applied then.
            tm.tm_isdst = -1;
            out.dateTimeOriginal = static_cast<double>(std::mktime(&tm));
        }
    }
    auto lat = gpsCoordinate(exif, static_cast<ExifTag>(EXIF_TAG_GPS_LATITUDE),
                             static_cast<ExifTag>(EXIF_TAG_GPS_LATITUDE_REF));
    auto lon = gpsCoordinate(exif, static_cast<ExifTag>(EXIF_TAG_GPS_LONGITUDE),
                             static_cast<ExifTag>(EXIF_TAG_GPS_LONGITUDE_REF));
    // A place needs both halves within range; one alone is dropped.
    if (lat && lon && std::abs(*lat) <= 90 && std::abs(*lon) <= 180) out.location = Location{*lat, *lon};
    exif_data_unref(exif);
    return out;
}

AuthorizationStatus FolderPhotoLibrary::authorizationStatus() const {
    // An empty path stands for no folder chosen yet.
    return folder_.empty() ? AuthorizationStatus::NotDetermined : AuthorizationStatus::Authorized;
}

void FolderPhotoLibrary::requestAccess(AccessCompletion completion) {
    // Answers before returning, without asking the person anything.
    if (completion) completion(!folder_.empty());
}

std::vector<PhotoAsset> FolderPhotoLibrary::assets(bool ascending) const {
    std::vector<PhotoAsset> out;
    for (const auto& file : store::filesIn(folder_, kImageExtensions, true)) {
        auto path = folder_ / file;
        auto bytes = store::readFileInFolder(folder_, file, store::MaxPictureBytes);
        if (!bytes || !mimeTypeOfBytes(*bytes)) continue;  // not a picture, whatever its name says
        PhotoAsset asset;
        asset.localIdentifier = file.generic_string();
        asset.modificationDate = store::modificationTime(path);
        auto exif = readExif(*bytes);
        asset.creationDate = exif.dateTimeOriginal ? exif.dateTimeOriginal : asset.modificationDate;
        asset.location = exif.location;
        out.push_back(std::move(asset));
    }
    // A missing time counts as 0 and so sorts as the oldest. Files with equal times keep the order
    // of the folder listing in both directions.
    std::stable_sort(out.begin(), out.end(), [ascending](const PhotoAsset& a, const PhotoAsset& b) {
        double x = a.modificationDate.value_or(0), y = b.modificationDate.value_or(0);
        return ascending ? x < y : x > y;
    });
    return out;
}

std::optional<ImageData> FolderPhotoLibrary::requestImageData(const PhotoAsset& asset,
                                                              std::string* error) const {
    auto bytes = store::readFileInFolder(folder_, asset.localIdentifier, store::MaxPictureBytes, error);
    if (!bytes) return std::nullopt;
    auto type = mimeTypeOfBytes(*bytes);
    std::span<const std::uint8_t> view(bytes->bytes(), bytes->size());
    auto format = gfx::ImageCodec::sniff(view);
    // Comes before the next check so that a picture this build cannot decode gets its own message
    // instead of "Not a picture".
    if (type && format != gfx::ImageCodec::Format::unknown && !gfx::ImageCodec::canDecode(format)) {
        if (error) *error = "No decoder for " + *type + " on this build";
        return std::nullopt;
    }
    // A picture is one that decodes whole: a signature alone (a text that starts like a JPEG, a cut file) is
    // not.
    if (!type || (format != gfx::ImageCodec::Format::unknown && !gfx::Image::decodesWhole(view))) {
        if (error) *error = "Not a picture";
        return std::nullopt;
    }
    return ImageData{*bytes, *type};
}

std::optional<base::Data> FolderPhotoLibrary::jpegRepresentation(const base::Data& data) const {
    auto image = gfx::Image::decode(data);  // no decoder on this build for other formats
    // A failed decode and a failed encode both end as an empty `jpeg`, so one test covers them.
    auto jpeg = image ? image->jpegData(0.85) : std::nullopt;
    if (!jpeg) return std::nullopt;
    // The date taken and the place travel on in the EXIF block of WebP and HEIF pictures.
    if (auto exif = gfx::ImageCodec::exifBlock(std::span(data.bytes(), data.size())))
        return base::Data(gfx::ImageCodec::withExif(std::move(*jpeg), *exif));
    return base::Data(std::move(*jpeg));
}

}  // namespace device
