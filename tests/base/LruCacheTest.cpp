// The cache with a budget: the least recently used leave first, a look-up counts as a use, a value dearer
// than the whole budget is not kept, and the owner hears of every value let go.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/LruCache.h"

namespace base {
namespace {

TEST(LruCache, LetsTheLeastRecentlyUsedGoFirst) {
    LruCache<std::string, int> cache(10);
    std::vector<std::string> gone;
    auto note = [&](const std::string& key, int&) { gone.push_back(key); };
    cache.put("a", 1, 4, note);
    cache.put("b", 2, 4, note);
    ASSERT_NE(cache.find("a"), nullptr);  // "a" is now the more recent
    cache.put("c", 3, 4, note);           // 12 > 10: "b" goes
    EXPECT_EQ(gone, std::vector<std::string>{"b"});
    EXPECT_EQ(cache.find("b"), nullptr);
    EXPECT_EQ(*cache.find("a"), 1);
    EXPECT_EQ(cache.used(), 8u);

    cache.put("a", 10, 9, note);  // replaced: its old cost leaves with it, then "c" must go too
    EXPECT_EQ(gone, (std::vector<std::string>{"b", "c"}));
    EXPECT_EQ(*cache.find("a"), 10);
    EXPECT_EQ(cache.used(), 9u);

    cache.put("huge", 0, 11, note);  // dearer than the budget: not kept, and nothing else goes for it
    EXPECT_EQ(cache.find("huge"), nullptr);
    EXPECT_EQ(cache.size(), 1u);

    EXPECT_TRUE(cache.erase("a"));
    EXPECT_FALSE(cache.erase("a"));
    EXPECT_EQ(cache.used(), 0u);
    EXPECT_EQ(gone.size(), 2u);  // erased values are not reported as let go
}

}  // namespace
}  // namespace base
