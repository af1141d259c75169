/*
 * Checks the dynamic Value type and the containers it can hold. Array and Dictionary are handles
 * whose copies share storage, whereas a copy of Data separates when it is changed. Equality works
 * across integers and doubles, so values that compare equal must also hash alike. Dictionary keeps
 * its entries in insertion order and, above a certain size, finds keys through an index, which has
 * to stay in step with the entries when some are removed.
 */
#include "base/Value.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <unordered_set>

using base::Array;
using base::Data;
using base::Dictionary;
using base::Value;

TEST(ValueTest, ContainersShareStorageAndCompareIdentityApartFromContents) {
    Dictionary a{{"k", 1}};
    Dictionary alias = a;
    Dictionary twin{{"k", 1}};
    alias.set("extra", true);
    EXPECT_TRUE(a.same(alias));
    EXPECT_EQ(a.size(), 2u);  // changed through the alias
    EXPECT_FALSE(a.same(twin));
    EXPECT_NE(a, twin);
    twin.set("extra", true);
    EXPECT_EQ(a, twin);

    Dictionary shallow = a.copy();
    EXPECT_FALSE(shallow.same(a));
    EXPECT_EQ(shallow, a);
    shallow.set("k", 2);
    // A shallow copy has its own entries, so replacing one does not reach the source.
    EXPECT_EQ(a["k"], Value(1));

    Array inner{1, 2};
    Array outer{Value(inner)};  // an array holding `inner`, not a copy of it
    Array shallowOuter = outer.copy();
    Array deepOuter = outer.deepCopy();
    EXPECT_TRUE(shallowOuter[0].array().same(inner));
    EXPECT_FALSE(deepOuter[0].array().same(inner));
    // Both outer and shallowOuter hold this same array and see the new element, so they stay
    // equal, while deepOuter still holds {1, 2}.
    inner.push_back(3);
    EXPECT_EQ(shallowOuter, outer);
    EXPECT_NE(deepOuter, outer);
}

TEST(ValueTest, EqualityAndHashAcrossNumberKinds) {
    struct Case {
        Value a, b;
        bool equal;
    };
    // Integers and doubles must be compared exactly. Converting the integer to double first would
    // round 2^53 + 1 down to 2^53, and the largest int64, 2^63 - 1, up to 2^63, making unequal
    // pairs equal. Booleans are a kind of their own and equal no number, and NaN equals itself
    // here, unlike in plain floating-point comparison.
    const Case cases[] = {
        {Value(1), Value(1.0), true},
        {Value(1), Value(1.5), false},
        {Value(true), Value(1), false},
        {Value(false), Value(0.0), false},
        {Value(), Value(), true},
        {Value(""), Value(), false},
        {Value(std::int64_t(1) << 53), Value(9007199254740992.0), true},
        // 2^53 + 1 is not a double: the nearest double must not compare equal to it.
        {Value((std::int64_t(1) << 53) + 1), Value(9007199254740992.0), false},
        {Value(std::numeric_limits<std::int64_t>::max()), Value(9223372036854775808.0), false},
        {Value(std::nan("")), Value(std::nan("")), true},
        {Value(Data::fromString("ab")), Value(Data::fromString("ab")), true},
        {Value(Data::fromString("ab")), Value("ab"), false},
        {Value(Array{1, "x"}), Value(Array{1.0, "x"}), true},
        {Value(Array{1, "x"}), Value(Array{"x", 1}), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.a.description() + " vs " + c.b.description());
        EXPECT_EQ(c.a == c.b, c.equal);
        // Checked both ways round, because the operands may be of different kinds and the result
        // must not depend on their order.
        EXPECT_EQ(c.b == c.a, c.equal);
        if (c.equal) {
            // Hash containers need this: equal values with different hashes could both end up in
            // one set.
            EXPECT_EQ(c.a.hash(), c.b.hash());
        }
    }
}

TEST(ValueTest, DictionaryKeepsInsertionOrderAndEqualityIgnoresIt) {
    Dictionary d;
    d.set("zeta", 1);
    d.set("alpha", 2);
    d.set("mid", 3);
    d.set("alpha", 20);  // replaced in place
    EXPECT_EQ(d.keys(), (std::vector<std::string>{"zeta", "alpha", "mid"}));
    EXPECT_EQ(d["alpha"], Value(20));

    Dictionary reversed{{"mid", 3}, {"alpha", 20.0}, {"zeta", 1}};
    EXPECT_EQ(d, reversed);
    // Since order does not affect equality, it must not affect the hash either; the same goes for
    // 20 against 20.0.
    EXPECT_EQ(d.hash(), reversed.hash());

    std::unordered_set<Value> set{Value(d), Value(reversed), Value(Array{d})};
    // d and reversed are equal and collapse into one element; the array holding d is the second.
    EXPECT_EQ(set.size(), 2u);

    EXPECT_TRUE(d.remove("zeta"));
    EXPECT_FALSE(d.remove("zeta"));
    EXPECT_EQ(d.keys(), (std::vector<std::string>{"alpha", "mid"}));
    EXPECT_TRUE(d["missing"].isNull());
    EXPECT_EQ(d.find("missing"), nullptr);
}

TEST(ValueTest, LargeDictionaryLooksUpThroughItsIndexAcrossChanges) {
    Dictionary d;
    for (int i = 0; i < 1000; ++i) d.set("key" + std::to_string(i), i);
    // Removing 500 keys from between the others moves the remaining entries, so lookups must not
    // rely on their old positions.
    for (int i = 0; i < 1000; i += 2) ASSERT_TRUE(d.remove("key" + std::to_string(i)));
    d.set("key1", "changed");
    d.set("new", true);
    // 500 odd keys are left and "new" makes 501; setting key1 replaces a value and adds nothing.
    ASSERT_EQ(d.size(), 501u);
    EXPECT_EQ(d.entries().front().first, "key1");
    EXPECT_EQ(d.entries().back().first, "new");
    for (int i = 0; i < 1000; ++i) {
        const Value* v = d.find("key" + std::to_string(i));
        if (i % 2 == 0) {
            EXPECT_EQ(v, nullptr) << i;
        } else {
            // Stops the test here on a miss, since the next line dereferences the pointer.
            ASSERT_NE(v, nullptr) << i;
            EXPECT_EQ(*v, i == 1 ? Value("changed") : Value(i));
        }
    }
    Dictionary deep = d.deepCopy();
    EXPECT_EQ(deep["key999"], Value(999));
    EXPECT_EQ(deep, d);

    // i runs 1, 5, ... 997, which is 250 keys. A null value still occupies an entry until
    // removeNullEntries drops it, leaving 501 - 250 = 251.
    for (int i = 1; i < 1000; i += 4) d.set("key" + std::to_string(i), nullptr);
    EXPECT_EQ(d.removeNullEntries(), 250u);
    ASSERT_EQ(d.size(), 251u);
    // key1 was among the nulls, so key3 is now first.
    EXPECT_EQ(d.entries().front().first, "key3");
    EXPECT_EQ(d["key999"], Value(999));
    EXPECT_FALSE(d.contains("key997"));
    EXPECT_EQ(d["new"], Value(true));
}

TEST(ValueTest, RepeatedKeysFoldToFirstPositionAndLastValue) {
    for (int n : {3, 40}) {  // below and above the size where the index starts
        std::vector<Dictionary::Entry> entries;
        for (int i = 0; i < n; ++i) entries.emplace_back("k" + std::to_string(i), i);
        entries.emplace_back("k1", "last");
        Dictionary d(std::move(entries));
        // n + 1 entries go in, but k1 occurs twice, so n remain.
        EXPECT_EQ(d.size(), static_cast<std::size_t>(n));
        EXPECT_EQ(d.entries()[1].first, "k1");
        EXPECT_EQ(d["k1"], Value("last"));
    }
}

TEST(ValueTest, LenientScalarConversions) {
    struct Case {
        Value value;
        bool b;
        std::int64_t i;
        double d;
        std::string s;
    };
    // Strings are read as far as they form a number. "  -7.5e1x" is -75 as a double but -7 as an
    // integer, because the integer reading stops at the point. Numbers too large for int64 are
    // clamped to its maximum. The boolean of a string does not follow its number: "yes" is true
    // with the value 0. Arrays and Data convert to false, 0 and empty text.
    const Case cases[] = {
        {Value(), false, 0, 0, ""},
        {Value(true), true, 1, 1, "1"},
        {Value(42), true, 42, 42, "42"},
        {Value(-3.75), true, -3, -3.75, "-3.75"},
        {Value(0.1), true, 0, 0.1, "0.1"},
        {Value(1e300), true, std::numeric_limits<std::int64_t>::max(), 1e300, "1e+300"},
        {Value("12abc"), true, 12, 12, "12abc"},
        {Value("  -7.5e1x"), true, -7, -75, "  -7.5e1x"},
        {Value("3.5"), true, 3, 3.5, "3.5"},
        {Value("yes"), true, 0, 0, "yes"},
        {Value("true"), true, 0, 0, "true"},
        {Value("no"), false, 0, 0, "no"},
        {Value("0"), false, 0, 0, "0"},
        {Value("007"), true, 7, 7, "007"},
        {Value("+5"), true, 5, 5, "+5"},
        {Value("99999999999999999999"), true, std::numeric_limits<std::int64_t>::max(), 1e20,
         "99999999999999999999"},
        {Value(Array{1}), false, 0, 0, ""},
        {Value(Data::fromString("1")), false, 0, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value.description());
        EXPECT_EQ(c.value.boolValue(), c.b);
        EXPECT_EQ(c.value.intValue(), c.i);
        EXPECT_DOUBLE_EQ(c.value.doubleValue(), c.d);
        EXPECT_EQ(c.value.stringValue(), c.s);
    }
}

TEST(ValueTest, RemovingNullsIsRecursiveAndLeavesTheArgumentAlone) {
    Dictionary original{{"a", nullptr},
                        {"b", Dictionary{{"c", nullptr}, {"d", 1}}},
                        {"e", Array{nullptr, Dictionary{{"f", nullptr}}, 2}}};
    Dictionary cleaned = base::removingNulls(original);
    // Nulls inside arrays are removed too, which shortens the array. A dictionary that becomes
    // empty stays as an empty dictionary.
    EXPECT_EQ(cleaned, (Dictionary{{"b", Dictionary{{"d", 1}}}, {"e", Array{Dictionary{}, 2}}}));
    EXPECT_EQ(original.size(), 3u);
    // The nested dictionary still has its null, so the cleaning worked on copies and not through
    // the shared storage.
    EXPECT_EQ(original["b"].dictionary().size(), 2u);
}

TEST(ValueTest, DataCopiesShareUntilChanged) {
    Data a = Data::fromString("abc");
    Data b = a;
    // The append gives b its own bytes first, so a keeps "abc".
    b.append("de", 2);
    EXPECT_EQ(a.toString(), "abc");
    EXPECT_EQ(b.toString(), "abcde");
    // The arguments are a start and a length: three bytes from offset 1.
    EXPECT_EQ(b.subdata(1, 3).toString(), "bcd");
    Data empty;
    // Even without content the pointer is not null, so it can be passed on to functions that
    // demand a valid pointer for zero bytes.
    EXPECT_NE(empty.bytes(), nullptr);
    EXPECT_EQ(Value(Data::fromString("\x01\xff")).description(), "<01ff>");
}
