// What the lower layers of the application get from the upper ones at start: the session's owner, the
// error alert's presenter, the provider log in error reports, the demo-mode switch for the request objects,
// the snapshotter of the action wheel, the viewers (their scenes, the vCard converter of contact sharing and
// the status-bar switch), and the login operation that "ExistingCredentials" names for the top bar. The
// program installs them before it does anything else; the tests of the application install them the same
// way. Installing twice changes nothing.
#pragma once

namespace murvel {

void installApplicationHooks();

}  // namespace murvel
