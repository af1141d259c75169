// How every request family (text and JSON requests, posts, downloads) tells its owner that it got no answer.
//
// A failure is published like an answer: the request's observable "response" changes to nothing, and
// failure() says why (the HTTP status, 0 when no answer came, and the body). The owner takes both the same
// way, usually on the main queue with deliverOnMain() (Vello/AnswerDelivery.h).
//
// Before that, where the failure arrives, the request asks its error handler, when it has one, who tells the
// person: the request layer (it reports the failure as unexpected) or the owner (a message of its own, or a
// failure that is an answer, such as a 403 refusal). The handler only decides; it does no work and crosses to
// no queue. A session the backend refused never reaches it: the request layer signs in again and sends the
// request anew, and the owner hears of the answer to that.
#pragma once

#include <functional>
#include <string>

#include "base/Value.h"

namespace murvel {

struct RequestFailure {
    long status = 0;  // the HTTP status; 0 when no answer came or the request could not be sent
    base::Data body;
    std::string text() const { return body.toString(); }
};

enum class FailureReport {
    byRequestLayer,  // reported as unexpected (the default without a handler)
    byOwner,         // the owner tells the person, or knows the failure for an answer: nothing is reported
};

using FailureHandler = std::function<FailureReport(const RequestFailure& failure)>;

}  // namespace murvel
