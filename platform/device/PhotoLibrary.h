// The photo library: image assets with a local identifier, creation and modification times and a place,
// and their image data with its MIME type.
//
// FolderPhotoLibrary reads a folder tree of pictures. An asset's id is its path relative to the folder; its
// creation time is the EXIF DateTimeOriginal (at its OffsetTimeOriginal when the picture has one, else in the
// device's zone), else the file's modification time; its place comes from the EXIF GPS entries. The MIME type
// is taken from the bytes' signature, never from the file name. Only regular files inside the folder are read
// (symbolic links are not followed), each of at most store::MaxPictureBytes; image data is given only for
// bytes that decode whole and did not change while read.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/Value.h"
#include "device/Authorization.h"
#include "device/Placemark.h"

namespace device {

struct PhotoAsset {
    std::string localIdentifier;
    std::optional<double> creationDate;
    std::optional<double> modificationDate;
    std::optional<Location> location;
};

struct ImageData {
    base::Data data;
    std::string mimeType;  // "image/jpeg", "image/png", ...
};

class PhotoLibrary {
public:
    virtual ~PhotoLibrary() = default;
    virtual AuthorizationStatus authorizationStatus() const = 0;
    virtual void requestAccess(AccessCompletion completion) = 0;
    // Every image asset, sorted by modification time (oldest first when `ascending`).
    virtual std::vector<PhotoAsset> assets(bool ascending) const = 0;
    // The asset's current image data; nothing and `error` set when it cannot be had.
    virtual std::optional<ImageData> requestImageData(const PhotoAsset& asset, std::string* error) const = 0;
    // The first image of `data` encoded as JPEG, keeping its metadata; nothing when it cannot be decoded.
    virtual std::optional<base::Data> jpegRepresentation(const base::Data& data) const = 0;
};

class FolderPhotoLibrary : public PhotoLibrary {
public:
    explicit FolderPhotoLibrary(std::filesystem::path folder) : folder_(std::move(folder)) {}

    AuthorizationStatus authorizationStatus() const override;
    void requestAccess(AccessCompletion completion) override;
    std::vector<PhotoAsset> assets(bool ascending) const override;
    std::optional<ImageData> requestImageData(const PhotoAsset& asset, std::string* error) const override;
    std::optional<base::Data> jpegRepresentation(const base::Data& data) const override;

    // The MIME type of image bytes by their signature; nothing for bytes that are no known image.
    static std::optional<std::string> mimeTypeOfBytes(const base::Data& data);
    // Creation time and place from the EXIF block of JPEG, TIFF, WebP or HEIF bytes.
    struct Exif {
        std::optional<double> dateTimeOriginal;
        std::optional<Location> location;
    };
    static Exif readExif(const base::Data& data);

private:
    std::filesystem::path folder_;
};

}  // namespace device
