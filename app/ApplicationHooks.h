// What the lower layers of the application get from the upper ones at start: the session's owner, the
// error alert's presenter, the provider log in error reports, the demo-mode switch for the request objects,
// the snapshotter of the action wheel, and the viewers (their scenes and the vCard converter of contact
// sharing). The program installs them before it does anything else; the tests of the application install
// them the same way. Installing twice changes nothing.
#pragma once

namespace murvel {

void installApplicationHooks();

}  // namespace murvel
