// One record of the person's archive (mail, message, call, contact, event, photo, document, note, location
// stay, music play, or a record the service made). A thin wrapper around the backend's JSON object: it keeps
// the object, without its top-level nulls, as `values` and derives everything else on demand, so that a
// newer backend can add keys without a change here.
//
// Identity: records are equal when their "dentId" numbers are equal, and hash by "dentId" too.
// Observable keys: "values" (a changed location) and "searchTokens" (a tag added or removed).
//
// A record is an item of the action wheel: its title, colour and icons, its thumbnail as the picture, its own
// filter (merged into the current one on drill-down), its tags, its share item and its content.
//
// The class is written in four files: Dent.cpp (the values, identity, time, location, tags, the wheel's
// filter, the day sections), DentPresentation.cpp (category, kind, icons, colour), DentContentText.cpp (the
// content read as text, the summary) and DentRequests.cpp (pictures, content and the share item).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "Vello/AnswerDelivery.h"
#include "base/KeyValueObservable.h"
#include "base/Value.h"
#include "gfx/Color.h"
#include "model/Coordinate.h"
#include "model/DeetSearchToken.h"
#include "model/WheelActionItem.h"

namespace gfx {
class Image;
}

namespace murvel {

class DentContentProvider;
class DentFilter;
class ProviderType;

class Dent : public base::KeyValueObservable, public WheelActionItem {
public:
    explicit Dent(const base::Dictionary& dictionary);
    // Keeps `object` itself (see withAnswerObject).
    struct AnswerObject {};
    Dent(base::Dictionary object, AnswerObject);
    virtual ~Dent() = default;
    static std::shared_ptr<Dent> withDictionary(const base::Dictionary& dictionary) {
        return std::make_shared<Dent>(dictionary);
    }
    // The same for an object that nothing else holds or changes (an element of a parsed answer): it is kept
    // instead of being copied, and loses the null entries of its top level where it is.
    static std::shared_ptr<Dent> withAnswerObject(base::Dictionary object);

    const base::Dictionary& values() const { return values_; }
    void setValues(base::Dictionary values);
    // A copy (the bytes are shared): content is set on the content store's thread while views read it.
    std::optional<base::Data> contentData() const {
        std::lock_guard hold(contentLock_);
        return contentData_;
    }
    void setContentData(std::optional<base::Data> data) {
        std::lock_guard hold(contentLock_);
        contentData_ = std::move(data);
    }

    // Content, pictures and sharing. Pictures and failures are answered on the main queue (an embedded
    // picture at once, on the caller's thread); content on the content store's thread, which also sets
    // contentData. Each request holds the record until it answers and hands it back to the caller.
    using DentImageCompletion =
        std::function<void(std::shared_ptr<gfx::Image> image, std::shared_ptr<Dent> dent)>;
    using DentImageFailure = std::function<void(std::shared_ptr<Dent> dent)>;
    using DentContentCompletion =
        std::function<void(const std::optional<base::Data>& data, std::shared_ptr<Dent> dent,
                           const std::optional<std::string>& contentType)>;
    // The picture carried in the record ("imageType" "image/..." with "image" in base64), or nothing.
    std::shared_ptr<gfx::Image> personImage() const;
    // values "content" read as a picture, or nothing.
    std::shared_ptr<gfx::Image> photo() const;
    // values "content" decoded, for a "contentType" of "text/..."; nothing otherwise.
    std::optional<base::Data> textData() const;
    // The embedded picture, else the thumbnail object ("imageURL", "imageDigest"); failure when neither
    // gives a picture.
    void requestThumbnailImageWithCompletion(DentImageCompletion completion, DentImageFailure failure);
    // The thumbnail; the completion runs only when there is a picture.
    void requestImageWithCompletion(DentImageCompletion completion) {
        requestThumbnailImageWithCompletion(std::move(completion), nullptr);
    }
    // The wheel's form: the thumbnail, or the failure.
    void requestImageWithCompletion(ImageCompletion completion, ImageFailure failure) override;
    // The content object ("contentURL", "digest") as a picture; nothing without those keys.
    void requestFullsizeImageWithCompletion(DentImageCompletion completion);
    // The icon of the record's kind of source, once the provider types are known (see the finder below): the
    // service's own mark when the application knows the record's type and ships a mark for it; else the
    // object at "providerTypeImageURL" with "providerTypeImageDigest" (on the main queue; one download and
    // one picture per object, shared by the records that show it); nothing without those keys. Main thread.
    void requestProviderTypeIconWithCompletion(DentImageCompletion completion);
    // The provider type comes from ModelHooks::providerTypeOf.
    using ProviderTypeAnswer = std::function<void(std::shared_ptr<ProviderType>)>;
    // The decrypted content object, with "actualContentType" (when text) or "dentContentType" as its type.
    void requestContentWithCompletion(DentContentCompletion completion);
    void requestContentWithCompletion(ContentCompletion completion) override;  // the same for the wheel
    // The same content decoded where it arrives (`decode(data)`, or `decode(data, record, contentType)`), and
    // the value handed to `handler(Owner&, Value)` on the main queue while the owner (held weakly) exists.
    template <class OwnerPtr, class Decode, class Handler>
    void deliverContentOnMain(const OwnerPtr& owner, Decode decode, Handler handler) {
        auto take = decodedOnMain(owner, std::move(decode), std::move(handler));
        requestContentWithCompletion(
            DentContentCompletion([take](const std::optional<base::Data>& data, std::shared_ptr<Dent> record,
                                         const std::optional<std::string>& contentType) {
                if constexpr (std::is_invocable_v<Decode&, const std::optional<base::Data>&,
                                                  const std::shared_ptr<Dent>&,
                                                  const std::optional<std::string>&>)
                    take(data, record, contentType);
                else
                    take(data);
            }));
    }
    void refreshDentWithCompletion(const std::function<void()>&) {}  // records are not refreshed in place

    // The filter that selects this record (and its sub-records when it has a title).
    std::shared_ptr<DentFilter> dentFilter() const override;
    // The given filter merged with the record's own (the record's own when none is given).
    DentFilterPtr dentFilterMergedWith(const DentFilterPtr& filter) const override;
    // The record's category alone.
    std::optional<std::vector<std::string>> categories() const override;
    // The share-sheet item of this record.
    std::shared_ptr<DentContentProvider> activityItemProvider() { return contentProvider(); }
    ActivityItemProviderPtr activityItemProvider() const override;
    std::optional<std::string> abbreviatedName() const override { return std::nullopt; }
    std::optional<std::string> itemInfo() const override { return std::nullopt; }
    bool hasContactData() const override { return false; }
    // Title and item icons, tags, share item, middle-disc title, sub-records and content.
    bool respondsTo(Optional operation) const override;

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
    // "Murvel" for a record the service made itself, else values "providerTypeName".
    std::optional<std::string> providerTypeName() const;
    std::optional<base::Array> subItemIds() const override { return values_.getArray("subdents"); }
    bool mentioned() const { return values_.get("mentioned").boolValue(); }

    // The record's tags: tokens of the kept deet types, built from values "searchTokens" on first read.
    std::vector<DeetSearchTokenPtr> searchTokens() const override;
    void addSearchTokenWithDeetType(const std::string& deetType, const std::string& value,
                                    const std::string& displayValue);
    void removeSearchTokenWithDeetType(const std::string& deetType, const std::string& value);
    bool hasSearchToken(const SearchToken& token) const;

    // Presentation: category, kind, icons, colour and summary.
    // values "category", "document" when absent.
    std::string category() const;
    bool isOutbound() const { return values_.get("outbound").boolValue(); }
    // Made by the service itself: an XHTML record that names no provider type.
    bool isMurvelSystemDent() const;
    // The kind of content area: "<category>-outbound", "synthetic", "location", "music" or the category.
    std::string extendedCategory() const;
    // What the feed reads of every record, found in one pass over its values. The pointers point into them.
    struct FeedFields {
        const base::String* digest = nullptr;          // values "digest" when a text
        const base::String* perceptualHash = nullptr;  // values "perceptualHash" when a text
        const base::Value* searchTokens = nullptr;     // values "searchTokens"
        std::optional<double> timestamp;               // as timestamp()
        std::string extendedCategory;                  // as extendedCategory()
    };
    FeedFields feedFields() const;
    // The icon of the extended category (resources "DentIcons"); nullptr when there is none.
    std::shared_ptr<gfx::Image> dentIcon() const;
    // The icon of "contentType" (resources "DocumentIcons/<type>/<subtype>"), else the generic one.
    std::shared_ptr<gfx::Image> documentIcon() const;
    // One icon per name of values "subCategories"; names without an icon are skipped.
    std::vector<std::shared_ptr<gfx::Image>> subCategoriesIcons() const;
    std::string kindString() const;  // localized "kind-<category>", "DOC" when missing
    // The localized "single-kind-<category>", "document" when missing; always a text.
    std::optional<std::string> itemTitle() const override;
    std::string actionTitle() const override { return title().value_or(*itemTitle()); }
    std::shared_ptr<gfx::Image> titleIcon() const override;
    std::shared_ptr<gfx::Image> itemIcon() const override { return nullptr; }
    gfx::Color defaultColor() const override;
    // A short text for rows and cards: a mail's subject and first text lines, an SMS text, a call line, the
    // content text of other records; nothing for pictures and records without content.
    std::optional<std::string> summary() const;
    bool isIncoming() const;
    std::optional<base::Dictionary> smsContent() const { return jsonContent(); }
    std::optional<base::Dictionary> callContent() const { return jsonContent(); }
    // The value of a mail header line, encoded words decoded; the blank after the colon stays.
    static std::string headerValueFromLine(std::string_view line);
    // One quoted-printable line decoded to UTF-8 text; a line with non-ASCII characters is answered as it is;
    // nothing when the decoded bytes are not UTF-8.
    static std::optional<std::string> parseQuotedPrintableString(std::string_view line);

    // Phone number of a message or call record whose title reads "From: <number>" or "To: <number>".
    std::optional<std::string> fromPhoneNumber() const;
    static bool isValidPhoneNumber(const std::optional<std::string>& text);

protected:
    std::optional<std::string> text(std::string_view key) const;

private:
    std::shared_ptr<DentContentProvider> contentProvider() const;
    // The kept token list, built on first use.
    const std::vector<DeetSearchTokenPtr>& keptSearchTokens() const;
    // values "content" decoded: UTF-8 text, the "content" itself when it is not base64, or nothing.
    std::optional<std::string> contentText() const;
    std::optional<base::Dictionary> jsonContent() const;

    base::Dictionary values_;
    mutable std::optional<std::vector<DeetSearchTokenPtr>> searchTokens_;
    mutable std::mutex contentLock_;
    std::optional<base::Data> contentData_;
};

using DentPtr = std::shared_ptr<Dent>;

}  // namespace murvel
