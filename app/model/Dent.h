// One record of the person's archive (mail, message, call, contact, event, photo, document, note, location
// stay, music play, or a record the service made). A thin wrapper around the backend's JSON object: it keeps
// the object, without its top-level nulls, as `values` and derives everything else on demand, so that a
// newer backend can add keys without a change here.
//
// Identity: records are equal when their "dentId" numbers are equal, and hash by "dentId" too.
// Observable keys: "values" (a changed location) and "searchTokens" (a tag added or removed).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/KeyValueObservable.h"
#include "base/Value.h"
#include "model/Coordinate.h"
#include "model/DeetSearchToken.h"

namespace gfx {
class Image;
}

namespace murvel {

class DentContentProvider;
class DentFilter;

class Dent : public base::KeyValueObservable, public std::enable_shared_from_this<Dent> {
public:
    explicit Dent(const base::Dictionary& dictionary);
    virtual ~Dent() = default;
    static std::shared_ptr<Dent> withDictionary(const base::Dictionary& dictionary) {
        return std::make_shared<Dent>(dictionary);
    }
    // The same for an object that nothing else holds or changes (an element of a parsed answer): it is kept
    // as it is when its top level has no null, instead of being copied.
    static std::shared_ptr<Dent> withAnswerObject(const base::Dictionary& object);

    const base::Dictionary& values() const { return values_; }
    void setValues(base::Dictionary values);
    const std::optional<base::Data>& contentData() const { return contentData_; }
    void setContentData(std::optional<base::Data> data) { contentData_ = std::move(data); }

    // Content, pictures and sharing. Pictures and failures are answered on the main queue (an embedded
    // picture at once, on the caller's thread); content on the content store's thread, which also sets
    // contentData. Each request holds the record until it answers and hands it back to the caller.
    using ImageCompletion = std::function<void(std::shared_ptr<gfx::Image> image, std::shared_ptr<Dent> dent)>;
    using ImageFailure = std::function<void(std::shared_ptr<Dent> dent)>;
    using ContentCompletion = std::function<void(const std::optional<base::Data>& data, std::shared_ptr<Dent> dent,
                                                 const std::optional<std::string>& contentType)>;
    // The picture carried in the record ("imageType" "image/..." with "image" in base64), or nothing.
    std::shared_ptr<gfx::Image> personImage() const;
    // values "content" read as a picture, or nothing.
    std::shared_ptr<gfx::Image> photo() const;
    // values "content" decoded, for a "contentType" of "text/..."; nothing otherwise.
    std::optional<base::Data> textData() const;
    // The embedded picture, else the thumbnail object ("imageURL", "imageDigest"); failure when neither
    // gives a picture.
    void requestThumbnailImageWithCompletion(ImageCompletion completion, ImageFailure failure);
    void requestImageWithCompletion(ImageCompletion completion, ImageFailure failure = nullptr) {
        requestThumbnailImageWithCompletion(std::move(completion), std::move(failure));
    }
    // The content object ("contentURL", "digest") as a picture; nothing without those keys.
    void requestFullsizeImageWithCompletion(ImageCompletion completion);
    // The icon of the record's kind of source ("providerTypeImageURL", "providerTypeImageDigest").
    void requestProviderTypeIconWithCompletion(ImageCompletion completion);
    // The decrypted content object, with "actualContentType" (when text) or "dentContentType" as its type.
    void requestContentWithCompletion(ContentCompletion completion);
    void refreshDentWithCompletion(const std::function<void()>&) {}  // records are not refreshed in place

    // The filter that selects this record (and its sub-records when it has a title).
    std::shared_ptr<DentFilter> dentFilter() const;
    // The record's category alone.
    std::vector<std::string> categories() const;
    // The share-sheet item of this record.
    std::shared_ptr<DentContentProvider> activityItemProvider();
    std::optional<std::string> abbreviatedName() const { return std::nullopt; }
    std::optional<std::string> itemInfo() const { return std::nullopt; }
    bool hasContactData() const { return false; }

    // Runs of consecutive records of the same local day; records without a date form sections without a day.
    struct DaySection {
        std::optional<double> day;
        std::vector<std::shared_ptr<Dent>> dents;
    };
    static std::vector<DaySection> groupDentsByDays(const std::vector<std::shared_ptr<Dent>>& dents);

    // Identity, equality, copies.
    base::Value identity() const { return values_.get("id"); }
    base::Value dentId() const { return values_.get("dentId"); }
    std::uint64_t hash() const;
    bool isEqual(const Dent& other) const;
    friend bool operator==(const Dent& a, const Dent& b) { return a.isEqual(b); }
    bool isContentEqualToDent(const Dent& other) const { return values_ == other.values_; }
    // A plain record (whatever this object's class) with a copy of `values` and the same content data.
    std::shared_ptr<Dent> copy() const;
    // "<%p> ID:%@ (%@ - %@)": address, "dentId", the local date and time or "?", "dentContentType".
    std::string description() const;

    // Time, in seconds since 1970.
    std::optional<double> timestamp() const;
    std::optional<double> date() const { return timestamp(); }
    std::uint64_t rawTimestamp() const;
    std::optional<double> timestampMonth() const;  // start of the record's month, local calendar
    std::optional<double> timestampDay() const;    // start of the record's day, local calendar
    std::optional<double> lastUpdated() const;
    std::string dateDescription() const { return ageString(timestamp()); }
    std::string lastUpdatedDescription() const { return ageString(lastUpdated()); }
    // "just now", "%0.0f secs ago" ... "%0.0f weeks ago", else the medium date.
    static std::string ageString(std::optional<double> date);

    // Location.
    bool hasLocation() const;
    Coordinate coordinate() const;
    void setCoordinate(Coordinate coordinate);
    void removeLocation();
    bool hasLocationOrigin() const;
    Coordinate locationOrigin() const;

    // Names and plain accessors (nothing when absent).
    std::optional<std::string> title() const { return text("title"); }
    std::optional<std::string> name() const { return text("name"); }
    std::optional<std::string> documentName() const { return name(); }
    std::optional<std::string> displayName() const { return text("displayName"); }
    std::optional<std::string> contentType() const { return text("contentType"); }
    std::optional<std::string> dentContentType() const { return text("dentContentType"); }
    std::optional<std::string> actualContentType() const { return text("actualContentType"); }
    base::Value artists() const { return values_.get("artists"); }
    std::optional<std::string> playlistName() const { return text("playlist"); }
    base::Value enabled() const { return values_.get("enabled"); }
    std::optional<std::string> uuid() const { return text("uuid"); }
    std::optional<std::string> digest() const { return text("digest"); }
    std::optional<std::string> imageDigest() const { return text("imageDigest"); }
    std::optional<std::string> perceptualHash() const { return text("perceptualHash"); }
    base::Value aspectRatio() const { return values_.get("aspectRatio"); }
    std::optional<std::string> imageURL() const { return text("imageURL"); }
    std::optional<std::string> contentURL() const { return text("contentURL"); }
    std::optional<std::string> providerTypeName() const { return text("providerTypeName"); }
    std::optional<base::Array> subItemIds() const { return values_.getArray("subdents"); }
    bool mentioned() const { return values_.get("mentioned").boolValue(); }

    // The record's tags: tokens of the kept deet types, built from values "searchTokens" on first read.
    const std::vector<DeetSearchTokenPtr>& searchTokens() const;
    void addSearchTokenWithDeetType(const std::string& deetType, const std::string& value,
                                    const std::string& displayValue);
    void removeSearchTokenWithDeetType(const std::string& deetType, const std::string& value);
    bool hasSearchToken(const SearchToken& token) const;

    // Phone number of a message or call record whose title reads "From: <number>" or "To: <number>".
    std::optional<std::string> fromPhoneNumber() const;
    static bool isValidPhoneNumber(const std::optional<std::string>& text);

protected:
    std::optional<std::string> text(std::string_view key) const;

private:
    base::Dictionary values_;
    mutable std::optional<std::vector<DeetSearchTokenPtr>> searchTokens_;
    std::optional<base::Data> contentData_;
};

using DentPtr = std::shared_ptr<Dent>;

}  // namespace murvel
