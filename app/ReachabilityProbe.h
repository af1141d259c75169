// How the application learns whether the backend host is reachable.
#pragma once

namespace murvel {

// Reachability of the backend host: exchanges decide it; while it is unreachable, "version" is asked.
void installReachabilityProbe();

}  // namespace murvel
