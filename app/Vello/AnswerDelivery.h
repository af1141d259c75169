// Hands a request's answer to the object that asked for it, held weakly, on the queue it wants it on.
//
// A request publishes its answer as the observable "response" (a page of records: "items") on its session's
// callback queue, and its failure the same way: nothing in "response", and failure() saying why
// (Vello/RequestFailure.h). This is the one way every request family (text and JSON requests, pages of
// records, posts, downloads) hands over its outcome. Screens want it on the main queue, and only while they
// still care:
//
//     peopleDataRetriever_.observation =
//         deliverOnMain(request, self(), &PeopleViewController::peopleDataRetriever_,
//                       &PeopleViewController::pageAnswered);
//     peopleDataRetriever_.request = request;
//
// The handler runs on the main queue when, at that moment,
//   - the owner (held weakly: the answer keeps nothing alive) still exists, and
//   - the answer is still wanted, as the third argument says:
//       * a member of the owner that holds its current request (`std::shared_ptr<...> Owner::*`, a
//         RequestSlot, or RequestSlots for several at once): the answer of a request that was replaced or
//         dropped meanwhile is ignored;
//       * a test of the owner's own (`bool(Owner&)`, such as a generation count, or `bool(Owner&, const
//         std::shared_ptr<Request>&)` for a request held somewhere a member pointer cannot name);
//       * `anyAnswer`: every answer, for an owner that checks for itself or keeps one request for good;
//       * `firstAnswer`: the first answer only.
// Without a parser the handler is given the request (`handler(Owner&, const std::shared_ptr<Request>&)`) and
// reads its response() on the main queue. With parseOff(parse) the answer is read and turned into a value on
// the queue it arrives on (`parse(const Request&)`), and only that value crosses to the main queue
// (`handler(Owner&, Value)`, or `handler(Owner&, Value, const std::shared_ptr<Request>&)` when the handler
// wants the request too): for answers worth parsing away from the main queue.
//
// deliverOnAnswerQueue() is the same without the hop, for owners that do their own locking (model and service
// objects): the handler runs on the session's callback queue, where the answer arrives.
//
// The owner is held weakly; a process-wide instance that is not owned by a shared pointer may give its
// address
// (`this`) instead.
//
// The handler may be a member function (`&Owner::answered`) or any callable taking the owner first. The
// returned subscription ends the delivery: drop it (or give up the request) and no later answer is handed
// over. An answer already on its way to the main queue is still checked there, so dropping the owner's
// current request is enough.
#pragma once

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/DispatchQueue.h"
#include "base/Subscription.h"

namespace murvel {

// Every answer is wanted while the owner exists.
struct AnyAnswer {};
inline constexpr AnyAnswer anyAnswer{};

// Only the first answer is wanted (a request that is sent again after a change of session answers again),
// while the owner exists.
struct FirstAnswer {};
inline constexpr FirstAnswer firstAnswer{};

// An answer turned into a value where it arrives, before it crosses to the main queue.
// Parsed where the answer arrives, or on `queue` when one is given (for work too long to hold up the
// session's other answers).
template <class Parse>
struct ParseOff {
    Parse parse;
    std::shared_ptr<base::DispatchQueue> queue;
};
template <class Parse>
ParseOff<std::decay_t<Parse>> parseOff(Parse&& parse, std::shared_ptr<base::DispatchQueue> queue = nullptr) {
    return {std::forward<Parse>(parse), std::move(queue)};
}

// A request an owner waits for and the delivery of its answer, given up together by reset(). A member pointer
// to a slot says "still wanted" as one to a request does.
template <class Request>
struct RequestSlot {
    std::shared_ptr<Request> request;
    base::Subscription observation;
    void reset() {
        observation.cancel();
        request.reset();
    }
};

// Several requests an owner waits for at once (each its own answer), with the deliveries of their answers. A
// member pointer to it says "still wanted" for any request it holds.
template <class Request>
struct RequestSlots {
    std::vector<RequestSlot<Request>> slots;
    bool holds(const std::shared_ptr<Request>& request) const {
        return std::any_of(slots.begin(), slots.end(),
                           [&](const auto& slot) { return slot.request == request; });
    }
    void add(std::shared_ptr<Request> request, base::Subscription observation) {
        slots.push_back({std::move(request), std::move(observation)});
    }
    // Gives up `request` and the delivery of its answer.
    void drop(const std::shared_ptr<Request>& request) {
        std::erase_if(slots, [&](const auto& slot) { return slot.request == request; });
    }
    // Takes `request` and its delivery out (empty when it is not held), to be given up outside a lock that
    // the delivery takes.
    RequestSlot<Request> take(const std::shared_ptr<Request>& request) {
        auto held = std::find_if(slots.begin(), slots.end(),
                                 [&](const auto& slot) { return slot.request == request; });
        if (held == slots.end()) return {};
        RequestSlot<Request> taken = std::move(*held);
        slots.erase(held);
        return taken;
    }
    bool empty() const { return slots.empty(); }
    void reset() { slots.clear(); }
};

namespace answer_delivery {

template <class Request>
bool holds(const std::shared_ptr<Request>& held, const std::shared_ptr<Request>& request) {
    return held == request;
}
template <class Request>
bool holds(const RequestSlot<Request>& slot, const std::shared_ptr<Request>& request) {
    return slot.request == request;
}
template <class Request>
bool holds(const RequestSlots<Request>& slots, const std::shared_ptr<Request>& request) {
    return slots.holds(request);
}

// The key under which a request publishes its answer: "response", or its own `AnswerKey` (pages of records
// publish "items").
template <class Request>
constexpr const char* answerKey() {
    if constexpr (requires { Request::AnswerKey; }) {
        return Request::AnswerKey;
    } else {
        return "response";
    }
}

template <class OwnerPtr>
using OwnerOf = typename decltype(std::weak_ptr(std::declval<OwnerPtr>()))::element_type;

// The owner as the answer holds it: weakly, or by its address: on the answer queue for an object that ends
// the delivery before it goes (it keeps the subscription as a member), on the main queue only for a
// process-wide instance, which never goes.
template <class OwnerPtr>
struct Holder {
    std::weak_ptr<OwnerOf<OwnerPtr>> owner;
    auto lock() const { return owner.lock(); }
};
template <class Owner>
struct Holder<Owner*> {
    Owner* owner;
    Owner* lock() const { return owner; }
};

template <class Owner, class Request, class Wanted>
bool stillWanted(Owner& owner, const std::shared_ptr<Request>& request, const Wanted& wanted) {
    if constexpr (std::is_same_v<Wanted, AnyAnswer> || std::is_same_v<Wanted, FirstAnswer>) {
        return true;
    } else if constexpr (std::is_member_object_pointer_v<Wanted>) {
        // Nothing held means nothing is waited for, not "any request".
        return request && holds(owner.*wanted, request);
    } else if constexpr (std::is_invocable_v<const Wanted&, Owner&, const std::shared_ptr<Request>&>) {
        return std::invoke(wanted, owner, request);
    } else {
        return std::invoke(wanted, owner);
    }
}

// Only the first answer passes when that is all that is wanted; decided where the answers arrive.
template <class Wanted>
bool passes(const std::shared_ptr<std::atomic<bool>>& answeredOnce) {
    return !std::is_same_v<Wanted, FirstAnswer> || !answeredOnce->exchange(true);
}

template <class Request, class OwnerPtr, class Wanted, class Handler>
base::Subscription toMain(const std::shared_ptr<Request>& request, const OwnerPtr& ownerPtr, Wanted wanted,
                          Handler handler) {
    Holder<OwnerPtr> owner{ownerPtr};
    std::weak_ptr<Request> weakRequest = request;
    auto answeredOnce = std::make_shared<std::atomic<bool>>(false);
    return request->observe(answerKey<Request>(), [owner, weakRequest, wanted, handler, answeredOnce] {
        if (!passes<Wanted>(answeredOnce)) return;
        base::DispatchQueue::main()->async([owner, weakRequest, wanted, handler] {
            auto self = owner.lock();
            auto answered = weakRequest.lock();
            if (!self || !answered || !stillWanted(*self, answered, wanted)) return;
            std::invoke(handler, *self, answered);
        });
    });
}

template <class Request, class OwnerPtr, class Wanted, class Parse, class Handler>
base::Subscription parsedToMain(const std::shared_ptr<Request>& request, const OwnerPtr& ownerPtr,
                                Wanted wanted, ParseOff<Parse> parser, Handler handler) {
    Holder<OwnerPtr> owner{ownerPtr};
    std::weak_ptr<Request> weakRequest = request;
    auto answeredOnce = std::make_shared<std::atomic<bool>>(false);
    return request->observe(
        answerKey<Request>(), [owner, weakRequest, wanted, parser, handler, answeredOnce] {
            if (!passes<Wanted>(answeredOnce)) return;
            auto parseAndHandOver = [owner, weakRequest, wanted, parse = parser.parse, handler] {
                auto answered = weakRequest.lock();
                if (!answered) return;
                auto value = std::invoke(parse, std::as_const(*answered));
                answered.reset();
                base::DispatchQueue::main()->async(
                    [owner, weakRequest, wanted, handler, value = std::move(value)]() mutable {
                        auto self = owner.lock();
                        if (!self) return;
                        auto answered = weakRequest.lock();
                        if (!stillWanted(*self, answered, wanted)) return;
                        using Value = decltype(value);
                        if constexpr (std::is_invocable_v<Handler&, decltype(*self), Value&&,
                                                          const std::shared_ptr<Request>&>) {
                            if (answered) std::invoke(handler, *self, std::move(value), answered);
                        } else {
                            std::invoke(handler, *self, std::move(value));
                        }
                    });
            };
            if (parser.queue) {
                parser.queue->async(std::move(parseAndHandOver));
            } else {
                parseAndHandOver();
            }
        });
}

}  // namespace answer_delivery

// A completion for requests that answer through a callback (record content): what it is called with is
// decoded where it is called (`decode(arguments...)`, or on `decodeQueue` when one is given, for decoding too
// long to hold up other answers), and the value is handed to `handler(Owner&, Value)` on the main queue while
// the owner (held weakly) exists. Nothing is decoded for an owner that has gone.
template <class OwnerPtr, class Decode, class Handler>
auto decodedOnMain(const OwnerPtr& ownerPtr, Decode decode, Handler handler,
                   std::shared_ptr<base::DispatchQueue> decodeQueue = nullptr) {
    std::weak_ptr<answer_delivery::OwnerOf<OwnerPtr>> weak = ownerPtr;
    return [weak, decode, handler, decodeQueue](const auto&... arguments) {
        auto decodeAndHandOver = [weak, decode, handler, arguments...] {
            if (weak.expired()) return;
            auto value = std::invoke(decode, arguments...);
            base::DispatchQueue::main()->async([weak, handler, value = std::move(value)]() mutable {
                if (auto self = weak.lock()) std::invoke(handler, *self, std::move(value));
            });
        };
        if (decodeQueue)
            decodeQueue->async(std::move(decodeAndHandOver));
        else
            decodeAndHandOver();
    };
}

// The answer on the main queue, given the request (its response() is read there).
template <class Request, class OwnerPtr, class Wanted, class Handler>
base::Subscription deliverOnMain(const std::shared_ptr<Request>& request, const OwnerPtr& ownerPtr,
                                 Wanted wanted, Handler handler) {
    return answer_delivery::toMain(request, ownerPtr, std::move(wanted), std::move(handler));
}

// The answer parsed where it arrives, and the parsed value handed over on the main queue.
template <class Request, class OwnerPtr, class Wanted, class Parse, class Handler>
base::Subscription deliverOnMain(const std::shared_ptr<Request>& request, const OwnerPtr& ownerPtr,
                                 Wanted wanted, ParseOff<Parse> parser, Handler handler) {
    return answer_delivery::parsedToMain(request, ownerPtr, std::move(wanted), std::move(parser),
                                         std::move(handler));
}

// The answer where it arrives (the session's callback queue), for owners that take their own locks. The owner
// may be given by its address (`this`) when it ends the delivery in its destructor: the subscription waits
// for a delivery under way.
template <class Request, class OwnerPtr, class Handler>
base::Subscription deliverOnAnswerQueue(const std::shared_ptr<Request>& request, const OwnerPtr& ownerPtr,
                                        Handler handler) {
    answer_delivery::Holder<OwnerPtr> owner{ownerPtr};
    std::weak_ptr<Request> weakRequest = request;
    return request->observe(answer_delivery::answerKey<Request>(), [owner, weakRequest, handler] {
        auto self = owner.lock();
        auto answered = weakRequest.lock();
        if (self && answered) std::invoke(handler, *self, answered);
    });
}

}  // namespace murvel
