// A process that links what the application links and ends at once: the baseline of the start-up benchmark.
#include <memory>

#include "AppDelegate.h"
#include "views/ApplicationMain.h"

int main(int argc, char**) {
    // Never taken; it keeps the application and its libraries in the link.
    if (argc > 1000) return views::ApplicationMain(std::make_shared<murvel::AppDelegate>(), {});
    return 0;
}
