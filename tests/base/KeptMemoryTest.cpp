#include "base/KeptMemory.h"

#include <gtest/gtest.h>

#include <new>
#include <string>

#include "base/Json.h"
#include "support/ManualClockFixture.h"

namespace base {
namespace {

class KeptMemoryTest : public support::ManualClockFixture {};

void* block(std::size_t bytes) {
    return ::operator new(bytes);
}

// A block let go of is taken by the next use of about its size within the second, and by nothing else.
TEST_F(KeptMemoryTest, TheNextUseOfAboutTheSameSizeTakesABlock) {
    KeptMemory kept(1000, 1);
    void* given = block(400);
    kept.give(given, 400);
    EXPECT_EQ(kept.bytes(), 400u);
    std::size_t capacity = 0;
    struct Case {
        std::size_t bytes;
        bool taken;
    };
    for (auto [bytes, taken] : {Case{401, false}, Case{200, false}, Case{266, false}, Case{267, true}}) {
        SCOPED_TRACE(std::to_string(bytes) + " bytes");
        void* got = kept.take(bytes, capacity);
        EXPECT_EQ(got == given, taken);
        if (got) {
            EXPECT_EQ(capacity, 400u);
            kept.give(got, capacity);
        }
    }
    // The closest fit, and past the budget the least recently let go goes first.
    void* larger = block(500);
    kept.give(larger, 500);
    EXPECT_EQ(kept.take(300, capacity), given);
    kept.give(given, 400);
    kept.give(block(300), 300);  // 500 + 400 + 300: the 500 goes
    EXPECT_EQ(kept.bytes(), 700u);
    EXPECT_EQ(kept.take(450, capacity), nullptr);
    kept.give(block(2000), 2000);  // larger than the budget: never kept
    EXPECT_EQ(kept.bytes(), 700u);
}

// What nothing takes goes back after a second: at the next take or give, or at rest by the main queue.
TEST_F(KeptMemoryTest, WhatNothingTakesGoesAfterASecondEvenAtRest) {
    for (bool atRest : {false, true}) {
        SCOPED_TRACE(atRest ? "at rest" : "at the next use");
        KeptMemory kept(1000, 1);
        kept.give(block(400), 400);
        advance(0.5);
        kept.give(block(100), 100);
        advance(0.6);
        std::size_t capacity = 0;
        if (atRest) {
            runUntilIdle();
            EXPECT_EQ(kept.bytes(), 100u);
            advance(1);
            runUntilIdle();
            EXPECT_EQ(kept.bytes(), 0u);
        } else {
            EXPECT_EQ(kept.take(390, capacity), nullptr);
            EXPECT_EQ(kept.bytes(), 100u);
            void* taken = kept.take(100, capacity);
            EXPECT_TRUE(taken);
            ::operator delete(taken);
        }
    }
}

// Reading a large answer keeps its memory a moment for the next one, and lets it go after.
TEST_F(KeptMemoryTest, ALargeDocumentsMemoryIsKeptForTheNextThenLetGo) {
    auto& kept = KeptMemory::forDocuments();
    advance(2);
    kept.dropStale();
    ASSERT_EQ(kept.bytes(), 0u);
    std::string text = "[";
    for (int i = 0; i < 40000; ++i) text += R"({"name":"record )" + std::to_string(i) + R"(","size":12},)";
    text.back() = ']';
    for (int round = 0; round < 2; ++round) {
        auto value = Json::parse(text);
        ASSERT_TRUE(value);
        EXPECT_EQ(value->array().size(), 40000u);
    }
    EXPECT_GE(kept.bytes(), text.size());
    advance(1);
    kept.dropStale();
    EXPECT_EQ(kept.bytes(), 0u);
}

}  // namespace
}  // namespace base
