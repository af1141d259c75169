/*
 * Checks that String can be used where a const std::string is expected, in comparisons,
 * concatenation, streaming and implicit conversion, and that copies share one buffer. The two
 * helper functions take std::string and std::string_view so that passing a String to them
 * exercises each conversion. Sharing is observed by comparing data() pointers.
 */
#include "base/String.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "base/Value.h"

using base::String;

namespace {

std::string takesString(const std::string& s) {
    return s;
}
std::size_t takesView(std::string_view s) {
    return s.size();
}

}  // namespace

TEST(StringTest, ReadsLikeAConstStdString) {
    const String text("hello world");
    const std::string same = "hello world";
    EXPECT_EQ(text, same);
    EXPECT_EQ(same, text);
    EXPECT_EQ(text, "hello world");
    EXPECT_EQ(text, std::string_view("hello world"));
    EXPECT_LT(text, String("hello xorld"));
    EXPECT_GT(std::string("z"), text);
    EXPECT_EQ(text.size(), 11u);
    EXPECT_EQ(std::string(text.c_str()), same);
    EXPECT_EQ(text.substr(6), "world");
    EXPECT_EQ(text.find("world"), 6u);
    EXPECT_EQ(text.rfind('o'), 7u);
    EXPECT_TRUE(text.starts_with("hell") && text.ends_with('d'));
    EXPECT_EQ(text + "!", "hello world!");
    EXPECT_EQ("<" + text + ">", "<hello world>");
    EXPECT_EQ(same + text, "hello worldhello world");
    EXPECT_EQ(takesString(text), same);
    EXPECT_EQ(takesView(text), 11u);
    std::string appended = "> ";
    appended += text;
    EXPECT_EQ(appended, "> hello world");

    const String* missing = nullptr;
    const String* present = &text;
    // A conditional with two class types compiles when exactly one of them converts implicitly to
    // the other. Making the conversion from std::string to String implicit as well would make this
    // line ambiguous.
    EXPECT_EQ(missing ? *missing : std::string("fallback"), "fallback");
    EXPECT_EQ(present ? *present : std::string(), same);

    std::map<std::string, int> counts;
    ++counts[text];
    std::vector<std::string> all;
    all.push_back(text);
    EXPECT_EQ(counts.at(same), 1);
    EXPECT_EQ(all.front(), same);
    std::ostringstream out;
    out << text;
    EXPECT_EQ(out.str(), same);

    const String empty;
    EXPECT_TRUE(empty.empty());
    EXPECT_STREQ(empty.c_str(), "");
    EXPECT_EQ(empty, String(""));
    // Hashing like a string_view of the same bytes keeps the hash in step with equality across the
    // two types.
    EXPECT_EQ(std::hash<String>{}(text), std::hash<std::string_view>{}(same));
}

TEST(StringTest, CopiesShareTheBytesAndOutliveTheOriginal) {
    String copy;
    const char* bytes;
    {
        String original(std::string(100, 'q'));
        bytes = original.data();
        copy = original;
        String moved = std::move(original);
        EXPECT_EQ(moved.data(), bytes);
        EXPECT_TRUE(original.empty());  // a moved-from text is empty
    }
    // original and moved are both destroyed by now, so copy alone keeps the buffer alive, at the
    // same address.
    EXPECT_EQ(copy.data(), bytes);
    EXPECT_EQ(copy, std::string(100, 'q'));

    base::Dictionary d{{std::string("key"), copy}};
    EXPECT_EQ(d.getString("key")->data(), bytes);  // the value shares the text too
    // Fails as soon as a new member or a wider payload makes Value grow.
    EXPECT_EQ(sizeof(base::Value), 16u);
}
