#include "shell/DemoController.h"

namespace murvel {

DemoController& DemoController::getSingletonInstance() {
    static DemoController* shared = new DemoController();  // lives for the whole process
    return *shared;
}

}  // namespace murvel
