#include "model/DentFilter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <map>
#include <set>
#include <stdexcept>

#include "Vello/ErrorReporter.h"
#include "Vello/RequestHelpers.h"
#include "base/Assert.h"
#include "base/Bundle.h"
#include "base/Calendar.h"
#include "base/DateIntervalFormatter.h"
#include "base/Format.h"
#include "base/Json.h"
#include "base/Log.h"
#include "model/DeetSearchToken.h"
#include "model/HTMLColor.h"
#include "model/KindColors.h"
#include "model/ReverseGeolocationLookup.h"
#include "model/TextSearchToken.h"

namespace murvel {

namespace {

base::Dictionary node(std::string_view operation, std::string_view key, base::Value value) {
    return base::Dictionary{{"operation", std::string(operation)}, {std::string(key), std::move(value)}};
}

base::Dictionary tokensNode(std::string_view operation, base::Array tokens, bool fromSearchField) {
    return base::Dictionary{{"operation", std::string(operation)},
                            {"tokens", std::move(tokens)},
                            {"fromSearchField", fromSearchField}};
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
    return withDictionary(base::Dictionary{
        {"operation", "inDentIds"}, {"ids", std::move(ids)}, {"displayValue", std::move(displayValue)}});
}

DentFilterPtr DentFilter::withPeriodFrom(double from, double to) {
    return withDictionary(base::Dictionary{{"operation", "inPeriod"}, {"from", from}, {"to", to}});
}

DentFilterPtr DentFilter::dentFilterMatchingNothing() {
    static const DentFilterPtr nothing = withDictionary(node("or", "disjuncts", base::Array()));
    return nothing;
}

bool DentFilter::filterMatchingNothing() const {
    return this == dentFilterMatchingNothing().get();
}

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

std::size_t DentFilter::hash() const {
    return filter_ ? filter_->hash() : 0;
}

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

const base::Value* DentFilter::key(std::string_view name) const {
    return filter_ ? filter_->find(name) : nullptr;
}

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

std::optional<std::string> DentFilter::operation() const {
    return stringKey("operation");
}
std::optional<base::Array> DentFilter::conjuncts() const {
    return arrayKey("conjuncts");
}
std::optional<base::Array> DentFilter::disjuncts() const {
    return arrayKey("disjuncts");
}
std::optional<base::Array> DentFilter::categories() const {
    return arrayKey("categories");
}
std::optional<base::Array> DentFilter::providerTypes() const {
    return arrayKey("providerTypes");
}
std::optional<std::string> DentFilter::displayName() const {
    return stringKey("displayName");
}
std::optional<base::Array> DentFilter::dentIds() const {
    return isOperation("inDentIds") ? arrayKey("ids") : std::nullopt;
}

bool DentFilter::isDeetSearchFilter() const {
    return isOperation("inSearchTokens");
}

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

DentFilterPtr DentFilter::regionFilter() const {
    return singleSubfilter("inArea");
}
DentFilterPtr DentFilter::periodFilter() const {
    return singleSubfilter("inPeriod");
}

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
    return !std::all_of(subs.begin(), subs.end(),
                        [](const DentFilterPtr& f) { return f->isOperation("inCategories"); });
}

// ---- side keys

std::optional<std::string> DentFilter::filterOriginator() const {
    return stringKey("filterOriginator");
}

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
    list->removeAll(base::Value(identifier));
}

// ---- rewrites

namespace {

std::optional<std::string> operationOf(const base::Value& node) {
    const auto* d = node.getDictionary();
    if (!d) return std::nullopt;
    const auto* op = d->getString("operation");
    return op ? std::optional<std::string>(*op) : std::nullopt;
}

// The operation of the operand of a "not", else the node's own.
std::optional<std::string> positiveOperationOf(const base::Value& node) {
    auto op = operationOf(node);
    if (op != "not") return op;
    const auto* d = node.getDictionary();
    return operationOf(d->get("operand"));
}

bool hasTokenNamed(const base::Value& node, std::string_view name) {
    const auto* d = node.getDictionary();
    auto tokens = d ? d->getArray("tokens") : std::nullopt;
    if (!tokens) return false;
    for (const auto& t : *tokens) {
        const auto* token = t.getDictionary();
        const auto* tokenName = token ? token->getString("name") : nullptr;
        if (tokenName && *tokenName == name) return true;
    }
    return false;
}

}  // namespace

// No node left: nothing; one: that node alone; more: a new "and" of them.
static DentFilterPtr filterOfKept(base::Array kept) {
    if (kept.empty()) return nullptr;
    if (kept.size() == 1)
        if (const auto* only = kept.front().getDictionary()) return DentFilter::withDictionary(*only);
    return DentFilter::withAndConjuncts(std::move(kept));
}

static DentFilterPtr andOf(const base::Dictionary& first, const base::Dictionary& second) {
    return DentFilter::withAndConjuncts(base::Array{first, second});
}

DentFilterPtr DentFilter::dentFilterByAddingOperation(const DentFilterPtr& n) const {
    if (!n || !n->filter_) return self();
    const auto tree = filterWithJunkRemoval();
    if (isEqual(*n)) return self();
    if (operation() == n->operation()) return andOf(tree, *n->filter_);
    if (isOperation("and")) {
        auto conjuncts = this->conjuncts().value_or(base::Array());
        if (conjuncts.contains(base::Value(*n->filter_))) return self();
        auto extended = conjuncts.copy();
        extended.push_back(*n->filter_);
        return withAndConjuncts(std::move(extended));
    }
    return andOf(tree, *n->filter_);
}

DentFilterPtr DentFilter::dentFilterByReplacingOperation(const DentFilterPtr& n) const {
    if (!n || !n->filter_) return self();
    const auto op = n->operation();
    if (positiveOperationOf(base::Value(filterWithJunkRemoval())) == op) return n;
    if (isOperation("and")) {
        base::Array kept;
        for (const auto& c : conjuncts().value_or(base::Array()))
            if (positiveOperationOf(c) != op) kept.push_back(c);
        kept.push_back(*n->filter_);
        return withAndConjuncts(std::move(kept));
    }
    return andOf(filterWithJunkRemoval(), *n->filter_);
}

DentFilterPtr DentFilter::dentFilterByReplacingConjuncts(const base::Array& incoming) const {
    if (!isOperation("and"))
        throw std::invalid_argument(base::format("%s is not supported for %@ filters",
                                                 "-[DentFilter dentFilterByReplacingConjuncts:]",
                                                 operation().value_or("(null)")));
    std::set<std::optional<std::string>> replaced;
    for (const auto& node : incoming) replaced.insert(operationOf(node));
    base::Array kept;
    for (const auto& c : conjuncts().value_or(base::Array())) {
        auto op = operationOf(c);
        if (replaced.count(op)) continue;
        if (op == "not" && replaced.count(operationOf(c.getDictionary()->get("operand")))) continue;
        kept.push_back(c);
    }
    for (const auto& node : incoming) kept.push_back(node);
    return withAndConjuncts(std::move(kept));
}

DentFilterPtr DentFilter::dentFilterByMergingFilter(const DentFilterPtr& f) const {
    if (!f || !f->filter_) return self();
    const bool receiverIsAnd = isOperation("and"), argumentIsAnd = f->isOperation("and");
    const auto incoming = f->conjuncts().value_or(base::Array());
    if (receiverIsAnd && argumentIsAnd) return dentFilterByReplacingConjuncts(incoming);
    if (receiverIsAnd) return dentFilterByReplacingOperation(f);
    if (argumentIsAnd)
        return withAndConjuncts(base::Array{filterWithJunkRemoval()})
            ->dentFilterByReplacingConjuncts(incoming);
    if (operation() == f->operation()) return f;
    return andOf(filterWithJunkRemoval(), *f->filter_);
}

DentFilterPtr DentFilter::dentFilterByRemovingOperation(std::string_view op) const {
    if (op == "forPerson") return dentFilterByRemovingOperation("inSearchTokens", "person", "peopleView");
    if (op == "forTags") return dentFilterByRemovingOperation("inSearchTokens", "tag", "tagsView");
    if (positiveOperationOf(base::Value(filterWithJunkRemoval())) == op) return nullptr;
    if (isOperation("and")) {
        base::Array kept;
        for (const auto& c : conjuncts().value_or(base::Array()))
            if (positiveOperationOf(c) != op) kept.push_back(c);
        return filterOfKept(std::move(kept));
    }
    return self();
}

DentFilterPtr DentFilter::dentFilterByRemovingOperation(std::string_view op, std::string_view tokenName,
                                                        std::string_view originator) const {
    if (isOperation(op)) {
        const bool removable =
            hasTokenNamed(base::Value(*filter_), tokenName) && filterOriginator() == originator;
        return removable ? nullptr : self();
    }
    if (!isOperation("and")) return self();
    const auto all = conjuncts().value_or(base::Array());
    if (std::none_of(all.begin(), all.end(), [&](const base::Value& c) { return operationOf(c) == op; }))
        return self();
    base::Array kept;
    for (const auto& c : all)
        if (!(operationOf(c) == op && hasTokenNamed(c, tokenName))) kept.push_back(c);
    return filterOfKept(std::move(kept));
}

DentFilterPtr DentFilter::dentFilterByRemovingFilter(const DentFilterPtr& f) const {
    if (f.get() == this) return nullptr;
    if (!f || !f->filter_) return self();
    if (isOperation("and")) {
        base::Array kept;
        const base::Value removed(*f->filter_);
        for (const auto& c : conjuncts().value_or(base::Array()))
            if (c != removed) kept.push_back(c);
        return filterOfKept(std::move(kept));
    }
    return isEqual(*f) ? nullptr : self();
}

DentFilterPtr DentFilter::dentFilterByNegatingFilter(const DentFilterPtr& f) const {
    if (f.get() == this) {
        if (isOperation("not")) return positiveFilter();
        if (isOperation("inCategories")) {
            const auto listed = categories().value_or(base::Array());
            std::vector<std::string> rest;
            std::size_t start = 0;
            const auto& all = allCategoriesKey();
            while (start <= all.size()) {
                auto end = all.find(',', start);
                if (end == std::string::npos) end = all.size();
                auto name = all.substr(start, end - start);
                if (!listed.contains(base::Value(name))) rest.push_back(name);
                start = end + 1;
            }
            // Not one of the six: nothing matches any more.
            if (rest.empty()) return dentFilterMatchingNothing();
            return withCategories(rest);
        }
        return withDictionary(node("not", "operand", filterWithJunkRemoval()));
    }
    if (!f || !f->filter_ || !isOperation("and")) return self();
    auto conjuncts = this->conjuncts().value_or(base::Array());
    const base::Value target(*f->filter_);
    for (std::size_t i = 0; i < conjuncts.size(); ++i) {
        if (conjuncts[i] != target) continue;
        auto negation = f->dentFilterByNegatingFilter(f);
        base::Array result;
        for (std::size_t j = 0; j < conjuncts.size(); ++j) {
            if (j != i)
                result.push_back(conjuncts[j]);
            else if (negation && negation->filter_)
                result.push_back(*negation->filter_);
        }
        return withAndConjuncts(std::move(result));
    }
    return self();
}

std::optional<base::Array> DentFilter::findCategoriesForFilter(const base::Dictionary& n) {
    const auto op = operationOf(base::Value(n));
    if (op == "inCategories") return n.getArray("categories");
    if (op == "not") {
        auto operand = n.getDictionary("operand");
        return operand ? findCategoriesForFilter(*operand) : std::nullopt;
    }
    if (op == "and" || op == "or") {
        auto children = n.getArray(op == "and" ? "conjuncts" : "disjuncts");
        if (!children) return std::nullopt;
        for (const auto& child : *children)
            if (const auto* d = child.getDictionary())
                if (auto found = findCategoriesForFilter(*d)) return found;
    }
    return std::nullopt;
}

DentFilterPtr DentFilter::dentFilterByNarrowingWithCategories(const std::vector<std::string>& wanted) const {
    if (!normalizeCategories(wanted)) return self();
    auto existing = findCategoriesForFilter(filterWithJunkRemoval());
    if (!existing) return dentFilterByMergingFilter(withCategories(wanted));
    std::vector<std::string> taken;
    for (const auto& name : wanted)
        for (const auto& e : *existing)
            if (e == base::Value(name)) taken.push_back(name);
    if (taken.empty()) return dentFilterMatchingNothing();
    auto narrowed = withCategories(taken);
    return narrowed ? dentFilterByMergingFilter(narrowed) : self();
}

DentFilterPtr DentFilter::dentFilterBySettingCategories(const std::vector<std::string>& categories) const {
    if (auto normalized = normalizeCategories(categories))
        return dentFilterByReplacingOperation(withCategories(*normalized));
    return dentFilterByRemovingOperation("inCategories");
}

DentFilterPtr DentFilter::dentFilterByAddingSearchTokens(
    const std::vector<std::shared_ptr<SearchToken>>& tokens, bool fromSearchField) const {
    return dentFilterByAddingOperation(withSearchTokens(tokens, fromSearchField));
}

DentFilterPtr DentFilter::dentFilterBySettingSearchTokens(
    const std::vector<std::shared_ptr<SearchToken>>& tokens, bool fromSearchField) const {
    if (!fromSearchField) return dentFilterByAddingOperation(withSearchTokens(tokens, false));
    DentFilterPtr marked;
    for (const auto& sub : subfilters())
        if (sub->filter_ && sub->filter_->get("fromSearchField").boolValue()) marked = sub;
    auto rest = marked ? dentFilterByRemovingFilter(marked) : self();
    auto added = withSearchTokens(tokens, true);
    return rest ? rest->dentFilterByAddingOperation(added) : added;
}

DentFilterPtr DentFilter::dentfilterByCommittingSearchFieldTokens() const {
    base::Array committed;
    for (const auto& sub : subfilters()) committed.push_back(sub->filterWithoutFromSearchField());
    if (committed.size() == 1) return withDictionary(*committed.front().getDictionary());
    return withAndConjuncts(std::move(committed));
}

base::Dictionary DentFilter::filterWithoutFromSearchField() const {
    auto root = filterWithJunkRemoval().copy();
    root.remove("fromSearchField");
    return root;
}

// ---- descriptions, titles, colours and places

namespace {

std::string joinedCategoryTitles(const base::Array& names) {
    std::string text;
    for (const auto& name : names) {
        if (!text.empty()) text += ", ";
        text += DentFilter::filterCategoryTitle(name.stringValue());
    }
    return text;
}

double numberIn(const base::Dictionary& n, std::string_view key) {
    return n.get(key).doubleValue();
}

// Degrees and minutes of one coordinate, with the letter for its sign.
std::string degreesAndMinutes(double value, const char* positive, const char* negative) {
    const double seconds = std::trunc(value * 3600);
    const auto s = static_cast<std::int64_t>(std::clamp(seconds, -2147483648.0, 2147483647.0));
    const auto magnitude = s < 0 ? -s : s;
    return base::format("%d° %d' %@", magnitude / 3600, (magnitude % 3600) / 60, s < 0 ? negative : positive);
}

std::string filterDateText(const base::Value& seconds) {
    const auto whole = static_cast<double>(static_cast<std::int64_t>(seconds.doubleValue()));
    auto c = base::Calendar::current().components(base::Date(whole));
    return base::format("[%04d-%02d-%02d %02d:%02d:%02d]", c.year.value_or(0), c.month.value_or(0),
                        c.day.value_or(0), c.hour.value_or(0), c.minute.value_or(0), c.second.value_or(0));
}

std::string filterKeyValueText(const base::Dictionary& n, const std::string& text) {
    const auto* display = n.getString("displayValue");
    if (display && !display->empty()) return base::format("('%@': %@)", *display, text);
    return base::format("(%@)", text);
}

}  // namespace

std::optional<std::string> DentFilter::geoDescriptionString() const {
    std::lock_guard lock(geoMutex_);
    return geoDescriptionString_;
}

void DentFilter::setGeoDescriptionString(std::optional<std::string> s) {
    std::lock_guard lock(geoMutex_);
    geoDescriptionString_ = std::move(s);
}

std::optional<std::string> DentFilter::geoTitleString() const {
    std::lock_guard lock(geoMutex_);
    return geoTitleString_;
}

void DentFilter::setGeoTitleString(std::optional<std::string> s) {
    std::lock_guard lock(geoMutex_);
    geoTitleString_ = std::move(s);
}

std::string DentFilter::title() const {
    if (!filter_) return {};
    return titleFromFilterDictionary(*filter_).value_or("");
}

std::optional<std::string> DentFilter::titleFromFilterDictionary(const base::Dictionary& n) {
    if (n.contains("displayValue")) return n.get("displayValue").stringValue();
    if (auto tokens = n.getArray("tokens"); tokens && !tokens->empty()) {
        const auto& first = tokens->front();
        if (const auto* token = first.getDictionary()) return titleFromFilterDictionary(*token);
        if (const auto* word = first.getString()) return *word;
        base::Log::error("DentFilter failure: %s", base::format("%@", first).c_str());
        return std::nullopt;
    }
    if (auto names = n.getArray("categories"); names && !names->empty()) return joinedCategoryTitles(*names);
    return std::nullopt;
}

std::optional<std::string> DentFilter::filterDescription() const {
    if (auto display = stringKey("displayValue")) return display;
    if (isOperation("inDentIds"))
        if (auto ids = arrayKey("ids")) return base::format("%d items", static_cast<int>(ids->size()));
    return std::nullopt;
}

std::string DentFilter::categoriesDescription() const {
    return joinedCategoryTitles(categories().value_or(base::Array()));
}

std::string DentFilter::filterCategoryTitle(std::string_view category) {
    const auto key = "category-title-" + std::string(category);
    auto text = base::Bundle::main().localizedString(key);
    return text == key ? std::string("document") : text;
}

std::string DentFilter::filterHTMLColor() const {
    if (isOperation("inCategories")) {
        static const std::map<std::string, std::string, std::less<>> table = {
            {"message", KindColors::filterMessage}, {"document", KindColors::filterDocument},
            {"media", KindColors::filterMedia},     {"event", KindColors::filterEvent},
            {"contact", KindColors::filterContact},
        };
        auto entry = table.find(categoriesKey());
        return entry == table.end() ? KindColors::filterOther : entry->second;
    }
    if (isOperation("inArea") || isOperation("or")) return KindColors::filterPlace;
    if (isOperation("inPeriod")) return KindColors::filterOther;
    if (isOperation("inSearchTokens")) {
        auto types = deetTypes();
        if (types && types->size() == 1 && types->front() == "person") return KindColors::filterPerson;
        return KindColors::filterTokens;
    }
    if (isOperation("inTextTokens")) return KindColors::filterTokens;
    if (isOperation("inProviderTypes")) return KindColors::filterSources;
    return KindColors::filterOther;
}

gfx::Color DentFilter::filterColor() const {
    return HTMLColor::colorWithHTMLColor(filterHTMLColor()).value_or(gfx::Color::darkGray());
}

std::string DentFilter::regionDescription() const {
    const auto n = filterWithJunkRemoval();
    const double latitude = numberIn(n, "minLatitude") + numberIn(n, "latitudeSpan") * 0.5;
    const double longitude = numberIn(n, "minLongitude") + numberIn(n, "longitudeSpan") * 0.5;
    return degreesAndMinutes(latitude, "N", "S") + " " + degreesAndMinutes(longitude, "E", "W");
}

Coordinate DentFilter::regionBottomLeftPoint() const {
    const auto n = filterWithJunkRemoval();
    return {numberIn(n, "minLatitude"), numberIn(n, "minLongitude")};
}

Coordinate DentFilter::regionTopRightPoint() const {
    const auto n = filterWithJunkRemoval();
    return {numberIn(n, "minLatitude") + numberIn(n, "latitudeSpan"),
            numberIn(n, "minLongitude") + numberIn(n, "longitudeSpan")};
}

void DentFilter::geoDescriptionWithCompletionHandler(NameCompletion completion) {
    if (auto cached = geoDescriptionString()) {
        completion(cached);
        return;
    }
    auto lookup = ReverseGeolocationLookup::withRegion(regionTopRightPoint(), regionBottomLeftPoint());
    lookup->lookupWithCompletionHandler(
        [filter = self(), completion = std::move(completion)](std::optional<std::string> name) {
            // A failed lookup caches nothing, so the next request tries again.
            if (name) filter->setGeoDescriptionString(name);
            completion(name);
        });
}

void DentFilter::geoTitleWithCompletionHandler(NameCompletion completion) {
    if (auto cached = geoTitleString()) {
        completion(cached);
        return;
    }
    auto lookup = ReverseGeolocationLookup::withRegion(regionTopRightPoint(), regionBottomLeftPoint());
    lookup->detailedLookupWithCompletionHandler([filter = self(), lookup, completion = std::move(completion)](
                                                    std::optional<base::Dictionary> answer) {
        if (!answer) {
            completion(std::nullopt);
            return;
        }
        auto name = lookup->selectedLocationName();
        filter->setGeoTitleString(name);
        completion(name);
    });
}

// A formatter made once for the process: with a template when one is given, else with the two styles.
static const base::DateIntervalFormatter* makeIntervalFormatter(base::DateStyle date, base::DateStyle time,
                                                                const char* skeleton = nullptr) {
    auto* formatter = new base::DateIntervalFormatter();
    if (skeleton) {
        formatter->setDateTemplate(skeleton);
    } else {
        formatter->setDateStyle(date);
        formatter->setTimeStyle(time);
    }
    return formatter;
}

const base::DateIntervalFormatter& DentFilter::hourDateFormatter() {
    static const auto* formatter = makeIntervalFormatter(base::DateStyle::Medium, base::DateStyle::Short);
    return *formatter;
}

const base::DateIntervalFormatter& DentFilter::dayDateFormatter() {
    static const auto* formatter = makeIntervalFormatter(base::DateStyle::Medium, base::DateStyle::None);
    return *formatter;
}

const base::DateIntervalFormatter& DentFilter::monthDateFormatter() {
    static const auto* formatter =
        makeIntervalFormatter(base::DateStyle::None, base::DateStyle::None, "yyyyMMM");
    return *formatter;
}

std::string DentFilter::periodDescription() const {
    const auto n = filterWithJunkRemoval();
    const base::Date from(numberIn(n, "from"));
    base::Date to(numberIn(n, "to"));
    const auto calendar = base::Calendar::current();
    // An end given as the last second of a minute, hour or day reads as the start of the next one.
    if (calendar.component(base::CalendarUnit::Second, to) == 59)
        to = calendar.dateByAdding(base::CalendarUnit::Second, 1, to);
    const auto span = calendar.components(base::CalendarUnit::Day | base::CalendarUnit::Hour |
                                              base::CalendarUnit::Minute | base::CalendarUnit::Second,
                                          from, to);
    const bool wholeDays =
        span.hour.value_or(0) == 0 && span.minute.value_or(0) == 0 && span.second.value_or(0) == 0;
    const auto& formatter = span.day.value_or(0) > 4 || wholeDays ? dayDateFormatter() : hourDateFormatter();
    return formatter.string(from, to);
}

std::string DentFilter::description() const {
    return describeFilterDictionary(filterWithJunkRemoval());
}

std::string DentFilter::describeFilterDictionary(const base::Dictionary& n) {
    const auto op = n.get("operation").stringValue();
    std::string text;
    if (op == "and" || op == "or") {
        auto children = n.getArray(op == "and" ? "conjuncts" : "disjuncts");
        if (!children || children->empty()) return op == "and" ? "(match anything)" : "(match nothing)";
        for (const auto& child : *children) {
            const auto* d = child.getDictionary();
            auto childText = d ? describeFilterDictionary(*d) : base::format("%@", child);
            text = text.empty() ? childText : base::format("%@ :%@: %@", text, op, childText);
        }
    } else if (op == "not") {
        auto operand = n.getDictionary("operand");
        text = base::format("not: %@", operand ? describeFilterDictionary(*operand) : std::string("(null)"));
    } else if (op == "inCategories" || op == "inDentIds" || op == "inTextTokens" || op == "inProviderTypes") {
        const char* head = op == "inCategories"   ? "categories:"
                           : op == "inDentIds"    ? "Dent ID's:"
                           : op == "inTextTokens" ? "Text Tokens:"
                                                  : "providers:";
        const char* each = op == "inTextTokens" ? "%@ '%@'" : "%@ %@";
        auto list = n.getArray(op == "inCategories"   ? "categories"
                               : op == "inDentIds"    ? "ids"
                               : op == "inTextTokens" ? "tokens"
                                                      : "providerTypes");
        text = head;
        if (list)
            for (const auto& item : *list) text = base::format(each, text, item);
    } else if (op == "inSearchTokens") {
        text = "Search Tokens:";
        if (auto tokens = n.getArray("tokens"))
            for (const auto& t : *tokens) {
                const auto* token = t.getDictionary();
                if (!token) continue;
                text = base::format("%@ (%@: %@ '%@')", text, token->get("name"), token->get("value"),
                                    token->get("displayValue"));
            }
    } else if (op == "inPeriod") {
        text = base::format("inPeriod: %@ .. %@", filterDateText(n.get("from")), filterDateText(n.get("to")));
    } else if (op == "inArea") {
        text = base::format("inArea: SW(%f, %f) - span(%f, %f)", numberIn(n, "minLatitude"),
                            numberIn(n, "minLongitude"), numberIn(n, "latitudeSpan"),
                            numberIn(n, "longitudeSpan"));
    } else {
        text = base::format("%@(?)", op);
    }
    return filterKeyValueText(n, text);
}

}  // namespace murvel
