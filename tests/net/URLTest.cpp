#include "net/URL.h"

#include <gtest/gtest.h>

namespace net {
namespace {

struct ParseCase {
    const char* text;
    const char* scheme;
    const char* host;
    int port;  // -1: none written
    const char* path;
    const char* query;     // nullptr: none
    const char* fragment;  // nullptr: none
    const char* absolute;  // how it is written back
};

TEST(URLTest, ParsesAbsoluteURLsIntoComponents) {
    const ParseCase cases[] = {
        {"https://Example.COM:8443/Vello/a%20b?x=1&y#top", "https", "example.com", 8443, "/Vello/a%20b",
         "x=1&y", "top", "https://example.com:8443/Vello/a%20b?x=1&y#top"},
        {"HTTP://host", "http", "host", -1, "", nullptr, nullptr, "http://host"},
        {"https://host/", "https", "host", -1, "/", nullptr, nullptr, "https://host/"},
        {"https://host/a?", "https", "host", -1, "/a", "", nullptr, "https://host/a?"},
        {"https://[::1]:9000/p", "https", "::1", 9000, "/p", nullptr, nullptr, "https://[::1]:9000/p"},
        {"https://127.0.0.1/%2E%2E/x", "https", "127.0.0.1", -1, "/%2E%2E/x", nullptr, nullptr,
         "https://127.0.0.1/%2E%2E/x"},
        {"https://host/a/../b/./c", "https", "host", -1, "/a/../b/./c", nullptr, nullptr,
         "https://host/a/../b/./c"},
        {"mailto:someone@example.com", "mailto", "", -1, "someone@example.com", nullptr, nullptr,
         "mailto:someone@example.com"},
        {"murvel://open?record=12", "murvel", "open", -1, "", "record=12", nullptr,
         "murvel://open?record=12"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto url = URL::parse(c.text);
        ASSERT_TRUE(url.has_value());
        EXPECT_EQ(url->scheme(), c.scheme);
        EXPECT_EQ(url->host(), c.host);
        EXPECT_EQ(url->port().value_or(-1), c.port);
        EXPECT_EQ(url->path(), c.path);
        EXPECT_EQ(url->query().has_value(), c.query != nullptr);
        if (c.query) {
            EXPECT_EQ(*url->query(), c.query);
        }
        EXPECT_EQ(url->fragment().has_value(), c.fragment != nullptr);
        if (c.fragment) {
            EXPECT_EQ(*url->fragment(), c.fragment);
        }
        EXPECT_EQ(url->absoluteString(), c.absolute);
    }
}

TEST(URLTest, RejectsInvalidInput) {
    for (const char* text :
         {"", "no scheme", "/relative/path", "https://host/a b", "https://host/%zz", "https://host/%4",
          "https://host:99999/", "https://host:12ab/", "https://[::1/", "https:///nohost", "https://ho st/",
          "1http://host/", "https://host/\xC3\xA9", "https://host/{}", "https://host/a\nb"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(URL::parse(text).has_value());
    }
}

TEST(URLTest, UserInfoAndDefaultPorts) {
    auto url = URL::parse("https://ann:s%40cret@Host.example/");
    ASSERT_TRUE(url);
    EXPECT_EQ(url->user(), "ann");
    EXPECT_EQ(url->password(), "s%40cret");
    EXPECT_EQ(url->host(), "host.example");
    EXPECT_EQ(url->effectivePort(), 443);
    EXPECT_EQ(url->absoluteString(), "https://ann:s%40cret@host.example/");
    EXPECT_EQ(URL::parse("http://h/")->effectivePort(), 80);
    EXPECT_EQ(URL::parse("http://h:8080/")->effectivePort(), 8080);
    EXPECT_EQ(URL::parse("murvel://x")->effectivePort(), -1);
}

TEST(URLTest, PathComponentsRawAndDecoded) {
    auto url = URL::parse("https://h/Vello/a%2Fb/%2E%2E/caf%C3%A9/");
    ASSERT_TRUE(url);
    EXPECT_EQ(url->rawPathComponents(),
              (std::vector<std::string>{"Vello", "a%2Fb", "%2E%2E", "caf%C3%A9", ""}));
    EXPECT_EQ(url->pathComponents(), (std::vector<std::string>{"Vello", "a/b", "..", "caf\xC3\xA9", ""}));
    EXPECT_TRUE(URL::parse("https://h/")->pathComponents().empty());
    EXPECT_TRUE(URL::parse("https://h")->pathComponents().empty());
    EXPECT_EQ(URL::parse("https://h/a/b%20c")->lastPathComponent(), "b c");
}

TEST(URLTest, QueryItemsAreSplitAndDecoded) {
    auto url = URL::parse("https://h/p?a=1&b=x%20y&flag&c=&d=1+2&e=%3D%26");
    ASSERT_TRUE(url);
    std::vector<QueryItem> expected{{"a", "1"}, {"b", "x y"}, {"flag", std::nullopt},
                                    {"c", ""},  {"d", "1+2"}, {"e", "=&"}};
    EXPECT_EQ(url->queryItems(), expected);
    EXPECT_TRUE(URL::parse("https://h/p")->queryItems().empty());
    EXPECT_TRUE(URL::parse("https://h/p?")->queryItems().empty());

    auto built =
        URL::parse("https://h/p#f")->settingQueryItems({{"q", "a b&c=d"}, {"plus", "1+1"}, {"n", {}}});
    EXPECT_EQ(built.absoluteString(), "https://h/p?q=a%20b%26c%3Dd&plus=1+1&n#f");
    EXPECT_EQ(built.queryItems()[0].value, "a b&c=d");
}

TEST(URLTest, ResolvesRelativeReferences) {
    auto base = URL::parse("https://h:8443/Vello/dir/file?q=1");
    ASSERT_TRUE(base);
    const std::pair<const char*, const char*> cases[] = {
        {"items/1", "https://h:8443/Vello/dir/items/1"},
        {"items?x=2", "https://h:8443/Vello/dir/items?x=2"},
        {"/root", "https://h:8443/root"},
        {"", "https://h:8443/Vello/dir/file?q=1"},
        {"?y", "https://h:8443/Vello/dir/file?y"},
        {"#frag", "https://h:8443/Vello/dir/file?q=1#frag"},
        {"../up", "https://h:8443/Vello/up"},
        {"./same", "https://h:8443/Vello/dir/same"},
        {"../../../../too-far", "https://h:8443/too-far"},
        {"//other.example/x", "https://other.example/x"},
        {"http://else/a/../b", "http://else/a/../b"},
        // Escaped dots are text, not dot segments: they reach the server as written.
        {"%2E%2E/x", "https://h:8443/Vello/dir/%2E%2E/x"},
        {"a/%2E/b/...", "https://h:8443/Vello/dir/a/%2E/b/..."},
    };
    for (const auto& [reference, expected] : cases) {
        SCOPED_TRACE(reference);
        auto resolved = base->resolving(reference);
        ASSERT_TRUE(resolved);
        EXPECT_EQ(resolved->absoluteString(), expected);
    }
    EXPECT_EQ(URL::resolve("a", *URL::parse("https://h"))->absoluteString(), "https://h/a");
    EXPECT_FALSE(base->resolving("a b").has_value());
    EXPECT_FALSE(base->resolving("%G1").has_value());
}

TEST(URLTest, AppendingPathComponentKeepsComponentsAsBuilt) {
    auto base = URL::parse("https://h/Vello/?keep=1");
    ASSERT_TRUE(base);
    URL url = base->appendingPathComponent("credentials")
                  .appendingPathComponent("%2E%2E")
                  .appendingPathComponent("...");
    EXPECT_EQ(url.absoluteString(), "https://h/Vello/credentials/%2E%2E/...?keep=1");
    EXPECT_EQ(url.pathAndQuery(), "/Vello/credentials/%2E%2E/...?keep=1");
    EXPECT_EQ(URL::parse("https://h")->appendingPathComponent("a").path(), "/a");
    EXPECT_EQ(URL::parse("https://h/x")->appendingPathComponent("a").path(), "/x/a");
}

TEST(URLTest, PercentEncodingRoundTrips) {
    EXPECT_EQ(URL::percentEncode("a b/c~\xC3\xA9"), "a%20b%2Fc~%C3%A9");
    EXPECT_EQ(URL::percentEncode("a/b", "/"), "a/b");
    EXPECT_EQ(URL::percentDecode("a%20b%2fc"), "a b/c");
    EXPECT_EQ(URL::percentDecode("a%20%zz"), "a%20%zz");
}

}  // namespace
}  // namespace net
