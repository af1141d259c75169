// The platform's own foundation, precompiled for the platform libraries and the tests of the layers below the
// views.
#pragma once

#include "Library.h"
#include "base/DispatchQueue.h"
#include "base/Json.h"
#include "base/Log.h"
#include "base/NotificationCenter.h"
#include "base/Subscription.h"
#include "base/Text.h"
#include "base/Value.h"
