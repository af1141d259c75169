/*
 * Checks observation of single keys on an object: who is called for which key, when a subscription
 * ends, and what may happen while observers are being called. A small observable class announces
 * its changes through didChange, and the observers write to a log whose order is compared.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/KeyValueObservable.h"
#include "base/Subscription.h"

namespace {

using base::Subscription;

// Each setter stores the new value before it announces the change, so an observer that reads the
// object back sees the new state.
class Request : public base::KeyValueObservable {
public:
    void setResponse(std::string response) {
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
    // The initial call comes during observe() itself, which is why "count" stands first in the
    // log, before any setter has run.
    auto onCount = request.observe(
        "count", [&] { log.push_back("count"); }, /*initial=*/true);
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

TEST(KeyValueObservableTest, ObserversMayRemoveThemselvesAndOthersDuringNotification) {
    Request request;
    std::vector<std::string> log;
    // Declared before the callbacks, which capture them by reference and cancel through them.
    Subscription first, second;
    first = request.observe("response", [&] {
        log.push_back("first " + request.response());
        first.cancel();
        second.cancel();
    });
    second = request.observe("response", [&] { log.push_back("second " + request.response()); });
    request.setResponse("a");
    request.setResponse("b");
    // The second observer was cancelled before its turn in the same round, so it never logs.
    EXPECT_EQ(log, (std::vector<std::string>{"first a"}));
}

}  // namespace
