// Signs a device in to the local backend the way the application does ("handshake" validate and
// acknowledge, then "signin"), for the integration tests, and hands the session to LoginController.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "ChangeOf.h"
#include "LoginController.h"
#include "Vello/JSONVelloRetriever.h"
#include "Vello/StringVelloRetriever.h"

namespace murvel {

// Fails the test (fatally, so call it through ASSERT_NO_FATAL_FAILURE) when a step gets no answer.
inline void signInDevice(const std::string& device) {
    for (const char* step : {"validate", "acknowledge"}) {
        auto handshake = StringVelloRetriever::withQuery({"handshake", step, device});
        ASSERT_TRUE(changeOf(handshake, "response", [&] { handshake->fetch(); }));
    }
    auto signin = JSONVelloRetriever::withQuery({"signin", device, "Murvel", "1.0", "1"});
    ASSERT_TRUE(changeOf(signin, "response", [&] { signin->fetch(); }));
    auto answer = signin->response();
    ASSERT_TRUE(answer && answer->isArray() && answer->array().size() >= 2);
    LoginController::controller().setSessionId(answer->array()[1].stringValue());
}

}  // namespace murvel
