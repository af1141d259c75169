// The test framework with the foundation, for the test programs of the layers below the views.
#pragma once

#include <gtest/gtest.h>

#include "Platform.h"
