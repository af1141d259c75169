// The list behind the tags and people views: sections of index items (tags or people), addressed by index
// path and by flat position (counted from 0 across all sections in order), filled in one of two ways:
//
// - alphabetic: the backend's index (one entry per partition, with its count) makes every section at once,
// full
//   of placeholders, so that the flat position of every item is its position in the backend's alphabetic
//   list; pages then replace placeholders by position (`receiveAlphaData`), and `placeholderSpan` says which
//   positions among those on screen still wait for their page;
// - time or count: pages are appended (`mergePage`); an entry whose "partition" differs from the previous
//   item's starts a new section, and an entry whose "id" is already listed replaces that item's data in
//   place.
//
// `data` is "none" after `clear` until the first answer. Sections made from the index are never empty
// (partitions with a count below 1 are skipped), and the stepping over index paths passes over empty
// sections. Data only, no views: the view controller applies what each change answers to its collection view.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/Value.h"
#include "views/IndexPath.h"

namespace murvel {

template <class Item>
class IndexSections {
public:
    using ItemPtr = std::shared_ptr<Item>;
    using Section = std::vector<ItemPtr>;
    using Placeholder = std::function<ItemPtr(std::string partition)>;
    using Maker = std::function<ItemPtr(base::Dictionary entry)>;
    using IndexPath = views::IndexPath;

    IndexSections(Placeholder placeholder, Maker maker)
        : placeholder_(std::move(placeholder)), maker_(std::move(maker)) {}

    // The list.
    bool hasData() const { return data_.has_value(); }
    const std::optional<std::vector<Section>>& data() const { return data_; }
    // Back to "no data" (a reload); the header texts stay until their sections are made again.
    void clear() {
        data_.reset();
        ids_.clear();
    }
    int sectionCount() const { return data_ ? static_cast<int>(data_->size()) : 0; }
    int itemCount(int section) const {
        return data_ && section >= 0 && section < sectionCount() ? static_cast<int>((*data_)[section].size())
                                                                 : 0;
    }
    bool isEmpty() const { return sumOfElements() == 0; }
    // The partition a section's header shows: the first item's of the section recorded when it was made.
    std::optional<std::string> headerPartition(int section) const {
        auto it = headers_.find(section);
        return it == headers_.end() ? std::nullopt : it->second;
    }

    // Index arithmetic.
    ItemPtr dataForIndexPath(IndexPath path) const {
        if (path.section < 0 || path.section >= sectionCount() || path.row < 0 ||
            path.row >= itemCount(path.section))
            return nullptr;
        return (*data_)[path.section][path.row];
    }
    std::optional<IndexPath> nextIndexPath(IndexPath path) const {
        if (path.section < 0 || path.section >= sectionCount()) return std::nullopt;
        if (path.row + 1 < itemCount(path.section)) return IndexPath(path.section, path.row + 1);
        for (int s = path.section + 1; s < sectionCount(); ++s)
            if (itemCount(s) > 0) return IndexPath(s, 0);
        return std::nullopt;
    }
    std::optional<IndexPath> previousIndexPath(IndexPath path) const {
        if (path.section < 0 || path.section >= sectionCount()) return std::nullopt;
        if (path.row > 0) return IndexPath(path.section, std::min(path.row, itemCount(path.section)) - 1);
        for (int s = path.section - 1; s >= 0; --s)
            if (itemCount(s) > 0) return IndexPath(s, itemCount(s) - 1);
        return std::nullopt;
    }
    std::int64_t sumOfElements() const {
        std::int64_t sum = 0;
        for (int s = 0; s < sectionCount(); ++s) sum += itemCount(s);
        return sum;
    }
    std::int64_t offsetFromIndexPath(IndexPath path) const {
        std::int64_t offset = path.row;
        for (int s = 0; s < path.section && s < sectionCount(); ++s) offset += itemCount(s);
        return offset;
    }
    // A position of 0 or less is the first item; a position on a boundary is the first item of the next
    // (non-empty) section; none past the end or when there is no item at all.
    std::optional<IndexPath> indexPathFromOffset(std::int64_t offset) const {
        if (offset < 0) offset = 0;
        for (int s = 0; s < sectionCount(); ++s) {
            if (offset < itemCount(s)) return IndexPath(s, static_cast<int>(offset));
            offset -= itemCount(s);
        }
        return std::nullopt;
    }
    std::int64_t itemCountFromIndexPathToEnd(IndexPath path) const {
        if (path.section < 0 || path.section >= sectionCount()) return 0;
        return sumOfElements() - offsetFromIndexPath(path);
    }
    // The first non-empty section whose first item belongs to the partition.
    Section* findSectionInData(const std::string& partition) {
        if (!data_) return nullptr;
        for (auto& section : *data_)
            if (!section.empty() && section.front()->partition() == partition) return &section;
        return nullptr;
    }

    // The entry's "id" when it is text.
    static std::optional<std::string> idFromObject(const base::Dictionary& entry) {
        const base::String* id = entry.getString("id");
        return id ? std::optional<std::string>(std::string(*id)) : std::nullopt;
    }
    static bool shouldStartNewSection(const Item& previous, const base::Dictionary& entry) {
        const base::String* partition = entry.getString("partition");
        std::optional<std::string> next =
            partition ? std::optional<std::string>(std::string(*partition)) : std::nullopt;
        return previous.partition() != next;
    }

    // Alphabetic order. Makes or extends a partition's section with placeholders up to `count`; true when it
    // made a section or added placeholders. (A count of 0 makes an empty section: the index's answer skips
    // such partitions.)
    bool updateDataWithPlaceHolderInfoInPartition(const std::string& partition, std::int64_t count) {
        Section* section = findSectionInData(partition);
        bool made = false;
        if (!section) {
            if (!data_) data_.emplace();
            data_->emplace_back();
            section = &data_->back();
            section->reserve(static_cast<std::size_t>(count));
            headers_[static_cast<int>(data_->size()) - 1] = partition;
            made = true;
        }
        bool added = false;
        while (static_cast<std::int64_t>(section->size()) < count) {
            section->push_back(placeholder_(partition));
            added = true;
        }
        return added || made;
    }
    struct IndexResult {
        std::vector<std::string> letters;  // the partitions, in the answer's order (for the scrubber)
        bool changed = false;              // some section was made or extended
    };
    // The index answer: entries {"partition": text, "count": integer, "offset": integer}; entries that are
    // not of that form are passed over.
    IndexResult receiveIndexData(const base::Array& entries) {
        IndexResult result;
        for (const auto& element : entries) {
            const base::Dictionary* entry = element.getDictionary();
            const base::String* partition = entry ? entry->getString("partition") : nullptr;
            if (!partition) continue;
            const base::Value& count = (*entry)["count"];
            if (!count.isNumber() || !(count.doubleValue() >= 1)) continue;
            result.letters.emplace_back(*partition);
            result.changed |= updateDataWithPlaceHolderInfoInPartition(
                std::string(*partition), static_cast<std::int64_t>(count.doubleValue()));
        }
        return result;
    }
    // A page placed by position from `offset` on; entries past the end are dropped. Answers the changed
    // paths.
    std::vector<IndexPath> receiveAlphaData(const base::Array& entries, std::int64_t offset) {
        std::vector<IndexPath> changed;
        auto path = indexPathFromOffset(offset);
        for (const auto& element : entries) {
            if (!path) break;
            if (const base::Dictionary* entry = element.getDictionary()) {
                const ItemPtr& item = (*data_)[path->section][path->row];
                item->setData(*entry);
                item->setIsPlaceholder(false);
                changed.push_back(*path);
            }
            path = nextIndexPath(*path);
        }
        return changed;
    }

    // Time and count orders: what a page added, for one batch update of the collection view.
    struct Merge {
        std::vector<int> sections;     // inserted sections
        std::vector<IndexPath> items;  // inserted items
    };
    Merge mergePage(const base::Array& entries) {
        Merge merge;
        std::vector<Section> fresh(1);
        const Item* previous = nullptr;
        if (data_ && !data_->empty() && !data_->back().empty()) previous = data_->back().front().get();
        std::vector<std::pair<std::string, ItemPtr>> named;
        for (const auto& element : entries) {
            const base::Dictionary* entry = element.getDictionary();
            if (!entry) continue;
            auto id = idFromObject(*entry);
            if (!id) continue;
            if (auto it = ids_.find(*id); it != ids_.end()) {
                it->second->setData(*entry);
                it->second->setIsPlaceholder(false);
                continue;
            }
            if (!previous || shouldStartNewSection(*previous, *entry)) fresh.emplace_back();
            ItemPtr item = maker_(*entry);
            fresh.back().push_back(item);
            previous = item.get();
            named.emplace_back(std::move(*id), std::move(item));
        }
        // Later pages find this page's items (this page does not look among its own).
        for (auto& [id, item] : named) ids_.emplace(std::move(id), std::move(item));
        int target = data_ && !data_->empty() ? static_cast<int>(data_->size()) - 1 : -1;
        if (!data_) data_.emplace();
        for (std::size_t n = 1; n < fresh.size(); ++n) {
            data_->emplace_back();
            int index = static_cast<int>(data_->size()) - 1;
            merge.sections.push_back(index);
            headers_[index] = fresh[n].empty() ? std::nullopt : fresh[n].front()->partition();
        }
        for (auto& section : fresh) {
            if (target >= 0) {
                auto& into = (*data_)[static_cast<std::size_t>(target)];
                for (auto& item : section) {
                    into.push_back(std::move(item));
                    merge.items.emplace_back(target, static_cast<int>(into.size()) - 1);
                }
            }
            ++target;
        }
        return merge;
    }

    // The placeholders among the visible items, as a span of flat positions (first, count): from the first
    // visible placeholder to the last, trimmed of loaded items at both ends; none when nothing waits.
    std::optional<std::pair<std::int64_t, std::int64_t>> placeholderSpan(
        const std::vector<IndexPath>& visible) const {
        if (visible.empty()) return std::nullopt;
        auto [lo, hi] = std::minmax_element(visible.begin(), visible.end());
        std::int64_t first = offsetFromIndexPath(*lo), last = offsetFromIndexPath(*hi);
        auto placeholderAt = [&](std::int64_t offset) {
            auto path = indexPathFromOffset(offset);
            auto item = path ? dataForIndexPath(*path) : nullptr;
            return item && item->isPlaceholder();
        };
        while (first <= last && !placeholderAt(first)) ++first;
        while (first < last && !placeholderAt(last)) --last;
        if (first <= last && placeholderAt(last)) return std::make_pair(first, last - first + 1);
        return std::nullopt;
    }

private:
    Placeholder placeholder_;
    Maker maker_;
    std::optional<std::vector<Section>> data_;
    std::map<int, std::optional<std::string>> headers_;
    std::unordered_map<std::string, ItemPtr> ids_;
};

}  // namespace murvel
