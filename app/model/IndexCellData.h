// One entry of the backend's tags or people index as a wheel item and as the cell data of the index views:
// the common part of TagCellData and PeopleCellData. A placeholder stands in for an entry whose page has not
// arrived yet; the view fills it in place by setting its data.
//
// Its filter is an "inSearchTokens" filter with one token for the entry, marked with the view that made it
// ("tagsView" or "peopleView"); an entry without "id" gives no filter. Its picture comes from the content
// store and is kept once loaded, among the pictures of all entries, within a budget: one let go is loaded
// again when asked for.
#pragma once

#include <optional>
#include <string>

#include "base/Value.h"
#include "model/WheelActionItemBase.h"
#include "net/URL.h"

namespace murvel {

class IndexCellData : public WheelActionItemBase {
public:
    static constexpr const char* DistinctViewFiltersPreference = "distinctdeetviewfilters";

    const std::optional<base::Dictionary>& data() const { return data_; }
    void setData(std::optional<base::Dictionary> data) { data_ = std::move(data); }
    // The entry's picture while the process's pictures of people and tags keep it (main thread only).
    std::shared_ptr<gfx::Image> cachedImage() const;
    void setCachedImage(std::shared_ptr<gfx::Image> image);
    bool popupDone() const { return popupDone_; }
    void setPopupDone(bool done) { popupDone_ = done; }
    bool isPlaceholder() const { return isPlaceholder_; }
    void setIsPlaceholder(bool placeholder) { isPlaceholder_ = placeholder; }
    const std::optional<std::string>& partition() const { return partition_; }
    void setPartition(std::optional<std::string> partition) { partition_ = std::move(partition); }

    // Readers of the entry.
    base::Value identifier() const { return entry("id"); }
    std::optional<std::string> fullName() const { return text("fullName"); }
    std::optional<std::string> displayName() const { return text("displayName"); }
    std::optional<net::URL> imageURL() const;
    virtual std::optional<std::string> imageDigest() const { return text("imageDigest"); }

    // The wheel.
    std::string actionTitle() const override { return fullName().value_or(""); }
    std::optional<std::string> abbreviatedName() const override { return text("abbreviatedName"); }
    std::optional<std::string> itemInfo() const override { return std::nullopt; }
    DentFilterPtr dentFilter() const override;
    // Nothing: the item's own filter. With the preference "distinctdeetviewfilters" on, the item's token
    // node replaces one of the filter's; off, it is added to its conjuncts. The answer is a new filter marked
    // with the item's view.
    DentFilterPtr dentFilterMergedWith(const DentFilterPtr& filter) const override;
    // The cached picture, or the one the content store answers (decoded, kept); never the failure.
    void requestImageWithCompletion(ImageCompletion completion, ImageFailure failure) override;

protected:
    IndexCellData(std::optional<base::Dictionary> data, std::optional<std::string> partition,
                  bool placeholder);
    // The entry's "partition" text.
    static std::optional<std::string> partitionOf(const base::Dictionary& entry);
    base::Value entry(std::string_view key) const { return data_ ? data_->get(key) : base::Value(); }
    std::optional<std::string> text(std::string_view key) const;
    // "tagsView" or "peopleView".
    virtual std::string originator() const = 0;
    // The token object of the entry; nothing when the entry cannot name one.
    virtual std::optional<base::Dictionary> tokenObject() const = 0;
    // `filter` without the view's own node (`operation`, see filter rewrites) when the filter came from this
    // kind of view and the preference is on; else `filter` itself.
    DentFilterPtr filterWithoutViewNode(const DentFilterPtr& filter, const std::string& operation) const;

private:
    std::optional<base::Dictionary> data_;
    std::weak_ptr<gfx::Image> cachedImage_;
    bool popupDone_ = false;
    bool isPlaceholder_ = false;
    std::optional<std::string> partition_;
};

}  // namespace murvel
