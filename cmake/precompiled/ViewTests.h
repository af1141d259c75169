// The test framework with the views and the test driver, for the test programs of the views and above.
#pragma once

#include <gtest/gtest.h>

#include "Views.h"
#include "views/AnimationEngine.h"
#include "views/Renderer.h"
#include "views/TestDriver.h"
