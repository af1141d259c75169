// For code that is main thread only: stops the program when it is called outside the main queue.
#pragma once

#include "base/Assert.h"
#include "base/DispatchQueue.h"

#define MURVEL_ASSERT_MAIN_QUEUE(what) \
    MURVEL_ASSERT(::base::DispatchQueue::isMainThread(), what " runs on the main queue")
