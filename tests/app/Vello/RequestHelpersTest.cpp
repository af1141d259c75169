/*
 * Checks the text helpers around the backend's requests by feeding them literal input and
 * comparing the exact output. Two escapers are covered, one for a single path component and one
 * for JSON upload bodies, and they differ in what they leave alone: "~" becomes %7E in a path but
 * stays "~" in a body. The rest covers null removal, "+" in a URL and the choice of errors that
 * count as lost connectivity. The tests share no state.
 */
#include "Vello/RequestHelpers.h"

#include <gtest/gtest.h>

#include "base/Json.h"

namespace murvel {
namespace {

// Escaping goes byte by byte with uppercase hex, so one accented letter gives two escapes. Dots
// pass unless they are the whole component: "." and ".." would be read as path steps, while "..."
// and "./.." keep their dots.
TEST(PathComponentEscaper, EscapesEverythingButTheAllowedSet) {
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"", ""},
        {"AZaz09", "AZaz09"},
        {"!$()*-.@_", "!$()*-.@_"},
        {"a/b", "a%2Fb"},
        {"a b", "a%20b"},
        {"1+1=2", "1%2B1%3D2"},
        {"~'\"", "%7E%27%22"},
        {":,&?#%", "%3A%2C%26%3F%23%25"},
        {"[]{}", "%5B%5D%7B%7D"},
        {"caf\xC3\xA9", "caf%C3%A9"},
        {"\xE2\x82\xAC", "%E2%82%AC"},  // euro sign: three bytes
        {".", "%2E"},
        {"..", "%2E%2E"},
        {"...", "..."},
        {"./..", ".%2F.."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(stringByAddingPercentEscapesForNonASCIICharacters(c.in), c.out) << c.in;
}

TEST(PathComponentEscaper, AFilterTextBecomesOneComponent) {
    auto escaped = stringByAddingPercentEscapesForNonASCIICharacters(R"({"operation":"and","conjuncts":[]})");
    EXPECT_EQ(escaped, "%7B%22operation%22%3A%22and%22%2C%22conjuncts%22%3A%5B%5D%7D");
    EXPECT_EQ(escaped.find('/'), std::string::npos);
}

TEST(NullRemoval, DeepAndShallow) {
    // Deep removal drops null elements and null-valued keys at the nested levels too, but keeps a
    // container it empties: [null] turns into []. The shallow form below leaves the inner "c":
    // null.
    auto deep = nonNullJSONObjectWithData(R"([1, null, {"a": null, "b": [null]}])");
    ASSERT_TRUE(deep);
    EXPECT_EQ(*base::Json::write(*deep), R"([1,{"b":[]}])");

    auto shallow =
        nonNullObjectsAndKeys(*base::Json::parse(R"({"a": null, "b": {"c": null}})").value().getDictionary());
    EXPECT_EQ(*base::Json::write(shallow), R"({"b":{"c":null}})");

    base::Error error;
    EXPECT_FALSE(nonNullJSONObjectWithData("{nope", false, &error));
    EXPECT_FALSE(error.description.empty());
    // A bare value such as 12 parses, but is refused unless the second argument allows it.
    EXPECT_FALSE(nonNullJSONObjectWithData("12"));
    EXPECT_EQ(*nonNullJSONObjectWithData("12", true), base::Value(12));
}

TEST(UploadBody, IsEscapedCompactJSON) {
    EXPECT_EQ(httpJSONBody(base::Dictionary{{"a", 1}}).toString(), "%7B%22a%22%3A1%7D");
    EXPECT_EQ(httpJSONBody(base::Array{"x-y_z.~ /"}).toString(), "%5B%22x-y_z.~%20%2F%22%5D");
    // JSON has no form for raw bytes, so they throw instead of being sent altered.
    EXPECT_THROW(httpJSONBody(base::Array{base::Data("\x01", 1)}), std::invalid_argument);
}

TEST(CleanURL, WritesPlusEscaped) {
    EXPECT_EQ(cleanURL("https://h/p?q=a+b&r=c"), "https://h/p?q=a%2Bb&r=c");
}

TEST(ConnectivityError, Table) {
    struct Case {
        const char* domain;
        long code;
        bool connectivity;
    };
    const Case cases[] = {
        {"NSURLErrorDomain", -1001, true},      {"NSURLErrorDomain", -1003, true},
        {"NSURLErrorDomain", -1004, true},      {"NSURLErrorDomain", -1005, true},
        {"NSURLErrorDomain", -1006, true},      {"NSURLErrorDomain", -1009, true},
        {"NSURLErrorDomain", -1018, true},      {"NSURLErrorDomain", -1019, true},
        {"NSURLErrorDomain", -1020, true},      {"NSURLErrorDomain", -1200, true},
        {"NSPOSIXErrorDomain", 9, true},        {"NSPOSIXErrorDomain", 22, true},
        {"NSPOSIXErrorDomain", 53, true},       {"NSPOSIXErrorDomain", 89, true},
        {"kCFErrorDomainCFNetwork", 310, true}, {"kCFErrorDomainCFNetwork", 311, true},
        {"NSURLErrorDomain", -1002, false},     {"NSURLErrorDomain", -1202, false},
        {"NSURLErrorDomain", -999, false},      {"NSPOSIXErrorDomain", -1001, false},
        {"kCFErrorDomainCFNetwork", 9, false},  {"Other", -1001, false},
    };
    for (const auto& c : cases) {
        // Domain and code must match together: -1001 counts under NSURLErrorDomain but not under
        // NSPOSIXErrorDomain.
        base::Error e{c.domain, c.code, "", {}};
        EXPECT_EQ(isInternetConnectivityError(&e), c.connectivity) << c.domain << " " << c.code;
    }
    EXPECT_FALSE(isInternetConnectivityError(nullptr));
}

}  // namespace
}  // namespace murvel
