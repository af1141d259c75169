/*
 * Checks how a selection of records counts, toggles and notifies in its two modes, and that
 * FilterManager reports each write. In explicit mode the selection holds the picked records; after
 * selectAllForFilter() with a filter it holds that filter and a set of exclusions, and its count
 * is the backend's number minus the exclusions. Until runUntilIdle() lets that number in, count()
 * gives UnknownCount. Toggling therefore adds or removes picks in one mode and exclusions in the
 * other.
 */
#include "model/DentsSelection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

#include "app/Vello/VelloFixture.h"
#include "model/FilterManager.h"
#include "support/FakeTransport.h"

namespace murvel {
namespace {

using support::FakeTransport;

// Calling this twice with one id stands for the same record loaded twice; tests use that to show
// that records are matched by id, not by object.
DentPtr record(int id) {
    return Dent::withDictionary(base::Dictionary{{"id", id}, {"dentId", id}});
}

class DentsSelectionTest : public VelloFixture {
protected:
    void SetUp() override {
        VelloFixture::SetUp();
        // The subscription is the last member, so it is destroyed before the counter and the
        // selection it refers to.
        subscription_ = selection.observe("count", [this] { ++notifications; });
    }
    std::size_t countRequests() const { return fake->requests("GET", "/Vello/querycount/").size(); }

    DentsSelection selection;
    int notifications = 0;
    DentFilterPtr filter = DentFilter::withCategories({"media"});

private:
    base::Subscription subscription_;
};

TEST_F(DentsSelectionTest, ANewSelectionIsEmptyAndExplicit) {
    EXPECT_EQ(selection.count(), 0u);
    EXPECT_FALSE(selection.isUsingFilter());
    EXPECT_FALSE(selection.isAllSelected());
    // In explicit mode there are no exclusions, and the answer is the single id "-1", not an empty
    // list.
    EXPECT_EQ(selection.excludedDentIds(), std::vector<std::string>{"-1"});
    // An empty batch counts as selected here, but not in whole-filter mode, as
    // TogglingSeveralRecords shows.
    EXPECT_TRUE(selection.areDentsSelected({}));
    EXPECT_EQ(countRequests(), 0u);
}

TEST_F(DentsSelectionTest, WholeFilterCountComesOnceFromTheBackend) {
    fake->setDelivery(FakeTransport::Delivery::Manual);
    selection.selectAllForFilter(filter);
    // The second read must join the request already under way and not send another.
    EXPECT_EQ(selection.count(), DentsSelection::UnknownCount);
    EXPECT_EQ(selection.count(), DentsSelection::UnknownCount);
    EXPECT_EQ(countRequests(), 1u);
    EXPECT_EQ(sentPath(0), "querycount/session-1234/" + *filter->urlRepresentation());

    fake->enqueue(FakeTransport::answer(200, "250"));
    fake->deliverAll();
    // Cleared after the answer is delivered but before the loop runs, so the 1 below is the
    // notification for the arriving count.
    notifications = 0;
    runUntilIdle();
    EXPECT_EQ(notifications, 1);
    EXPECT_EQ(selection.count(), 250u);
    EXPECT_TRUE(selection.isAllSelected());

    auto one = record(7);
    // In whole-filter mode toggling a record excludes it: 250 - 1 = 249. Toggling it again takes
    // the exclusion away, and neither step asks the backend.
    selection.toggleDent(one);
    EXPECT_EQ(selection.count(), 249u);
    EXPECT_FALSE(selection.isAllSelected());
    EXPECT_FALSE(selection.isDentSelected(one));
    EXPECT_EQ(selection.excludedDentIds(), std::vector<std::string>{"7"});
    selection.toggleDent(record(7));  // another object of the same record
    EXPECT_EQ(selection.count(), 250u);
    EXPECT_TRUE(selection.isAllSelected());
    EXPECT_EQ(countRequests(), 1u);
}

TEST_F(DentsSelectionTest, AFailedCountIsUnknownAndNeverNegative) {
    fake->enqueue(FakeTransport::answer(500, "down"));
    selection.selectAllForFilter(filter);
    selection.count();
    runUntilIdle();
    EXPECT_EQ(selection.count(), DentsSelection::UnknownCount);
    EXPECT_FALSE(selection.numberOfDentsForFilter());
    EXPECT_EQ(countRequests(), 1u);  // reading again does not ask again

    // The next change asks again; more exclusions than records counts 0, not a wrapped number.
    fake->enqueue(FakeTransport::answer(200, "1"));
    selection.toggleDents({record(1), record(2)});
    EXPECT_EQ(selection.count(), DentsSelection::UnknownCount);
    runUntilIdle();
    EXPECT_EQ(countRequests(), 2u);
    EXPECT_EQ(selection.count(), 0u);
}

TEST_F(DentsSelectionTest, ACountForAnEarlierFilterIsDropped) {
    fake->setDelivery(FakeTransport::Delivery::Manual);
    selection.selectAllForFilter(filter);
    selection.count();
    // The filter changes while its predecessor's count is still open. Were the late 1000 accepted,
    // the last check would not read 12.
    selection.selectAllForFilter(DentFilter::withCategories({"music"}));
    EXPECT_EQ(selection.count(), DentsSelection::UnknownCount);
    EXPECT_EQ(countRequests(), 2u);
    fake->enqueue(FakeTransport::answer(200, "1000"));
    fake->enqueue(FakeTransport::answer(200, "12"));
    fake->deliverAll();
    runUntilIdle();
    EXPECT_EQ(selection.count(), 12u);
}

TEST_F(DentsSelectionTest, TogglingSeveralRecords) {
    // Explicit mode: a partly selected batch becomes wholly selected, a wholly selected one is removed.
    selection.toggleDent(record(1));
    // With {1} selected, toggling {1, 2} adds 2 and gives 2 records; toggling the same pair again
    // removes both.
    selection.toggleDents({record(1), record(2)});
    EXPECT_EQ(selection.count(), 2u);
    EXPECT_TRUE(selection.areDentsSelected({record(1), record(2)}));
    selection.toggleDents({record(1), record(2)});
    EXPECT_EQ(selection.count(), 0u);

    // Whole-filter mode: the exclusions are the target.
    fake->enqueue(FakeTransport::answer(200, "10"));
    selection.selectAllForFilter(filter);
    selection.count();
    runUntilIdle();
    // The exclusions go from {1} to {1, 2}, so the count is 10 - 2 = 8. The rule for a batch is
    // the explicit one, applied to exclusions.
    selection.toggleDent(record(1));
    selection.toggleDents({record(1), record(2)});
    EXPECT_EQ(selection.count(), 8u);
    // In this mode a batch is unselected when all of it is excluded: {1, 2} is, {1, 3} is not
    // because 3 remains. The empty batch has no record left outside the exclusions, so it also
    // counts as unselected.
    EXPECT_FALSE(selection.areDentsSelected({record(1), record(2)}));
    EXPECT_TRUE(selection.areDentsSelected({record(1), record(3)}));
    EXPECT_FALSE(selection.areDentsSelected({}));
    auto excluded = selection.excludedDentIds();
    // Sorted so that the comparison does not depend on the order in which exclusions are kept.
    std::sort(excluded.begin(), excluded.end());
    EXPECT_EQ(excluded, (std::vector<std::string>{"1", "2"}));
    selection.toggleDents({record(1), record(2)});
    EXPECT_EQ(selection.count(), 10u);
}

TEST_F(DentsSelectionTest, EveryChangeNotifiesOnceAndEnumerationNeedsExplicitMode) {
    selection.toggleDent(record(1));
    // An empty batch and a null filter still count as changes: three calls, three notifications.
    selection.toggleDents({});
    selection.selectAllForFilter(nullptr);
    EXPECT_EQ(notifications, 3);

    selection.toggleDent(record(1));
    selection.selectAllForFilter(filter);
    // A whole-filter selection has no list of records to walk, so enumeration throws. Going back
    // with nullptr starts explicit mode with no records, hence no visits.
    EXPECT_THROW(selection.enumerateDentsUsingBlock([](const DentPtr&, bool&) {}), std::invalid_argument);
    selection.selectAllForFilter(nullptr);
    int visited = 0;
    selection.enumerateDentsUsingBlock([&](const DentPtr&, bool&) { ++visited; });
    EXPECT_EQ(visited, 0);
    EXPECT_FALSE(selection.isUsingFilter());

    for (int id : {1, 2, 3}) selection.toggleDent(record(id));
    // visited is still 0 here, so ending at 1 with three records selected shows that stop is
    // honoured after the first.
    selection.enumerateDentsUsingBlock([&](const DentPtr&, bool& stop) {
        ++visited;
        stop = true;
    });
    EXPECT_EQ(visited, 1);
}

TEST(FilterManagerTest, EveryWriteNotifiesItsObservers) {
    auto& manager = FilterManager::manager();
    EXPECT_EQ(&manager, &FilterManager::manager());
    int changes = 0;
    // Writing the same filter twice notifies twice, since the value is not compared first. The
    // manager is shared by the whole process, so the last write also leaves it without a filter
    // for later tests.
    auto subscription = manager.observe("dentFilter", [&] { ++changes; });
    auto filter = DentFilter::emptyFilter();
    manager.setDentFilter(filter);
    manager.setDentFilter(filter);
    EXPECT_EQ(manager.dentFilter(), filter);
    manager.setDentFilter(nullptr);
    EXPECT_EQ(changes, 3);
}

}  // namespace
}  // namespace murvel
