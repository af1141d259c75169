// Main-queue checks for the toolkit's busiest paths: the mutators of views and layers and the picture caches,
// which are main thread only and have no lock. A check that fails stops the program as MURVEL_ASSERT does.
// They are on in builds without NDEBUG (the sanitizer build) and wherever a program turns them on (every test
// program does, in every build); elsewhere, as in the shipped program, a check costs one flag test.
#pragma once

#include "base/MainQueue.h"

namespace base {

bool threadChecksOn();
void setThreadChecks(bool on);

}  // namespace base

#define MURVEL_CHECK_MAIN_QUEUE(what)                                 \
    do {                                                              \
        if (::base::threadChecksOn()) MURVEL_ASSERT_MAIN_QUEUE(what); \
    } while (0)
