/*
 * Checks that log entries reach the current sink with their level and finished text, that a
 * Capture takes them over for its lifetime, and that the minimum level filters them. The sink and
 * the level are shared by the whole process, so each test puts back what it changed.
 */
#include "base/Log.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

using base::Log;

TEST(Log, CaptureKeepsLevelsAndFormattedTextsThenRestoresTheSink) {
    std::vector<Log::Entry> outer;
    auto before = Log::setSink([&outer](const Log::Entry& entry) { outer.push_back(entry); });
    {
        Log::Capture capture;
        Log::info("Switching to backend %s.", "https://127.0.0.1:1/");
        Log::warning("Unknown tag: %s", "(null)");
        Log::error("ERROR: Dent is NULL at idx %ld.", 3L);
        // write() takes finished text, so the percent sign is not read as a conversion.
        Log::write(Log::Debug, "100% literal");
        std::thread([] { Log::info("from %s", "another thread"); }).join();

        auto entries = capture.entries();
        ASSERT_EQ(entries.size(), 5u);
        EXPECT_EQ(entries[0].level, Log::Info);
        EXPECT_EQ(entries[0].text, "Switching to backend https://127.0.0.1:1/.");
        EXPECT_EQ(entries[1].level, Log::Warning);
        EXPECT_EQ(entries[2].text, "ERROR: Dent is NULL at idx 3.");
        EXPECT_EQ(entries[3].text, "100% literal");
        EXPECT_TRUE(capture.contains("another thread"));
        EXPECT_TRUE(outer.empty());
    }
    Log::info("after");
    ASSERT_EQ(outer.size(), 1u);
    EXPECT_EQ(outer[0].text, "after");
    // The sink refers to the local vector and must be gone before the test returns.
    Log::setSink(std::move(before));
}

TEST(Log, MinimumLevelDropsLowerEntries) {
    Log::Capture capture;
    Log::setMinimumLevel(Log::Warning);
    Log::info("dropped");
    Log::warning("kept");
    // Entries below Warning would otherwise be missing in later tests.
    Log::setMinimumLevel(Log::Debug);
    ASSERT_EQ(capture.entries().size(), 1u);
    EXPECT_EQ(capture.entries()[0].text, "kept");
}

}  // namespace
