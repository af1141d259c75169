// Filters made: the builders of each kind of node, the match-nothing filter, copies and equality, and the
// path form sent to the backend.
#include "model/DentFilter.h"

#include <algorithm>

#include "Vello/ErrorReporter.h"
#include "Vello/RequestHelpers.h"
#include "base/Assert.h"
#include "base/Json.h"
#include "base/Log.h"
#include "model/DeetSearchToken.h"
#include "model/DentFilterSupport.h"
#include "model/TextSearchToken.h"

namespace murvel {

namespace {

// The flag is written even when false, so equal tokens with different flags make different trees.
base::Dictionary tokensNode(std::string_view operation, base::Array tokens, bool fromSearchField) {
    return base::Dictionary{{"operation", std::string(operation)},
                            {"tokens", std::move(tokens)},
                            {"fromSearchField", fromSearchField}};
}

// A vector of derived pointers does not convert to a vector of base pointers, so the pointers are
// copied one by one; the tokens themselves stay shared.
template <class T>
std::vector<std::shared_ptr<SearchToken>> upcast(const std::vector<std::shared_ptr<T>>& tokens) {
    return {tokens.begin(), tokens.end()};
}

// Folds only A to Z and compares unsigned bytes, so bytes above 127 sort after ASCII. "event"
// comes before "Music", which a plain comparison would put first.
bool lessCaseInsensitive(const std::string& a, const std::string& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        auto lx = static_cast<unsigned char>(x), ly = static_cast<unsigned char>(y);
        if (lx >= 'A' && lx <= 'Z') lx = static_cast<unsigned char>(lx + 32);
        if (ly >= 'A' && ly <= 'Z') ly = static_cast<unsigned char>(ly + 32);
        return lx < ly;
    });
}

}  // namespace

// ---- builders

DentFilterPtr DentFilter::withDictionary(std::optional<base::Dictionary> tree) {
    // The builders here that answer an object all end in this call; the Private tag keeps code
    // outside the class from using the constructor.
    return std::make_shared<DentFilter>(Private{}, std::move(tree));
}

// An "and" with no members holds for every record, so this filter restricts nothing.
DentFilterPtr DentFilter::emptyFilter() {
    return withAndConjuncts(base::Array());
}

DentFilterPtr DentFilter::withAndConjuncts(base::Array conjuncts) {
    return withDictionary(node("and", "conjuncts", std::move(conjuncts)));
}

static base::Array treesOf(const std::vector<DentFilterPtr>& filters) {
    base::Array trees;
    trees.reserve(filters.size());
    for (const auto& f : filters) {
        // The caller must leave out null filters and those without a tree, because the next line
        // reads the tree directly.
        MURVEL_ASSERT(f && f->filter(), "a member filter must have a tree");
        trees.push_back(*f->filter());
    }
    return trees;
}

DentFilterPtr DentFilter::withConjunctFilters(const std::vector<DentFilterPtr>& filters) {
    return withAndConjuncts(treesOf(filters));
}

DentFilterPtr DentFilter::withDisjunctFilters(const std::vector<DentFilterPtr>& filters) {
    return withDictionary(node("or", "disjuncts", treesOf(filters)));
}

DentFilterPtr DentFilter::withNotFilter(const DentFilterPtr& filter) {
    MURVEL_ASSERT(filter && filter->filter(), "the negated filter must have a tree");
    return withDictionary(node("not", "operand", *filter->filter()));
}

std::optional<std::vector<std::string>> DentFilter::normalizeCategories(
    const std::vector<std::string>& categories) {
    if (categories.empty() || categories.size() == 6) return std::nullopt;
    auto sorted = categories;
    // Sorting makes the lists "music", "event" and "event", "music" build the same tree, so their
    // filters are equal.
    std::stable_sort(sorted.begin(), sorted.end(), lessCaseInsensitive);
    return sorted;
}

DentFilterPtr DentFilter::withCategories(const std::vector<std::string>& categories) {
    auto normalized = normalizeCategories(categories);
    if (!normalized) return nullptr;
    base::Array list;
    for (auto& name : *normalized) list.push_back(std::move(name));
    return withDictionary(node("inCategories", "categories", std::move(list)));
}

base::Array DentFilter::valueForToken(const SearchToken& token) {
    return base::Array{token.valueRepresentation()};
}

// Null tokens and tokens without a value are left out, so the list can be shorter than the input,
// or empty.
base::Array DentFilter::valuesForTokens(const std::vector<std::shared_ptr<SearchToken>>& tokens) {
    base::Array values;
    for (const auto& token : tokens)
        if (token && token->hasValue()) values.push_back(token->valueRepresentation());
    return values;
}

// Typed tokens share one node, while each word gets its own when there are several words or typed
// tokens too. Typed T with words a and b gives an "and" of inSearchTokens [T], inTextTokens [a]
// and inTextTokens [b]; one word alone gives a bare inTextTokens node.
DentFilterPtr DentFilter::withSearchTokens(const std::vector<std::shared_ptr<SearchToken>>& tokens,
                                           bool fromSearchField) {
    std::vector<std::shared_ptr<SearchToken>> typed, words;
    for (const auto& token : tokens) {
        if (std::dynamic_pointer_cast<DeetSearchToken>(token)) {
            typed.push_back(token);
        } else if (std::dynamic_pointer_cast<TextSearchToken>(token)) {
            words.push_back(token);
        } else {
            // A null token ends up here too, as both casts give null for it.
            base::Log::warning("Unknown SearchToken class: %s",
                               token ? token->description().c_str() : "(null)");
            MURVEL_ASSERT(false, "Unknown SearchToken class");
        }
    }
    auto wordNodes = [&] {
        base::Array nodes;
        for (const auto& word : words)
            nodes.push_back(tokensNode("inTextTokens", valueForToken(*word), fromSearchField));
        return nodes;
    };
    if (!typed.empty()) {
        auto typedNode = tokensNode("inSearchTokens", valuesForTokens(typed), fromSearchField);
        if (words.empty()) return withDictionary(typedNode);
        auto conjuncts = wordNodes();
        conjuncts.insert(0, typedNode);
        return withAndConjuncts(std::move(conjuncts));
    }
    if (words.size() == 1)
        return withDictionary(tokensNode("inTextTokens", valuesForTokens(words), fromSearchField));
    if (words.size() > 1) return withAndConjuncts(wordNodes());
    // No tokens give a filter object without a tree, not nullptr; withConjunctFilters,
    // withDisjunctFilters and withNotFilter do not accept it.
    return withDictionary(std::nullopt);
}

DentFilterPtr DentFilter::withDeetSearchTokens(const std::vector<std::shared_ptr<DeetSearchToken>>& tokens,
                                               bool fromSearchField) {
    return withDictionary(tokensNode("inSearchTokens", valuesForTokens(upcast(tokens)), fromSearchField));
}

// Unlike withSearchTokens, this puts all words in one node and makes that node even for an empty
// list.
DentFilterPtr DentFilter::withTextSearchTokens(const std::vector<std::shared_ptr<TextSearchToken>>& tokens,
                                               bool fromSearchField) {
    return withDictionary(tokensNode("inTextTokens", valuesForTokens(upcast(tokens)), fromSearchField));
}

// The display text is part of the tree, so it counts in equality and goes out with the path form.
DentFilterPtr DentFilter::withDentIds(base::Array ids, std::string displayValue) {
    return withDictionary(base::Dictionary{
        {"operation", "inDentIds"}, {"ids", std::move(ids)}, {"displayValue", std::move(displayValue)}});
}

DentFilterPtr DentFilter::withPeriodFrom(double from, double to) {
    return withDictionary(base::Dictionary{{"operation", "inPeriod"}, {"from", from}, {"to", to}});
}

// An "or" with no members holds for no record. Callers share this one object, so setFilter on it
// would change the filter for all of them.
DentFilterPtr DentFilter::dentFilterMatchingNothing() {
    static const DentFilterPtr nothing = withDictionary(node("or", "disjuncts", base::Array()));
    return nothing;
}

// An equal tree is not enough: withDisjunctFilters with an empty list builds the same tree, yet
// its filter answers false here.
bool DentFilter::filterMatchingNothing() const {
    return this == dentFilterMatchingNothing().get();
}

// normalizeCategories takes six names, by count alone, as the full set, so adding or removing a
// name here needs a matching change there.
const std::string& DentFilter::allCategoriesKey() {
    static const std::string key = "message,document,media,event,contact,music";
    return key;
}

// ---- copy, equality, path form

DentFilterPtr DentFilter::copy() const {
    return withDictionary(filter_);
}

bool DentFilter::isEqual(const DentFilter& other) const {
    return filter_ && other.filter_ && *filter_ == *other.filter_;
}

// Taken from the tree alone, as equality is, so equal filters have equal hashes; place names play
// no part.
std::size_t DentFilter::hash() const {
    return filter_ ? filter_->hash() : 0;
}

// The tree is returned unchanged. A filter without one reads as the empty "and", so its path form
// is that of a filter matching every record.
base::Dictionary DentFilter::filterWithJunkRemoval() const {
    if (filter_) return *filter_;
    return node("and", "conjuncts", base::Array());
}

std::optional<std::string> DentFilter::urlRepresentation() const {
    std::string error;
    auto json = base::Json::write(base::Value(filterWithJunkRemoval()), &error);
    if (!json) {
        ErrorReporter::reportErrorInFunction("-[DentFilter urlRepresentation]", __FILE__, __LINE__, nullptr,
                                             std::nullopt, "JSON conversion failed: " + error);
        return std::nullopt;
    }
    return stringByAddingPercentEscapesForNonASCIICharacters(*json);
}

// Built once, on first use. Reading the answer without a check relies on the empty filter holding
// only plain texts and an empty list, which JSON can write.
const std::string& DentFilter::emptyFilterURLRepresentation() {
    static const std::string text = *emptyFilter()->urlRepresentation();
    return text;
}

}  // namespace murvel
