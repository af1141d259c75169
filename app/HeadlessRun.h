// The headless run of the application (`murvel --headless`): signs in against the backend, pages the first
// 40 records of the empty filter, loads the preferences, runs each provider whose store the settings name
// once, and prints a short summary; scripts read its lines, so their wording stays as it is.
//
// Each step waits at most 60 s (the collection 300 s); MURVEL_HEADLESS_STEP_LIMIT (seconds) sets every
// step's limit instead. A step that gets no answer in time ends the run with status 1 and the reason.
#pragma once

namespace murvel {

// Runs it on the calling thread (the main run loop attached, the application hooks installed, the backend
// address and CA file set); returns the process's exit status: 0, or 1 with the reason on stderr.
int runHeadless();

}  // namespace murvel
