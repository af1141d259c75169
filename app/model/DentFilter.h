// One filter expression of the query language: a JSON-compatible tree of nodes keyed by "operation"
// ("and", "or", "not" and the record tests "inCategories", "inSearchTokens", "inTextTokens", "inDentIds",
// "inPeriod", "inArea", "inProviderTypes"). The backend evaluates filters; the application builds,
// inspects, rewrites and names them, and sends a filter as the compact JSON text of its tree in one path
// component (`urlRepresentation`).
//
// Filters are shared objects (`DentFilterPtr`). The tree is never copied on the way in: copies, subfilters
// and rewrites share node dictionaries. Apart from the two side keys ("filterOriginator" and
// "expandedMusicSessions") nothing changes a tree once it is built. A filter may have no tree at all (built
// from an empty token list); such a filter equals no filter, itself included.
//
// The class is written in four files: DentFilter.cpp (builders, copies, equality, the path form),
// DentFilterInspection.cpp (reading the tree, the side keys), DentFilterRewrites.cpp (the rewrites) and
// DentFilterDescriptions.cpp (titles, descriptions, colours, places and periods).
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/Value.h"
#include "gfx/Color.h"
#include "model/Coordinate.h"

namespace base {
class DateIntervalFormatter;
}

namespace murvel {

class SearchToken;
class DeetSearchToken;
class TextSearchToken;

class DentFilter : public std::enable_shared_from_this<DentFilter> {
    struct Private {};

public:
    using Ptr = std::shared_ptr<DentFilter>;

    DentFilter(Private, std::optional<base::Dictionary> tree) : filter_(std::move(tree)) {}

    // Builders. A builder that "answers no object" returns nullptr.
    static Ptr withDictionary(std::optional<base::Dictionary> tree);  // keeps the very dictionary
    static Ptr emptyFilter();  // a new {"operation":"and","conjuncts":[]}
    static Ptr withAndConjuncts(base::Array conjuncts);
    static Ptr withConjunctFilters(const std::vector<Ptr>& filters);
    static Ptr withDisjunctFilters(const std::vector<Ptr>& filters);
    static Ptr withNotFilter(const Ptr& filter);
    // nullptr for an empty list or one of exactly six names (all categories restrict nothing).
    static Ptr withCategories(const std::vector<std::string>& categories);
    static Ptr withSearchTokens(const std::vector<std::shared_ptr<SearchToken>>& tokens,
                                bool fromSearchField);
    static Ptr withDeetSearchTokens(const std::vector<std::shared_ptr<DeetSearchToken>>& tokens,
                                    bool fromSearchField);
    static Ptr withTextSearchTokens(const std::vector<std::shared_ptr<TextSearchToken>>& tokens,
                                    bool fromSearchField);
    static Ptr withDentIds(base::Array ids, std::string displayValue);
    static Ptr withPeriodFrom(double from, double to);
    // The one filter that matches nothing ({"operation":"or","disjuncts":[]}), the same object every time.
    static Ptr dentFilterMatchingNothing();

    // Category names sorted without regard to case; nothing for an empty list or exactly six names.
    static std::optional<std::vector<std::string>> normalizeCategories(
        const std::vector<std::string>& categories);
    // "message,document,media,event,contact,music".
    static const std::string& allCategoriesKey();

    static base::Array valueForToken(const SearchToken& token);
    static base::Array valuesForTokens(const std::vector<std::shared_ptr<SearchToken>>& tokens);

    const std::optional<base::Dictionary>& filter() const { return filter_; }
    void setFilter(std::optional<base::Dictionary> tree) { filter_ = std::move(tree); }
    // The cached place names of an area filter (filled by the naming requests, possibly off the main thread).
    std::optional<std::string> geoDescriptionString() const;
    void setGeoDescriptionString(std::optional<std::string> s);
    std::optional<std::string> geoTitleString() const;
    void setGeoTitleString(std::optional<std::string> s);

    // A new filter sharing this tree (place-name caches are not copied).
    Ptr copy() const;
    bool isEqual(const DentFilter& other) const;
    friend bool operator==(const DentFilter& a, const DentFilter& b) { return a.isEqual(b); }
    std::size_t hash() const;
    // True only for the match-nothing object itself, not for a copy of it.
    bool filterMatchingNothing() const;

    // The JSON path form.
    base::Dictionary filterWithJunkRemoval() const;
    // Escaped compact JSON of the tree; nothing (and an error report) when the tree is not JSON.
    std::optional<std::string> urlRepresentation() const;
    // The escaped path form of the empty filter.
    static const std::string& emptyFilterURLRepresentation();

    // Node inspection (this node only unless said otherwise).
    std::optional<std::string> operation() const;
    std::optional<base::Array> conjuncts() const;
    std::optional<base::Array> disjuncts() const;
    std::optional<base::Array> categories() const;
    std::optional<base::Array> providerTypes() const;
    std::optional<std::string> displayName() const;
    // The record numbers of an "inDentIds" node.
    std::optional<base::Array> dentIds() const;
    bool isDeetSearchFilter() const;
    // Token objects of an "inSearchTokens" node; entries that are not objects are skipped.
    std::optional<std::vector<base::Dictionary>> deetSearchTokens() const;
    // Words of an "inTextTokens" node; entries that are not texts are skipped.
    std::optional<std::vector<std::string>> textSearchTokens() const;
    std::optional<std::vector<std::string>> deetTypes() const;
    std::vector<Ptr> subfilters() const;
    std::vector<Ptr> andOrSubfilters() const;
    Ptr positiveFilter() const;
    Ptr regionFilter() const;
    Ptr periodFilter() const;
    bool includesCategory(std::string_view category) const;
    std::optional<std::vector<std::string>> includedCategories() const;
    std::string categoriesKey() const;
    bool isFeasibleForTagging() const;

    // Side keys, the only changes to a filter after it is built.
    std::optional<std::string> filterOriginator() const;
    void setFilterOriginator(std::optional<std::string> originator);
    bool inExpandedMusicSession(std::string_view identifier) const;
    void addExpandedMusicSession(const std::string& identifier);
    void removeExpandedMusicSession(std::string_view identifier);

    // Rewrites. None changes this filter or its argument. The answer is this filter itself, the argument
    // itself, a new filter sharing the unchanged nodes, or nullptr when no filter is left. An argument
    // without a tree changes nothing (the receiver is answered).
    Ptr dentFilterByAddingOperation(const Ptr& filter) const;
    Ptr dentFilterByReplacingOperation(const Ptr& filter) const;
    // Only for "and" filters (std::invalid_argument otherwise).
    Ptr dentFilterByReplacingConjuncts(const base::Array& conjuncts) const;
    Ptr dentFilterByMergingFilter(const Ptr& filter) const;
    // `operation` may also be "forPerson" or "forTags": the node that the people or tags view added.
    Ptr dentFilterByRemovingOperation(std::string_view operation) const;
    Ptr dentFilterByRemovingOperation(std::string_view operation, std::string_view tokenName,
                                      std::string_view originator) const;
    Ptr dentFilterByRemovingFilter(const Ptr& filter) const;
    // `filter` is this filter itself or one conjunct of it (compared by identity for itself).
    Ptr dentFilterByNegatingFilter(const Ptr& filter) const;
    Ptr dentFilterByNarrowingWithCategories(const std::vector<std::string>& categories) const;
    Ptr dentFilterBySettingCategories(const std::vector<std::string>& categories) const;
    Ptr dentFilterByAddingSearchTokens(const std::vector<std::shared_ptr<SearchToken>>& tokens,
                                       bool fromSearchField) const;
    Ptr dentFilterBySettingSearchTokens(const std::vector<std::shared_ptr<SearchToken>>& tokens,
                                        bool fromSearchField) const;
    Ptr dentfilterByCommittingSearchFieldTokens() const;
    // The root node without "fromSearchField".
    base::Dictionary filterWithoutFromSearchField() const;
    // The first category list of the tree, depth first (through "not", "and" and "or").
    static std::optional<base::Array> findCategoriesForFilter(const base::Dictionary& node);

    // Words, colours and places for showing a filter.
    std::string title() const;  // "" when the root node has no title
    static std::optional<std::string> titleFromFilterDictionary(const base::Dictionary& node);
    // "displayValue", else "%d items" for record numbers, else nothing.
    std::optional<std::string> filterDescription() const;
    std::string categoriesDescription() const;
    // The localized "category-title-<name>", "document" when the table has none.
    static std::string filterCategoryTitle(std::string_view category);
    gfx::Color filterColor() const;
    std::string filterHTMLColor() const;  // the hex text behind filterColor
    // The centre of an area in degrees and minutes: "59° 30' N 18° 15' E".
    std::string regionDescription() const;
    Coordinate regionBottomLeftPoint() const;
    Coordinate regionTopRightPoint() const;
    std::optional<std::string> geoDescription() const { return geoDescriptionString(); }
    std::optional<std::string> geoTitle() const { return geoTitleString(); }
    // Name the area by reverse geocoding; a cached name answers at once, otherwise the completion runs
    // where the lookup answers (possibly off the main thread), with nothing when the lookup failed.
    using NameCompletion = std::function<void(std::optional<std::string>)>;
    void geoDescriptionWithCompletionHandler(NameCompletion completion);
    void geoTitleWithCompletionHandler(NameCompletion completion);
    // The localized text of a period ("inPeriod" nodes).
    std::string periodDescription() const;
    static const base::DateIntervalFormatter& hourDateFormatter();
    static const base::DateIntervalFormatter& dayDateFormatter();
    static const base::DateIntervalFormatter& monthDateFormatter();
    // The debugging text of the whole tree.
    std::string description() const;
    static std::string describeFilterDictionary(const base::Dictionary& node);

private:
    Ptr self() const { return std::const_pointer_cast<DentFilter>(shared_from_this()); }
    const base::Value* key(std::string_view name) const;
    std::optional<base::Array> arrayKey(std::string_view name) const;
    std::optional<std::string> stringKey(std::string_view name) const;
    bool isOperation(std::string_view op) const;
    std::vector<Ptr> wrapEach(const base::Array& nodes) const;
    Ptr singleSubfilter(std::string_view op) const;

    std::optional<base::Dictionary> filter_;
    mutable std::mutex geoMutex_;
    std::optional<std::string> geoDescriptionString_;
    std::optional<std::string> geoTitleString_;
};

using DentFilterPtr = DentFilter::Ptr;

}  // namespace murvel
