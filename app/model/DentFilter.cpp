#include "model/DentFilter.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <set>

#include "base/Assert.h"
#include "base/Json.h"
#include "model/DeetSearchToken.h"
#include "model/TextSearchToken.h"
#include "services/ErrorReporter.h"
#include "Vello/RequestHelpers.h"

namespace murvel {

namespace {

base::Dictionary node(std::string_view operation, std::string_view key, base::Value value) {
    return base::Dictionary{{"operation", std::string(operation)}, {std::string(key), std::move(value)}};
}

base::Dictionary tokensNode(std::string_view operation, base::Array tokens, bool fromSearchField) {
    return base::Dictionary{
        {"operation", std::string(operation)}, {"tokens", std::move(tokens)}, {"fromSearchField", fromSearchField}};
}

template <class T>
std::vector<std::shared_ptr<SearchToken>> upcast(const std::vector<std::shared_ptr<T>>& tokens) {
    return {tokens.begin(), tokens.end()};
}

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
    return std::make_shared<DentFilter>(Private{}, std::move(tree));
}

DentFilterPtr DentFilter::emptyFilter() { return withAndConjuncts(base::Array()); }

DentFilterPtr DentFilter::withAndConjuncts(base::Array conjuncts) {
    return withDictionary(node("and", "conjuncts", std::move(conjuncts)));
}

static base::Array treesOf(const std::vector<DentFilterPtr>& filters) {
    base::Array trees;
    trees.reserve(filters.size());
    for (const auto& f : filters) {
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

std::optional<std::vector<std::string>> DentFilter::normalizeCategories(const std::vector<std::string>& categories) {
    if (categories.empty() || categories.size() == 6) return std::nullopt;
    auto sorted = categories;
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

base::Array DentFilter::valueForToken(const SearchToken& token) { return base::Array{token.valueRepresentation()}; }

base::Array DentFilter::valuesForTokens(const std::vector<std::shared_ptr<SearchToken>>& tokens) {
    base::Array values;
    for (const auto& token : tokens)
        if (token && token->hasValue()) values.push_back(token->valueRepresentation());
    return values;
}

DentFilterPtr DentFilter::withSearchTokens(const std::vector<std::shared_ptr<SearchToken>>& tokens,
                                           bool fromSearchField) {
    std::vector<std::shared_ptr<SearchToken>> typed, words;
    for (const auto& token : tokens) {
        if (std::dynamic_pointer_cast<DeetSearchToken>(token)) {
            typed.push_back(token);
        } else if (std::dynamic_pointer_cast<TextSearchToken>(token)) {
            words.push_back(token);
        } else {
            std::fprintf(stderr, "Unknown SearchToken class: %s\n",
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
    if (words.size() == 1) return withDictionary(tokensNode("inTextTokens", valuesForTokens(words), fromSearchField));
    if (words.size() > 1) return withAndConjuncts(wordNodes());
    return withDictionary(std::nullopt);
}

DentFilterPtr DentFilter::withDeetSearchTokens(const std::vector<std::shared_ptr<DeetSearchToken>>& tokens,
                                               bool fromSearchField) {
    return withDictionary(tokensNode("inSearchTokens", valuesForTokens(upcast(tokens)), fromSearchField));
}

DentFilterPtr DentFilter::withTextSearchTokens(const std::vector<std::shared_ptr<TextSearchToken>>& tokens,
                                               bool fromSearchField) {
    return withDictionary(tokensNode("inTextTokens", valuesForTokens(upcast(tokens)), fromSearchField));
}

DentFilterPtr DentFilter::withDentIds(base::Array ids, std::string displayValue) {
    return withDictionary(
        base::Dictionary{{"operation", "inDentIds"}, {"ids", std::move(ids)}, {"displayValue", std::move(displayValue)}});
}

DentFilterPtr DentFilter::withPeriodFrom(double from, double to) {
    return withDictionary(base::Dictionary{{"operation", "inPeriod"}, {"from", from}, {"to", to}});
}

DentFilterPtr DentFilter::dentFilterMatchingNothing() {
    static const DentFilterPtr nothing = withDictionary(node("or", "disjuncts", base::Array()));
    return nothing;
}

bool DentFilter::filterMatchingNothing() const { return this == dentFilterMatchingNothing().get(); }

const std::string& DentFilter::allCategoriesKey() {
    static const std::string key = "message,document,media,event,contact,music";
    return key;
}

// ---- copy, equality, path form

DentFilterPtr DentFilter::copy() const { return withDictionary(filter_); }

bool DentFilter::isEqual(const DentFilter& other) const {
    return filter_ && other.filter_ && *filter_ == *other.filter_;
}

std::size_t DentFilter::hash() const { return filter_ ? filter_->hash() : 0; }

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

const std::string& DentFilter::emptyFilterURLRepresentation() {
    static const std::string text = *emptyFilter()->urlRepresentation();
    return text;
}

// ---- inspection

const base::Value* DentFilter::key(std::string_view name) const { return filter_ ? filter_->find(name) : nullptr; }

std::optional<base::Array> DentFilter::arrayKey(std::string_view name) const {
    const auto* v = key(name);
    if (!v || !v->isArray()) return std::nullopt;
    return v->array();
}

std::optional<std::string> DentFilter::stringKey(std::string_view name) const {
    const auto* v = key(name);
    if (!v || !v->isString()) return std::nullopt;
    return v->string();
}

bool DentFilter::isOperation(std::string_view op) const {
    const auto* v = key("operation");
    return v && v->isString() && v->string() == op;
}

std::optional<std::string> DentFilter::operation() const { return stringKey("operation"); }
std::optional<base::Array> DentFilter::conjuncts() const { return arrayKey("conjuncts"); }
std::optional<base::Array> DentFilter::disjuncts() const { return arrayKey("disjuncts"); }
std::optional<base::Array> DentFilter::categories() const { return arrayKey("categories"); }
std::optional<base::Array> DentFilter::providerTypes() const { return arrayKey("providerTypes"); }
std::optional<std::string> DentFilter::displayName() const { return stringKey("displayName"); }
bool DentFilter::isDeetSearchFilter() const { return isOperation("inSearchTokens"); }

std::optional<std::vector<base::Dictionary>> DentFilter::deetSearchTokens() const {
    auto tokens = arrayKey("tokens");
    if (!tokens) return std::nullopt;
    std::vector<base::Dictionary> result;
    for (const auto& t : *tokens)
        if (const auto* d = t.getDictionary()) result.push_back(*d);
    return result;
}

std::optional<std::vector<std::string>> DentFilter::textSearchTokens() const {
    auto tokens = arrayKey("tokens");
    if (!tokens) return std::nullopt;
    std::vector<std::string> result;
    for (const auto& t : *tokens)
        if (const auto* s = t.getString()) result.push_back(*s);
    return result;
}

std::optional<std::vector<std::string>> DentFilter::deetTypes() const {
    if (!isDeetSearchFilter()) return std::nullopt;
    std::set<std::string> names;
    if (auto tokens = deetSearchTokens())
        for (const auto& t : *tokens)
            if (const auto* name = t.getString("name")) names.insert(*name);
    return std::vector<std::string>(names.begin(), names.end());
}

std::vector<DentFilterPtr> DentFilter::wrapEach(const base::Array& nodes) const {
    std::vector<DentFilterPtr> result;
    result.reserve(nodes.size());
    for (const auto& n : nodes)
        if (const auto* d = n.getDictionary()) result.push_back(withDictionary(*d));
    return result;
}

std::vector<DentFilterPtr> DentFilter::subfilters() const {
    if (isOperation("and")) return wrapEach(conjuncts().value_or(base::Array()));
    return {self()};
}

std::vector<DentFilterPtr> DentFilter::andOrSubfilters() const {
    if (isOperation("and")) return wrapEach(conjuncts().value_or(base::Array()));
    if (isOperation("or")) return wrapEach(disjuncts().value_or(base::Array()));
    return {self()};
}

DentFilterPtr DentFilter::positiveFilter() const {
    if (isOperation("not")) {
        const auto* operand = key("operand");
        if (operand && operand->isDictionary()) return withDictionary(operand->dictionary());
        return withDictionary(std::nullopt);
    }
    return self();
}

DentFilterPtr DentFilter::singleSubfilter(std::string_view op) const {
    if (isOperation(op)) return self();
    if (!isOperation("and")) return nullptr;
    DentFilterPtr found;
    for (const auto& sub : subfilters()) {
        if (!sub->isOperation(op)) continue;
        if (found) return nullptr;
        found = sub;
    }
    return found;
}

DentFilterPtr DentFilter::regionFilter() const { return singleSubfilter("inArea"); }
DentFilterPtr DentFilter::periodFilter() const { return singleSubfilter("inPeriod"); }

bool DentFilter::includesCategory(std::string_view category) const {
    if (isOperation("inCategories")) {
        auto list = categories();
        return list && list->contains(base::Value(category));
    }
    if (isOperation("and")) {
        for (const auto& sub : subfilters())
            if (sub->includesCategory(category)) return true;
    }
    return false;
}

std::optional<std::vector<std::string>> DentFilter::includedCategories() const {
    if (isOperation("inCategories")) {
        std::vector<std::string> names;
        if (auto list = categories())
            for (const auto& c : *list)
                if (const auto* s = c.getString()) names.push_back(*s);
        return names;
    }
    if (!isOperation("and")) return std::nullopt;
    std::optional<std::set<std::string>> common;
    for (const auto& sub : subfilters()) {
        auto list = sub->includedCategories();
        if (!list) continue;
        std::set<std::string> these(list->begin(), list->end());
        if (!common) {
            common = std::move(these);
        } else {
            std::set<std::string> both;
            std::set_intersection(common->begin(), common->end(), these.begin(), these.end(),
                                  std::inserter(both, both.begin()));
            common = std::move(both);
        }
    }
    if (!common) return std::nullopt;
    return std::vector<std::string>(common->begin(), common->end());
}

std::string DentFilter::categoriesKey() const {
    if (!isOperation("inCategories")) return allCategoriesKey();
    std::string key;
    if (auto list = categories()) {
        for (const auto& c : *list) {
            if (!key.empty()) key += ',';
            key += c.stringValue();
        }
    }
    return key;
}

bool DentFilter::isFeasibleForTagging() const {
    auto subs = subfilters();
    if (subs.empty()) return false;
    return !std::all_of(subs.begin(), subs.end(), [](const DentFilterPtr& f) { return f->isOperation("inCategories"); });
}

// ---- side keys

std::optional<std::string> DentFilter::filterOriginator() const { return stringKey("filterOriginator"); }

void DentFilter::setFilterOriginator(std::optional<std::string> originator) {
    base::Dictionary tree = filter_ ? filter_->copy() : base::Dictionary();
    if (originator)
        tree.set("filterOriginator", std::move(*originator));
    else
        tree.remove("filterOriginator");
    filter_ = std::move(tree);
}

bool DentFilter::inExpandedMusicSession(std::string_view identifier) const {
    auto list = arrayKey("expandedMusicSessions");
    return list && list->contains(base::Value(identifier));
}

void DentFilter::addExpandedMusicSession(const std::string& identifier) {
    auto list = arrayKey("expandedMusicSessions");
    if (!list) {
        base::Dictionary tree = filter_ ? filter_->copy() : base::Dictionary();
        list = base::Array();
        tree.set("expandedMusicSessions", *list);
        filter_ = std::move(tree);
    }
    list->push_back(identifier);
}

void DentFilter::removeExpandedMusicSession(std::string_view identifier) {
    auto list = arrayKey("expandedMusicSessions");
    if (!list) return;
    base::Value target(identifier);
    auto& items = list->mutableItems();
    items.erase(std::remove(items.begin(), items.end(), target), items.end());
}

}  // namespace murvel
