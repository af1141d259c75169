// The application's start-up, one for the program (main) and for every test and tool that starts the
// application (the walk, the navigation tests, the look-book). It registers every screen and hands each lower
// layer what it gets from the upper ones, as one structure of hooks (ApplicationHooks): the backend client's
// error alert and demo mode, the records' provider types, vCards and snapshots, the provider registry's
// dialogs, the root container's and top bar's services, and the screens' action wheel, tab bar, status bar
// and music loaders. Every hook in it is required: one the start-up leaves unset is a navigation fault at
// once, and again wherever it is read. Starting twice changes nothing.
#pragma once

#include "Providers/ProviderHooks.h"
#include "Vello/VelloHooks.h"
#include "ViewControllers/shared/ScreenHooks.h"
#include "model/ModelHooks.h"
#include "shell/ShellHooks.h"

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
// Whether the start-up has run in this process.
bool startedUp();

// Every hook the lower layers read, by layer.
struct ApplicationHooks {
    VelloHooks vello;
    ModelHooks model;
    ProviderHooks providers;
    ShellHooks shell;
    ScreenHooks screens;
};

// The hooks the application's start-up hands in. A test that needs another behaviour changes one of them and
// installs the whole, or stands in for one installed hook (base::StandIn).
ApplicationHooks applicationHooks();
// Hands each layer its hooks.
void installHooks(const ApplicationHooks& hooks);

}  // namespace murvel
