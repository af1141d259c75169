// The application's start-up, one for the program (main) and for every test and tool that starts the
// application (the walk, the navigation tests, the look-book): what the lower layers of the application get
// from the upper ones at start: the session's owner, the error alert's presenter, the provider log in error
// reports, the demo-mode switch for the request objects, the snapshotter of the action wheel, the viewers
// (their scenes, the vCard converter of contact sharing and the status-bar switch), the presenters of the
// action wheel, and the login operation that "ExistingCredentials" names for the top bar. The program runs it
// before it does anything else. A hook it leaves unset is a navigation fault at once, and again wherever it
// is read. Starting twice changes nothing.
#pragma once

namespace murvel {

struct StartUp {
    // The desktop's own programs, which the shipped program uses and the tests do not: sign-in pages in the
    // browser, calls, messages and mails through the desktop's opener, the introduction film from the media
    // host, notifications on the desktop.
    bool desktop = false;
    // The backend's reachability told by a request to it (the window's run; the tests and the headless
    // summary go without).
    bool reachabilityProbe = false;
};

void startUp(const StartUp& how);

}  // namespace murvel
