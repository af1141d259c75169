/*
 * Exercises change notification in two forms, observers handed the old and new value and observers
 * told that a named key changed, plus a run-once guard. The tests register lambdas that append to
 * a local log, trigger changes, end some subscriptions and compare the log in order. The
 * Subscription returned by observe controls the registration: cancelling or destroying it stops
 * delivery.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/KeyValueObservable.h"
#include "base/Observable.h"
#include "base/Once.h"
#include "base/Subscription.h"

namespace {

using base::Observable;
using base::Subscription;

TEST(ObservableTest, SetTellsObserversTheOldAndNewValue) {
    Observable<int> count(1);
    std::vector<std::pair<int, int>> changes;
    auto subscription = count.observe([&](int oldValue, int newValue) { changes.emplace_back(oldValue, newValue); });
    count.set(2);
    count.set(2);  // every set is announced
    {
        // The initial call comes at once with the current value in both places, so 2 is logged as
        // {-2, -2}; the minus signs set this observer apart. Its subscription dies with the block,
        // so set(3) adds no {-2, -3}.
        auto initial = count.observe([&](int o, int n) { changes.emplace_back(-o, -n); }, /*initial=*/true);
    }
    subscription.cancel();
    count.set(3);
    EXPECT_EQ(changes, (std::vector<std::pair<int, int>>{{1, 2}, {2, 2}, {-2, -2}}));
    EXPECT_EQ(count.get(), 3);
}

TEST(ObservableTest, ObserversMayRemoveThemselvesAndOthersDuringNotification) {
    Observable<std::string> value;
    std::vector<std::string> log;
    Subscription first, second;
    first = value.observe([&](const std::string&, const std::string& v) {
        log.push_back("first " + v);
        first.cancel();
        // second has not had its turn in this round yet, so a log without "second a" proves that a
        // cancelled observer is skipped even while a notification is under way.
        second.cancel();
    });
    second = value.observe([&](const std::string&, const std::string& v) { log.push_back("second " + v); });
    value.set("a");
    value.set("b");
    EXPECT_EQ(log, (std::vector<std::string>{"first a"}));
}

class Request : public base::KeyValueObservable {
public:
    void setResponse(std::string response) {
        // Stored before didChange, because the observer reads response() from inside the callback.
        response_ = std::move(response);
        didChange("response");
    }
    void setCount(int count) {
        count_ = count;
        didChange("count");
    }
    const std::string& response() const { return response_; }

private:
    std::string response_;
    int count_ = 0;
};

TEST(KeyValueObservableTest, ObserversHearOnlyTheirKey) {
    Request request;
    std::vector<std::string> log;
    auto onResponse = request.observe("response", [&] { log.push_back("response=" + request.response()); });
    auto onCount = request.observe("count", [&] { log.push_back("count"); }, /*initial=*/true);
    request.setResponse("[1]");
    request.setCount(2);
    onCount.cancel();
    request.setCount(3);
    EXPECT_EQ(log, (std::vector<std::string>{"count", "response=[1]", "count"}));
    EXPECT_TRUE(request.hasObservers("response"));
    EXPECT_FALSE(request.hasObservers("count"));
}

TEST(KeyValueObservableTest, SubscriptionMayOutliveTheObject) {
    Subscription subscription;
    {
        Request request;
        subscription = request.observe("response", [] {});
    }
    subscription.cancel();  // nothing left to remove from; must not touch the dead object
    EXPECT_FALSE(subscription.active());
}

TEST(OnceTest, RunsOnceUntilReset) {
    base::Once once;
    int runs = 0;
    once.call([&] { ++runs; });
    once.call([&] { ++runs; });
    EXPECT_EQ(runs, 1);
    once.resetForTesting();
    once.call([&] { ++runs; });
    EXPECT_EQ(runs, 2);
}

}  // namespace
