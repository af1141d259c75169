// The headless run of the application (`murvel --headless`): signs in against the backend, pages the first
// 40 records of the empty filter, loads the preferences, runs each provider whose store the settings name
// once, and prints a short summary; scripts read its lines, so their wording stays as it is.
#pragma once

namespace murvel {

// Runs it on the calling thread (the main run loop attached, the application hooks installed, the backend
// address and CA file set); returns the process's exit status: 0, or 1 with the reason on stderr.
int runHeadless();

}  // namespace murvel
