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
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/Value.h"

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
    static Ptr emptyFilter();                                         // a new {"operation":"and","conjuncts":[]}
    static Ptr withAndConjuncts(base::Array conjuncts);
    static Ptr withConjunctFilters(const std::vector<Ptr>& filters);
    static Ptr withDisjunctFilters(const std::vector<Ptr>& filters);
    static Ptr withNotFilter(const Ptr& filter);
    // nullptr for an empty list or one of exactly six names (all categories restrict nothing).
    static Ptr withCategories(const std::vector<std::string>& categories);
    static Ptr withSearchTokens(const std::vector<std::shared_ptr<SearchToken>>& tokens, bool fromSearchField);
    static Ptr withDeetSearchTokens(const std::vector<std::shared_ptr<DeetSearchToken>>& tokens, bool fromSearchField);
    static Ptr withTextSearchTokens(const std::vector<std::shared_ptr<TextSearchToken>>& tokens, bool fromSearchField);
    static Ptr withDentIds(base::Array ids, std::string displayValue);
    static Ptr withPeriodFrom(double from, double to);
    // The one filter that matches nothing ({"operation":"or","disjuncts":[]}), the same object every time.
    static Ptr dentFilterMatchingNothing();

    // Category names sorted without regard to case; nothing for an empty list or exactly six names.
    static std::optional<std::vector<std::string>> normalizeCategories(const std::vector<std::string>& categories);
    // "message,document,media,event,contact,music".
    static const std::string& allCategoriesKey();

    static base::Array valueForToken(const SearchToken& token);
    static base::Array valuesForTokens(const std::vector<std::shared_ptr<SearchToken>>& tokens);

    const std::optional<base::Dictionary>& filter() const { return filter_; }
    void setFilter(std::optional<base::Dictionary> tree) { filter_ = std::move(tree); }
    const std::optional<std::string>& geoDescriptionString() const { return geoDescriptionString_; }
    void setGeoDescriptionString(std::optional<std::string> s) { geoDescriptionString_ = std::move(s); }
    const std::optional<std::string>& geoTitleString() const { return geoTitleString_; }
    void setGeoTitleString(std::optional<std::string> s) { geoTitleString_ = std::move(s); }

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

private:
    Ptr self() const { return std::const_pointer_cast<DentFilter>(shared_from_this()); }
    const base::Value* key(std::string_view name) const;
    std::optional<base::Array> arrayKey(std::string_view name) const;
    std::optional<std::string> stringKey(std::string_view name) const;
    bool isOperation(std::string_view op) const;
    std::vector<Ptr> wrapEach(const base::Array& nodes) const;
    Ptr singleSubfilter(std::string_view op) const;

    std::optional<base::Dictionary> filter_;
    std::optional<std::string> geoDescriptionString_;
    std::optional<std::string> geoTitleString_;
};

using DentFilterPtr = DentFilter::Ptr;

}  // namespace murvel
