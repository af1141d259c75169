#pragma once

#include "ViewControllers/account/AccountDeletion.h"
