// The sections of an index grid (the people view, the tags view): ordered lists of items that share a
// partition, where an item is an entry of the backend's list or a placeholder for one whose page has not
// arrived yet. It keeps the position arithmetic over the sections (flat offsets, next and previous paths),
// builds the placeholders of an index, fills them from a page at a flat offset, and merges a page appended in
// list order, starting a section wherever the partition changes. Main thread only.
//
// Items are found again by their "id" (a text), so that a page that repeats entries replaces their data in
// place instead of showing them twice.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/Value.h"
#include "views/IndexPath.h"

namespace murvel {

template <class Item>
class PeopleIndexSections {
public:
    using ItemPtr = std::shared_ptr<Item>;
    using Section = std::vector<ItemPtr>;
    using SectionPtr = std::shared_ptr<Section>;
    using MakePlaceholder = ItemPtr (*)(std::string partition);
    using MakeItem = ItemPtr (*)(base::Dictionary data);

    PeopleIndexSections(MakePlaceholder placeholder, MakeItem item) : makePlaceholder_(placeholder), makeItem_(item) {}

    // The sections, and for each (keyed by its index as "%d") the list whose first item names it.
    const std::vector<SectionPtr>& data() const { return data_; }
    const std::unordered_map<std::string, SectionPtr>& headerUiData() const { return headerUiData_; }

    void clear() {
        data_.clear();
        headerUiData_.clear();
        byId_.clear();
        total_ = 0;
    }
    bool empty() const { return data_.empty(); }
    int numberOfSections() const { return static_cast<int>(data_.size()); }
    int numberOfItems(int section) const {
        return section >= 0 && section < numberOfSections() ? static_cast<int>(data_[section]->size()) : 0;
    }
    std::int64_t totalCount() const { return total_; }
    ItemPtr itemAt(views::IndexPath path) const {
        if (path.section < 0 || path.section >= numberOfSections() || path.row < 0) return nullptr;
        const auto& s = *data_[path.section];
        return path.row < static_cast<int>(s.size()) ? s[path.row] : nullptr;
    }
    // The partition that names a section: the first item of its list in headerUiData; "" without one.
    std::string headerText(int section) const {
        auto it = headerUiData_.find(std::to_string(section));
        if (it == headerUiData_.end() || it->second->empty()) return "";
        return it->second->front()->partition().value_or("");
    }

    // The "id" of an entry when it is a text.
    static std::optional<std::string> idFromObject(const base::Value& entry) {
        const auto* d = entry.getDictionary();
        const auto* id = d ? d->getString("id") : nullptr;
        if (!id) return std::nullopt;
        return id->str();
    }

    // Position arithmetic.
    std::int64_t flatOffset(views::IndexPath path) const {
        std::int64_t offset = path.row;
        for (int s = 0; s < path.section && s < numberOfSections(); ++s) offset += static_cast<std::int64_t>(data_[s]->size());
        return offset;
    }
    std::optional<views::IndexPath> indexPathForFlatOffset(std::int64_t offset) const {
        if (offset < 0) return std::nullopt;
        for (int s = 0; s < numberOfSections(); ++s) {
            const auto size = static_cast<std::int64_t>(data_[s]->size());
            if (offset < size) return views::IndexPath(s, static_cast<int>(offset));
            offset -= size;
        }
        return std::nullopt;
    }
    std::optional<views::IndexPath> next(views::IndexPath path) const {
        if (path.row + 1 < numberOfItems(path.section)) return views::IndexPath(path.section, path.row + 1);
        for (int s = path.section + 1; s < numberOfSections(); ++s)
            if (numberOfItems(s) > 0) return views::IndexPath(s, 0);
        return std::nullopt;
    }
    std::optional<views::IndexPath> previous(views::IndexPath path) const {
        if (path.row > 0) return views::IndexPath(path.section, path.row - 1);
        for (int s = path.section - 1; s >= 0; --s)
            if (numberOfItems(s) > 0) return views::IndexPath(s, numberOfItems(s) - 1);
        return std::nullopt;
    }
    // From a path to the end, the item at the path included.
    std::int64_t countToEnd(views::IndexPath path) const { return total_ - flatOffset(path); }

    // Pads the section of `partition` (made at the end when there is none) with placeholders up to `count`.
    // Answers whether it added placeholders or made the section.
    bool updateDataWithPlaceHolderInfoInPartition(const std::string& partition, std::int64_t count) {
        SectionPtr section;
        for (const auto& s : data_) {
            if (!s->empty() && s->front()->partition() == partition) {
                section = s;
                break;
            }
        }
        bool changed = false;
        if (!section) {
            section = std::make_shared<Section>();
            headerUiData_[std::to_string(data_.size())] = section;
            data_.push_back(section);
            changed = true;
        }
        if (count > 0 && static_cast<std::int64_t>(section->size()) < count) {
            section->reserve(static_cast<std::size_t>(count));
            while (static_cast<std::int64_t>(section->size()) < count) {
                section->push_back(makePlaceholder_(partition));
                ++total_;
            }
            changed = true;
        }
        return changed;
    }

    // Gives the entries of a page, in order, to the items from flat offset `offset` on; answers the paths filled.
    std::vector<views::IndexPath> receiveAlphaData(const base::Array& page, std::int64_t offset) {
        std::vector<views::IndexPath> filled;
        auto path = indexPathForFlatOffset(offset);
        for (const auto& entry : page) {
            if (!path) break;
            const auto* dictionary = entry.getDictionary();
            if (dictionary) {
                auto& item = (*data_[path->section])[path->row];
                forget(item);
                item->setData(*dictionary);
                item->setIsPlaceholder(false);
                remember(item);
                filled.push_back(*path);
            }
            path = next(*path);
        }
        return filled;
    }

    // Merges a page appended in list order. Entries without a text "id" are skipped; an entry already shown
    // replaces that item's data in place. The rest continue the last section while their partition matches,
    // and open new sections where it changes. Answers the new sections and the new items' paths, to insert
    // in that order.
    struct Appended {
        std::vector<int> sections;
        std::vector<views::IndexPath> items;
    };
    Appended receiveOtherData(const base::Array& page) {
        Appended out;
        ItemPtr reference;
        if (!data_.empty() && !data_.back()->empty()) reference = data_.back()->front();
        std::vector<Section> lists(1);
        for (const auto& entry : page) {
            auto id = idFromObject(entry);
            if (!id) continue;
            const auto& dictionary = *entry.getDictionary();
            auto known = byId_.find(*id);
            if (known != byId_.end()) {
                if (auto item = known->second.lock()) {
                    item->setData(dictionary);
                    item->setIsPlaceholder(false);
                    continue;
                }
            }
            auto item = makeItem_(dictionary);
            if (!reference || shouldStartNewSection(*reference, dictionary)) lists.emplace_back();
            lists.back().push_back(item);
            reference = item;
            remember(item);
        }
        const int existing = numberOfSections();
        for (std::size_t l = 1; l < lists.size(); ++l) {
            if (lists[l].empty()) continue;
            const int index = numberOfSections();
            out.sections.push_back(index);
            auto section = std::make_shared<Section>();
            data_.push_back(section);
            headerUiData_[std::to_string(index)] = section;
        }
        // The first list continues the last section that existed before the page (there is one when the
        // first list holds anything: it only fills while a reference item stood).
        auto append = [&](int section, const Section& list) {
            auto& target = *data_[section];
            for (const auto& item : list) {
                out.items.emplace_back(section, static_cast<int>(target.size()));
                target.push_back(item);
                ++total_;
            }
        };
        if (!lists[0].empty() && existing > 0) append(existing - 1, lists[0]);
        int section = existing;
        for (std::size_t l = 1; l < lists.size(); ++l) {
            if (lists[l].empty()) continue;
            append(section++, lists[l]);
        }
        return out;
    }

    // The span of a visible range to load: from the first placeholder at or after the smallest path to the
    // last one at or before the largest, as (offset, count); nothing when no placeholder lies between.
    std::optional<std::pair<std::int64_t, std::int64_t>> placeholderSpan(views::IndexPath first, views::IndexPath last) const {
        std::int64_t i = flatOffset(first), j = flatOffset(last);
        std::optional<views::IndexPath> p = first;
        while (p && i <= j) {
            auto item = itemAt(*p);
            if (!item || item->isPlaceholder()) break;
            p = next(*p);
            ++i;
        }
        if (!p || i > j) return std::nullopt;
        std::optional<views::IndexPath> q = last;
        while (q && j > i) {
            auto item = itemAt(*q);
            if (!item || item->isPlaceholder()) break;
            q = previous(*q);
            --j;
        }
        auto atI = itemAt(*p);
        if (!atI || !atI->isPlaceholder()) return std::nullopt;
        return std::make_pair(i, j - i + 1);
    }

private:
    static bool shouldStartNewSection(const Item& reference, const base::Dictionary& entry) {
        // A missing partition on either side never compares equal.
        const auto* partition = entry.getString("partition");
        const auto& own = reference.partition();
        return !own || !partition || *own != partition->view();
    }
    void remember(const ItemPtr& item) {
        if (auto id = idFromObject(item->data() ? base::Value(*item->data()) : base::Value())) byId_[*id] = item;
    }
    void forget(const ItemPtr& item) {
        if (auto id = idFromObject(item->data() ? base::Value(*item->data()) : base::Value())) {
            auto it = byId_.find(*id);
            if (it != byId_.end() && it->second.lock() == item) byId_.erase(it);
        }
    }

    MakePlaceholder makePlaceholder_;
    MakeItem makeItem_;
    std::vector<SectionPtr> data_;
    std::unordered_map<std::string, SectionPtr> headerUiData_;
    std::unordered_map<std::string, std::weak_ptr<Item>> byId_;
    std::int64_t total_ = 0;
};

}  // namespace murvel
