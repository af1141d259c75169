#include "ui/PushMessageBoxViewController.h"

namespace murvel {

int PushMessageBoxViewController::transitionTypeForAction(bool action) { return static_cast<int>(action) ^ 1; }

}  // namespace murvel
