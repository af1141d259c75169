/*
 * Checks how a batch of row and section changes maps old index paths to new ones. A case records
 * its changes on a BatchUpdate, and resolve() then weighs them against the row counts per section
 * before and after; new positions are asked for only after that. The second test feeds in changes
 * that contradict each other or the counts, and expects a std::logic_error naming the reason.
 */
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <stdexcept>
#include <vector>

#include "views/BatchUpdate.h"

using namespace views;

namespace {

TEST(BatchUpdateTest, WhereRowsGo) {
    using P = IndexPath;
    struct Case {
        const char* name;
        std::vector<int> before, after;
        std::function<void(BatchUpdate&)> changes;
        std::vector<std::pair<P, std::optional<P>>> moves;  // old -> new (none: gone)
    };
    std::vector<Case> cases = {
        {"deletes and inserts use old and new positions",
         {5},
         {5},
         [](BatchUpdate& u) {
             // The delete counts in old positions, the insert in new ones. Old rows 0, 2, 3 and 4
             // survive and fill the new places 1 to 4 in order, so row 0 goes to 1 while row 2
             // stays at 2.
             u.deleteItems({{0, 1}});
             u.insertItems({{0, 0}});
         },
         {{{0, 0}, P{0, 1}}, {{0, 1}, std::nullopt}, {{0, 2}, P{0, 2}}, {{0, 4}, P{0, 4}}}},
        {"a move within a section shifts what lies between",
         {4},
         {4},
         [](BatchUpdate& u) {
             // Once row 0 is taken out, rows 1 to 3 close up to 0 to 2, and the moved row lands at
             // 3.
             u.moveItem({0, 0}, {0, 3});
         },
         {{{0, 0}, P{0, 3}}, {{0, 1}, P{0, 0}}, {{0, 3}, P{0, 2}}}},
        {"a move across sections",
         {2, 2},
         {1, 3},
         [](BatchUpdate& u) {
             u.moveItem({0, 1}, {1, 0});
         },
         {{{0, 0}, P{0, 0}}, {{0, 1}, P{1, 0}}, {{1, 0}, P{1, 1}}, {{1, 1}, P{1, 2}}}},
        {"sections deleted, inserted and moved carry their rows",
         {1, 2, 3},
         {3, 7, 2},
         [](BatchUpdate& u) {
             // Old section 2 goes to place 0 and the new one takes place 1, so old section 1 fills
             // the place left, 2. The counts after, 3, 7 and 2, agree with this.
             u.deleteSections({0});
             u.insertSections({1});
             u.moveSection(2, 0);
         },
         {{{0, 0}, std::nullopt}, {{1, 1}, P{2, 1}}, {{2, 2}, P{0, 2}}}},
        {"a reloaded section keeps its place but not its rows",
         {2, 2},
         {5, 2},
         [](BatchUpdate& u) { u.reloadSections({0}); },
         {{{0, 0}, std::nullopt}, {{1, 1}, P{1, 1}}}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        BatchUpdate u;
        c.changes(u);
        u.resolve(c.before, c.after);
        for (auto& [from, to] : c.moves) {
            auto got = u.newIndexPath(from);
            // A reloaded row may still have a new position, but its old content is not kept, so
            // the table lists it as gone.
            bool kept = got && !u.isReloaded(from);
            EXPECT_EQ(kept ? got : std::nullopt, to) << from.description();
        }
    }
}

TEST(BatchUpdateTest, ChangesThatDoNotAddUpAreRefused) {
    struct Case {
        std::vector<int> before, after;
        std::function<void(BatchUpdate&)> changes;
        const char* message;
    };
    std::vector<Case> cases = {
        {{3}, {4}, [](BatchUpdate&) {}, "invalid number of items in section 0"},
        {{3},
         {3},
         [](BatchUpdate& u) {
             // One past the end: three rows are numbered 0 to 2.
             u.deleteItems({{0, 3}});
         },
         "does not exist before the update"},
        {{3},
         {3},
         [](BatchUpdate& u) {
             u.moveItem({0, 0}, {0, 5});
         },
         "does not exist after the update"},
        {{3},
         {2},
         [](BatchUpdate& u) {
             // The counts do fit a single delete, so the refusal must come from the row being
             // named twice.
             u.deleteItems({{0, 0}});
             u.reloadItems({{0, 0}});
         },
         "changed more than once"},
        {{3},
         {4},
         [](BatchUpdate& u) {
             u.insertItems({{0, 1}, {0, 1}});
         },
         "inserted more than once"},
        {{3, 1}, {3}, [](BatchUpdate&) {}, "invalid number of sections"},
        {{3}, {}, [](BatchUpdate& u) { u.deleteSections({1}); }, "only 1 sections before"},
        {{2, 1},
         {1, 2},
         [](BatchUpdate& u) {
             // The counts add up here too: the old section 1 has one row and gains the moved one,
             // making 2. What is refused is taking a row out of a section that is itself deleted.
             u.deleteSections({0});
             u.insertSections({0});
             u.moveItem({0, 0}, {1, 0});
         },
         "out of a section that is deleted"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.message);
        BatchUpdate u("item");
        c.changes(u);
        try {
            u.resolve(c.before, c.after);
            // Reached only if resolve() did not throw, so a batch wrongly accepted fails the test.
            ADD_FAILURE() << "accepted";
        } catch (const std::logic_error& e) {
            // Looks for a part of the message, so the rest of its wording may change.
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

}  // namespace
