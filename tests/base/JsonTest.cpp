/*
 * Checks JSON reading, writing and piecewise parsing against literal Value trees, number
 * conversions of the standard library and expected error offsets. The reading tests also drop the
 * parsed root while parts of it are still held, and often let the last holder end on another
 * thread, since those parts must keep the memory they lie in. Written text goes back through
 * Json::parse to show that nothing is lost. The stream tests feed a parser in pieces and count its
 * callbacks, which come to one value, one error or neither.
 */
#include "base/Json.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <thread>
#include <vector>

using base::Array;
using base::Data;
using base::Dictionary;
using base::Json;
using base::JsonError;
using base::JsonOptions;
using base::JsonStreamParser;
using base::Value;

namespace {

// The argument is the nesting depth itself, the empty innermost array included: nested(2) gives
// [[]]. That lets the tests sit exactly on a depth limit or one past it.
std::string nested(int depth) {
    return std::string(depth, '[') + std::string(depth, ']');
}

// An object with `count` keys "k0".., each holding a small array, and then `tail` as a last member.
std::string manyKeys(int count, const std::string& tail) {
    // Each generated member ends in a comma, so the tail must be a complete member without one.
    // With a count of 2 and a tail of "k1":[true] the text is {"k0":[0],"k1":[1],"k1":[true]}.
    std::string text = "{";
    for (int i = 0; i < count; ++i) text += "\"k" + std::to_string(i) + "\":[" + std::to_string(i) + "],";
    return text + tail + "}";
}

}  // namespace

TEST(JsonTest, ReadsValidDocuments) {
    // These 300 digits are about 1.2e299. With e-400 after them the value is about 1.2e-101, an
    // ordinary double, although the exponent alone lies far below the range of doubles.
    const std::string longDigits = "1" + std::string(299, '2');
    struct Case {
        std::string text;
        Value expected;
        JsonOptions options;
    };
    // Allows a bare text or number as the whole document, which the default options refuse.
    JsonOptions fragments{.allowFragments = true};
    // 9223372036854775808 is one more than a signed 64-bit integer holds, so it is expected as a
    // double. In the row of long numbers, 500 zeros and a 1 after the point make 1e-501, and e300
    // brings that back to 1e-201.
    const Case cases[] = {
        {R"({"b":1,"a":[true,false,null],"c":{"d":"e"}})",
         Dictionary{{"b", 1}, {"a", Array{true, false, nullptr}}, {"c", Dictionary{{"d", "e"}}}},
         {}},
        {" [ ] ", Array{}, {}},
        {"[9223372036854775807,-9223372036854775808]",
         Array{std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::int64_t>::min()},
         {}},
        {"[9223372036854775808]", Array{9223372036854775808.0}, {}},
        {"[1.5,1e2,-0.0,1E-400]", Array{1.5, 100.0, -0.0, 0.0}, {}},
        // Either side of the short forms read without the general number reader.
        {"[999999999999999999,-999999999999999999,1000000000000000000,-0,0.1,-0.5]",
         Array{999999999999999999LL, -999999999999999999LL, 1000000000000000000LL, 0, 0.1, -0.5},
         {}},
        {"[12345678901234.5,1234567890123456.7,0.30000000000000004,123456789012345678901]",
         Array{12345678901234.5, 1234567890123456.7, 0.30000000000000004, 123456789012345678901.0},
         {}},
        // A zero with any exponent, and long significands with large exponents, read without overflow.
        {"[0e-46,0e111,0e-324,-0e-5,0.0e-2147483647," + longDigits + "e-400," + longDigits +
             "e-2147483647,0." + std::string(500, '0') + "1e300]",
         Array{0.0, 0.0, 0.0, -0.0, 0.0, std::strtod((longDigits + "e-400").c_str(), nullptr), 0.0, 1e-201},
         {}},
        {R"(["\u00e9\ud83d\ude00\n\"\\\/","é"])", Array{"é\xF0\x9F\x98\x80\n\"\\/", "é"}, {}},
        {R"(["a\u0000b"])", Array{std::string("a\0b", 3)}, {}},
        {"\"text\"", "text", fragments},
        {"12", 12, fragments},
        {nested(512), Value(), {}},  // exactly at the default limit
        // A repeated key keeps its first position and its last value, in each object on its own.
        {R"({"a":1,"b":{"a":2,"a":[3]},"a":{"c":4}})",
         Dictionary{{"a", Dictionary{{"c", 4}}}, {"b", Dictionary{{"a", Array{3}}}}},
         {}},
        {R"({"":1,"x":[{"":2},{"":3,"":4}],"":5})",
         Dictionary{{"", 5}, {"x", Array{Dictionary{{"", 2}}, Dictionary{{"", 4}}}}},
         {}},
        // A key that an inner object had before is no repeat in the outer one.
        {R"({"x":{"a":1,"":2},"a":3,"":4})",
         Dictionary{{"x", Dictionary{{"a", 1}, {"", 2}}}, {"a", 3}, {"", 4}},
         {}},
        // Objects mostly repeat the keys of the one before, in the same order; these change them.
        {R"([{"ab":1,"cd":2},{"ab":3,"ce":4},{"cd":5},{"ab":6,"cd":7,"ab":8}])",
         Array{Dictionary{{"ab", 1}, {"cd", 2}}, Dictionary{{"ab", 3}, {"ce", 4}}, Dictionary{{"cd", 5}},
               Dictionary{{"ab", 8}, {"cd", 7}}},
         {}},
    };
    for (const Case& c : cases) {
        // Some texts run to hundreds of characters, so only their start names the failing row.
        SCOPED_TRACE(c.text.substr(0, 60));
        JsonError error;
        auto value = Json::parse(c.text, &error, c.options);
        ASSERT_TRUE(value) << error.message << " at " << error.offset;
        // A null expectation means that the row only has to be read without an error, as with the
        // 512 nested arrays.
        if (!c.expected.isNull()) {
            EXPECT_EQ(*value, c.expected);
        }
    }
    // The repeat of "k3" comes after 70 different keys, so it has to be found in a much larger
    // object than those in the table. It adds no entry: the size stays 70, and index 3 keeps its
    // key but gets the new value.
    auto repeated = Json::parse(manyKeys(70, R"("k3":[true])"));
    ASSERT_TRUE(repeated);
    EXPECT_EQ(repeated->dictionary().size(), 70u);
    EXPECT_EQ(repeated->dictionary().entries()[3].first, "k3");
    EXPECT_EQ(repeated->dictionary()["k3"], Value(Array{true}));
    EXPECT_EQ(repeated->dictionary()["k69"], Value(Array{69}));

    // The kind depends on how the number is written: 3 is an integer and 3.0 a double, though both
    // are the same number.
    auto integer = Json::parse("[3]");
    EXPECT_TRUE((*integer).array()[0].isInt());
    auto real = Json::parse("[3.0]");
    EXPECT_TRUE((*real).array()[0].isDouble());
    auto large = Json::parse("[999999999999999999,9223372036854775807]");
    EXPECT_TRUE((*large).array()[0].isInt());
    EXPECT_TRUE((*large).array()[1].isInt());
}

// Every number reads as the general conversion reads it: whole numbers within 64 bits as integers, the others
// as the nearest double, bit for bit. Numbers around the edges of the forms read in one pass (18 and 19
// digits, digits about 2^53, powers of ten about 22 either way, zeros) and random ones of up to 20 digits.
TEST(JsonTest, ReadsNumbersAsTheGeneralConversionDoes) {
    // 9007199254740992 is 2^53, above which doubles no longer hold every whole number. 1e22 is the
    // largest power of ten that a double holds exactly, so 1e23 is the first that has to be
    // rounded.
    std::vector<std::string> texts = {"9007199254740992",
                                      "9007199254740993",
                                      "9007199254740992.5",
                                      "9007199254740993e-5",
                                      "900719925474099.3",
                                      "1e22",
                                      "1e23",
                                      "4.5e22",
                                      "45e-22",
                                      "45e-23",
                                      "-45e-23",
                                      "999999999999999999",
                                      "-999999999999999999",
                                      "9999999999999999999",
                                      "1.0000000000000000001",
                                      "0.1",
                                      "-0.0",
                                      "0e-999999",
                                      "-0E+5",
                                      "0.000000000000000000000001",
                                      "1e-0000000000000000007",
                                      "12345678901234567890e-10",
                                      "3.14159265358979323846",
                                      "1600012345.25",
                                      "1735600000.000000",
                                      "0.000024999375015624609",
                                      "7E+1",
                                      "2.2250738585072014e-308"};
    // The fixed seed gives the same numbers in every run, so a failure can be repeated.
    std::mt19937_64 random(83);
    for (int i = 0; i < 20000; ++i) {
        // The first digit is never 0, because JSON allows no leading zeros. Up to 19 more follow,
        // which makes 20 at most.
        std::string digits = std::to_string(1 + random() % 9);
        for (auto n = random() % 20; n > 0; --n) digits += static_cast<char>('0' + random() % 10);
        std::string text = random() % 2 ? "-" : "";
        // A point at either end would give .5 or 5., which JSON does not allow, so both ends mean
        // no point at all. For the digits 123, a point of 1 gives 1.23, while 0 and 3 give 123.
        auto point = random() % (digits.size() + 1);
        text += point == 0 || point == digits.size() ? digits
                                                     : digits.substr(0, point) + "." + digits.substr(point);
        // The exponent runs from -30 to 30. The cast comes before the subtraction because the
        // remainder is unsigned and would wrap around below 30.
        if (random() % 2) text += "e" + std::to_string(static_cast<int>(random() % 61) - 30);
        texts.push_back(text);
    }
    // All numbers go into one array, so each is read right between its neighbours. The comma is
    // left out while the document is still just the opening bracket.
    std::string document = "[";
    for (const auto& text : texts) document += (document.size() > 1 ? "," : "") + text;
    auto read = Json::parse(document + "]");
    ASSERT_TRUE(read);
    // The loop below pairs texts and values by index, which holds only if no number was lost or
    // split.
    ASSERT_EQ(read->array().size(), texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const std::string& text = texts[i];
        SCOPED_TRACE(text);
        const Value& value = read->array()[i];
        const char* end = text.data() + text.size();
        std::int64_t whole = 0;
        // from_chars stops at the first character it cannot use, so the end pointer shows whether
        // the whole text was an integer. Too many digits, as in 9999999999999999999, give a range
        // error instead, and the number is then expected as a double.
        auto integer = std::from_chars(text.data(), end, whole);
        if (text.find_first_of(".eE") == std::string::npos && integer.ec == std::errc() &&
            integer.ptr == end) {
            ASSERT_TRUE(value.isInt());
            EXPECT_EQ(*value.getInt(), whole);
            continue;
        }
        double expected = 0;
        auto real = std::from_chars(text.data(), end, expected);
        ASSERT_EQ(real.ptr, end);
        ASSERT_TRUE(value.isDouble());
        // 0.0 and -0.0 compare equal, so a lost sign would pass the comparison below.
        EXPECT_EQ(std::signbit(*value.getDouble()), std::signbit(expected));
        EXPECT_EQ(*value.getDouble(), expected);
    }
}

TEST(JsonTest, RefusesInvalidDocumentsWithOffset) {
    struct Case {
        std::string text;
        std::size_t offset;
        JsonOptions options;
    };
    // Offsets count bytes from the start of the text. A broken UTF-8 sequence is reported at its
    // first byte and a number out of range at its first digit, but a misspelt literal where it
    // goes wrong, as in [tru] at 4. Too deep a nesting is reported at the bracket that opens the
    // extra level: 512 for 513 arrays, as counting starts at 0. The text with a NUL needs its
    // explicit length, or the string would end before that byte.
    const Case cases[] = {
        {"", 0, {}},
        {"  ", 2, {}},
        {"\"fragment\"", 0, {}},
        {"  7", 2, {}},
        {"[1,]", 3, {}},
        {"{\"a\" 1}", 5, {}},
        {"[1] [2]", 4, {}},
        {"[tru]", 4, {}},
        {"[\"\xC3\x28\"]", 2, {}},          // bad continuation byte
        {"[\"\xC0\xAF\"]", 2, {}},          // overlong slash
        {"[\"\xED\xA0\x80\"]", 2, {}},      // encoded surrogate
        {"[\"\xF4\x90\x80\x80\"]", 2, {}},  // above U+10FFFF
        {"[\"a\\\"b\xFF\"]", 6, {}},        // after an escaped quote
        {"{\"k\xFF\":1}", 3, {}},           // in a key
        {R"(["\ud800x"])", 2, {}},          // lone high surrogate
        {R"(["\udc00"])", 1, {}},           // lone low surrogate
        {R"(["\u12g4"])", 2, {}},
        {"[\"a\x01\"]", 3, {}},  // raw control character
        {"[1e999]", 1, {}},
        {"[0,17976931348623159e292]", 3, {}},  // beyond the largest double by its significand
        {std::string("[1]\0", 4), 3, {}},
        {nested(513), 512, {}},
        {nested(4), 3, {.maxDepth = 3}},
        {"[1,[2", 5, {}},  // truncated is an error for a whole document
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 60));
        JsonError error;
        EXPECT_FALSE(Json::parse(c.text, &error, c.options));
        EXPECT_FALSE(error.message.empty());
        EXPECT_EQ(error.offset, c.offset) << error.message;
    }
}

TEST(JsonTest, ReadContainersOutliveTheReadingAndChangeLikeAnyOther) {
    // Enough records to span many blocks of the reader's memory, and an array big enough for a block of its
    // own.
    std::string text = "[";
    for (int i = 0; i < 3000; ++i)
        text += (i ? "," : "") + std::string(R"({"id":)") + std::to_string(i) +
                R"(,"tags":["a","bb"],"name":"record number )" + std::to_string(i) + "\"}";
    text += "]";
    auto root = Json::parse(text);
    ASSERT_TRUE(root);
    // These handles share their contents with the parsed tree and do not copy them, so the edits
    // below reach the same objects from whichever side they are seen.
    Array all = root->array();
    Dictionary record = all[1234].dictionary();
    Array tags = record["tags"].array();
    // From here on only the three handles keep alive what was read.
    root.reset();

    tags.push_back("ccc");  // grows past its exact size
    tags.removeAt(0);
    EXPECT_EQ(tags, (Array{"bb", "ccc"}));
    record.set("extra", Array{1});
    EXPECT_TRUE(record.remove("id"));
    // The record still holds the same array as the tags handle, so its entry must show the text
    // added and the one removed above.
    EXPECT_EQ(record, (Dictionary{{"tags", tags}, {"name", "record number 1234"}, {"extra", Array{1}}}));

    // copy() makes a new array of the same elements, while deepCopy() also copies what lies
    // inside. Both are made before the original is cleared, and neither may lose anything by that.
    Array copy = all.copy();
    Dictionary deep = all[7].dictionary().deepCopy();
    all.clear();
    all = Array();
    EXPECT_EQ(copy.size(), 3000u);
    // The element is the very dictionary edited above, so the copied array sees those edits as
    // well.
    EXPECT_TRUE(copy[1234].dictionary().same(record));
    EXPECT_EQ(deep, (Dictionary{{"id", 7}, {"tags", Array{"a", "bb"}}, {"name", "record number 7"}}));
    // The array moves into the thread and is replaced there, so its elements are released on that
    // thread. The join comes before the last check, which then reads a record whose neighbours are
    // gone.
    std::thread([records = std::move(copy)]() mutable { records = Array(); }).join();  // last owner elsewhere
    EXPECT_EQ(record["name"], Value("record number 1234"));
}

TEST(JsonTest, DictionariesTakenOutOfAReadArrayOutliveIt) {
    // The number and the text around the 500 objects give 502 elements. The objects lie at 1 to
    // 500, each with an id one less than its index.
    std::string text = "[1,";
    for (int i = 0; i < 500; ++i)
        text += std::string(R"({"id":)") + std::to_string(i) + R"(,"tags":["a","bb"],"name":"record )" +
                std::to_string(i) + "\"},";
    text += R"("last"])";
    auto root = Json::parse(text);
    ASSERT_TRUE(root);
    Array page = root->array();
    EXPECT_FALSE(page.takeDictionary(0));    // a number stays where it is
    EXPECT_FALSE(page.takeDictionary(501));  // and so does a text
    EXPECT_EQ(page[501], Value("last"));
    std::vector<Dictionary> taken;
    // Taking the odd places, 1 to 499, gives 250 dictionaries and leaves those between them. The
    // result can be used without a check because all of these places hold dictionaries. The one at
    // position 100 comes from place 201 and so has the id 200.
    for (std::size_t i = 1; i <= 500; i += 2) taken.push_back(*page.takeDictionary(i));
    EXPECT_TRUE(root->array()[1].isNull());  // every holder sees the place emptied
    EXPECT_FALSE(page.takeDictionary(1));
    EXPECT_EQ(page[2].dictionary()["id"], Value(1));
    // With the root and the page both gone, the dictionaries taken out are the only holders left.
    root.reset();
    page = Array();

    ASSERT_EQ(taken.size(), 250u);
    EXPECT_EQ(taken[100], (Dictionary{{"id", 200}, {"tags", Array{"a", "bb"}}, {"name", "record 200"}}));
    taken[100].set("extra", 1);
    EXPECT_TRUE(taken[100].remove("id"));
    EXPECT_EQ(taken[100]["name"], Value("record 200"));
    // The last release happens on another thread than the one that read the text.
    std::thread([last = std::move(taken)]() mutable { last.clear(); }).join();
}

TEST(JsonTest, ReadRootThatChangedGivesBackWhatItGained) {
    // What a read root gains after the reading lives on the heap: its end must give that back too
    // (the leak checker reports what it would lose), whichever of its holders ends last.
    for (bool changeArray : {false, true}) {
        auto root = Json::parse(R"({"list":[1,{"a":"b"}],"name":"x","items":[[2],[3]]})");
        ASSERT_TRUE(root);
        // Resetting the root later is then not the end of the tree, which this second holder
        // carries on to the other thread.
        Value holder = *root;  // the same root, held twice
        if (changeArray) {
            // Here an array inside the root grows, while the other branch changes the root
            // dictionary itself, which gains a new member and loses one that was read. The handles
            // end with their branch, before the root is reset.
            Array items = root->dictionary()["items"].array();
            items.push_back(Array{std::string(100, 'y')});
        } else {
            Dictionary dictionary = root->dictionary();
            // Two containers and a text of 100 characters are gained at once, so the end of the
            // root has to reach down through all of them.
            dictionary.set("added", Array{Dictionary{{"text", std::string(100, 'z')}}});
            dictionary.remove("list");
        }
        root.reset();
        EXPECT_EQ(holder.dictionary()["name"], Value("x"));
        std::thread([last = std::move(holder)]() mutable { last = Value(); }).join();
    }
}

TEST(JsonTest, ReadTextsOutliveTheirDocument) {
    const std::string longText(40000, 'x');  // longer than a block of the reader's memory
    // Declared outside the block below, so they live on after the root and everything else read
    // with it.
    base::String name, key, text;
    {
        auto root = Json::parse(R"([{"first key":"a name","other":")" + longText + R"("}])");
        ASSERT_TRUE(root);
        const Dictionary& record = root->array()[0].dictionary();
        name = *record.getString("first key");
        // A key must outlive the document just as a value does, and is therefore taken from the
        // entries themselves.
        key = record.entries().front().first;
        text = record["other"].string();
    }
    EXPECT_EQ(name, "a name");
    EXPECT_EQ(key, "first key");
    EXPECT_EQ(text, longText);
    std::thread([t = std::move(text)] { EXPECT_EQ(t.size(), 40000u); }).join();
}

TEST(JsonTest, ReadsExactlyTheGivenBytes) {
    // The first object takes 14 bytes and three spaces follow, so the second object starts at 17.
    const std::string buffer = R"({"a":[1,"xy"]}   {"b":2})";
    const Value expected = Dictionary{{"a", Array{1, "xy"}}};
    // The view ends right before the second object. A reader that went past the given length would
    // meet that object and refuse the text.
    EXPECT_EQ(Json::parse(std::string_view(buffer).substr(0, 17)), expected);  // no NUL byte after these
    EXPECT_FALSE(Json::parse(std::string_view(buffer)));
    EXPECT_EQ(Json::parse(Data::fromString(buffer.substr(0, 14))), expected);
    EXPECT_EQ(Json::parse(base::String(std::string_view(buffer).substr(0, 14))), expected);
    // Here reading too far would show the other way round: the missing brace is the very next byte
    // in the buffer, and the text would be accepted.
    EXPECT_FALSE(Json::parse(std::string_view(buffer).substr(0, 13)));  // the closing brace lies beyond
}

TEST(JsonTest, WritesCompactTextThatReadsBack) {
    Dictionary d{{"z", 1},
                 {"a", Array{0.1, 1e21, -2.5e-8, 100.0, std::numeric_limits<std::int64_t>::min()}},
                 {"s", "q\"b\\s/\x01\t\xC3\xA9"},
                 {"n", nullptr},
                 {"t", true}};
    auto text = Json::write(d);
    ASSERT_TRUE(text);
    EXPECT_EQ(
        *text,
        R"({"z":1,"a":[0.1,1e+21,-2.5e-08,100,-9223372036854775808],"s":"q\"b\\s/\u0001\té","n":null,"t":true})");
    // 100.0 was written as 100 and is read back as an integer, so this holds only because a Value
    // compares equal across the two kinds of number.
    EXPECT_EQ(Json::parse(*text), Value(d));

    std::mt19937_64 random(7);
    for (int i = 0; i < 2000; ++i) {
        // Random bits reach doubles of every size, very small ones included, which random decimal
        // numbers would hardly do. Patterns that stand for infinity or NaN are skipped, as JSON
        // has no form for them.
        std::uint64_t bits = random();
        double x;
        std::memcpy(&x, &bits, sizeof x);
        if (!std::isfinite(x)) continue;
        auto back = Json::parse(*Json::write(Array{x}));
        ASSERT_TRUE(back);
        // A whole number may come back as an integer, so the value is asked for as a double
        // whichever kind it is.
        double y = back->array()[0].doubleValue();
        // Comparing the bytes demands the exact same double. Only a zero may come back with
        // another sign.
        ASSERT_EQ(std::memcmp(&x, &y, sizeof x) == 0 || (x == 0 && y == 0), true) << x;
    }
}

TEST(JsonTest, WriteRefusesWhatJsonCannotHold) {
    // Invalid UTF-8 counts against a text and a key alike, and the rows put each problem inside a
    // container, so the writer has to pass errors up from below the root.
    const Value cases[] = {
        Array{std::nan("")},
        Dictionary{{"x", std::numeric_limits<double>::infinity()}},
        Array{Data::fromString("bytes")},
        Array{"\xFF"},
        Dictionary{{"\xC3", 1}},
    };
    for (const Value& v : cases) {
        std::string error;
        EXPECT_FALSE(Json::write(v, &error)) << v.description();
        EXPECT_FALSE(error.empty());
    }
    // description() has no way to fail, so it shows the same content in a readable form: nan as a
    // word and the bad byte as the replacement character.
    EXPECT_EQ(Value(Array{std::nan(""), "\xFF"}).description(), R"([nan,"\ufffd"])");
}

namespace {

// The counts stand beside the last value and error because a second callback would otherwise just
// overwrite the first unnoticed.
struct StreamOutcome {
    int values = 0;
    int errors = 0;
    Value value;
    JsonError error;
};

// Feeds the text in pieces of the given size, the last one cut to what is left, and returns what
// the callbacks reported. The size must not be 0, or the loop would never move on.
StreamOutcome stream(const std::string& text, std::size_t chunk, JsonOptions options = {}) {
    StreamOutcome outcome;
    JsonStreamParser parser(
        options,
        [&](Value v) {
            ++outcome.values;
            outcome.value = std::move(v);
        },
        [&](const JsonError& e) {
            ++outcome.errors;
            outcome.error = e;
        });
    for (std::size_t i = 0; i < text.size(); i += chunk) parser.feed(std::string_view(text).substr(i, chunk));
    parser.finish();
    // The second call must report nothing more, otherwise the counts in the outcome would show 2.
    parser.finish();
    return outcome;
}

}  // namespace

TEST(JsonTest, StreamParserReportsOneValueOrOneErrorOrNothing) {
    const std::string page =
        R"([{"dentId":"a1","deets":[{"type":"tag","value":"é"}]},{"dentId":"a2","n":-1.25}])";
    // Single bytes split every token, and the é between its two UTF-8 bytes. Pieces of 7 cut at
    // changing places, and the last size gives the whole text at once.
    for (std::size_t chunk : {std::size_t(1), std::size_t(7), page.size()}) {
        StreamOutcome ok = stream(page, chunk);
        EXPECT_EQ(ok.values, 1);
        EXPECT_EQ(ok.errors, 0);
        EXPECT_EQ(ok.value, Json::parse(page).value());
    }

    struct Case {
        std::string text;
        int values, errors;
    };
    // Text that breaks off gives neither a value nor an error here, whereas Json::parse refuses
    // it. A complete array followed by more text gives only the error, so a value cannot be
    // reported as soon as its last bracket arrives.
    const Case cases[] = {
        {"", 0, 0},
        {" \n ", 0, 0},
        {page.substr(0, page.size() - 1), 0, 0},
        {R"([{"dentId":"a)", 0, 0},
        {"[\"\\u12", 0, 0},
        {"[\"\xE2\x82", 0, 0},  // ends inside a UTF-8 sequence
        {"[1] [2]", 0, 1},
        {"[1] x", 0, 1},
        {"[1,]", 0, 1},
        {"\"fragment\"", 0, 1},
        {nested(33), 0, 1},
        {nested(32), 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        StreamOutcome o = stream(c.text, 1, JsonOptions{.maxDepth = 32});
        EXPECT_EQ(o.values, c.values);
        EXPECT_EQ(o.errors, c.errors);
    }
}

TEST(JsonTest, StreamParserHandlerMayDestroyTheParser) {
    // Declared first and filled afterwards, so the handler can capture the variable that will own
    // its parser.
    std::unique_ptr<JsonStreamParser> parser;
    parser = std::make_unique<JsonStreamParser>(
        JsonOptions{}, [&](Value) { parser.reset(); }, [](const JsonError&) {});
    parser->feed(Data::fromString("{}"));
    // The value is reported in this call, since until the end more text could still make the
    // document invalid. The handler then destroys the parser while finish() is running, so
    // finish() must not touch its object after calling it.
    parser->finish();
    EXPECT_EQ(parser, nullptr);
}
