// Objects carved from shared blocks: each keeps its own memory whatever ends before it (the pool, its
// neighbours), and every block goes back once its objects have ended (the sanitizer build reports a block
// freed early or kept for ever).
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/BlockAllocator.h"
#include "base/Sanitizers.h"

namespace base {
namespace {

struct Record : std::enable_shared_from_this<Record> {
    explicit Record(int n)
        : number(n), text("record number " + std::to_string(n) + " with a long enough text") {}
    int number;
    std::string text;
    double padding[24] = {};
};

TEST(BlockAllocator, ObjectsOutliveThePoolAndTheirNeighbours) {
    std::vector<std::shared_ptr<Record>> records;
    std::weak_ptr<Record> probe;
    {
        BlockPool pool;
        for (int n = 0; n < 300; ++n)
            records.push_back(std::allocate_shared<Record>(BlockAllocator<Record>(pool), n));
        probe = records[8];
        EXPECT_EQ(records[7]->shared_from_this(), records[7]);
    }
    // Every other one first, then from the end: blocks empty in every order.
    for (std::size_t i = 0; i < records.size(); i += 2) records[i].reset();
    for (std::size_t i = 1; i < records.size(); i += 2) {
        ASSERT_EQ(records[i]->number, static_cast<int>(i));
        EXPECT_EQ(records[i]->text, "record number " + std::to_string(i) + " with a long enough text");
    }
    EXPECT_TRUE(probe.expired());
    std::reverse(records.begin(), records.end());
    records.clear();
}

TEST(BlockAllocator, AWeakPointerKeepsOnlyItsBlock) {
    BlockPool pool;
    std::weak_ptr<Record> kept;
    {
        auto record = std::allocate_shared<Record>(BlockAllocator<Record>(pool), 1);
        kept = record;
    }
    EXPECT_TRUE(kept.expired());
    // The pool goes on carving its block while a weak pointer still holds a piece of it.
    auto next = std::allocate_shared<Record>(BlockAllocator<Record>(pool), 2);
    EXPECT_EQ(next->number, 2);
}

#if defined(MURVEL_ADDRESS_SANITIZER)
TEST(BlockAllocatorDeathTest, AnEndedObjectIsPoisonedWhileItsBlockLives) {
    BlockPool pool;
    auto kept = std::allocate_shared<Record>(BlockAllocator<Record>(pool), 1);
    auto ended = std::allocate_shared<Record>(BlockAllocator<Record>(pool), 2);
    volatile int* number = &ended->number;
    ended.reset();
    EXPECT_DEATH((void)*number, "use-after-poison");
    EXPECT_EQ(kept->number, 1);
}
#endif

}  // namespace
}  // namespace base
