// What the root container gets from the screens around it at start: the launch screen and the first-use
// hints. Part of installApplicationHooks().
#pragma once

namespace murvel {

void installRootContainerHooks();

}  // namespace murvel
