// A walk through the whole application as a person would take it: the application started headless as the
// program starts it (its delegate and storyboards, the hooks of start-up) against the stand-in backend in
// this process with the sample archive (a copy in memory), on a manual clock, and then every control found on
// the screen tried in turn with real touches through the window. A screen is known by the controllers whose
// views touches reach; a state by its screen and the controls it shows.
//
// Nothing is replayed: each control is tried in a process forked from the one that shows the screen, so every
// try starts from the same state and nothing has to be undone; a child whose touch led to a state that no
// process of the walk has claimed yet explores it in turn, depth first and bounded. The processes share the
// states claimed, the screens seen and a record of what each step did (memory mapped shared, a file appended
// to); a few run side by side. A child that crashes (or that a sanitizer stops) is a finding with its path.
//
// Before it goes deep, the walk tours the application's own navigation: every control of every screen that
// the side menu, the bottom bar and the sub-menu reach is tried once (Explorer::tour), however long that
// takes, so that a dead button of such a screen is met on every run, not by chance.
//
// Two starts are walked side by side, sharing all of that: the device that has been set up, signed in to the
// sample account, explored breadth first; and a first start with no account, in a process of its own,
// explored depth first through the onboarding's line of pages (its account made on the way).
//
// Controls are found generically: the visible, touchable views of the front window that are controls, cells
// (the first of each kind in a list, and the first few) or carry a tap or long-press recognizer, each touched
// at a point where the window's hit test lands on it. The walk spends its time where new screens are: the
// controls no screen has offered yet before those tried elsewhere, and the states that show a scene first
// before the others. Besides touches a person writes into the empty fields of a screen, answers
// the system's message box by each of its buttons and reads on down a list longer than it shows. A scene is
// reached when a controller made from it is visible on the screen. A step changed something when the views
// shown (their places, texts and states) or the composed picture differ from before and from what time alone
// makes of the screen.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "gfx/Geometry.h"

namespace walk {

// One step of a path.
struct Step {
    // Keys: the keys of a keypad named by their titles, tapped in turn, the whole again while the keypad
    // stays (a PIN asked twice, or until no attempt is left), a few times at most. Fill: each empty text
    // field of the screen typed into with what a person would write there (an e-mail address, a password,
    // a name, a search word), ended with the keyboard's own key. Answer: the message box on screen answered
    // by the button titled `hitClass`. Scroll: the list at `point` dragged up by most of its height (the
    // cards further down, which a screen's first rows do not show). Begin: the application started in
    // another state than signed in (the first step of such a path; never taken).
    enum Kind { Tap, LongPress, Away, Keys, Fill, Answer, Scroll, Begin };
    Kind kind = Tap;
    gfx::Point point;      // in the window (Tap, LongPress)
    std::string hitClass;  // the class the window's hit test lands on there; the keys' titles (Keys)
    std::string label;     // what a person would call it
    // What the control is wherever it shows (its class and words, or the kind of item of a list): a control
    // tried on one screen is tried on the next only after the controls no screen has offered yet. Not kept
    // in the record.
    std::string identity;
    uint64_t shows = 0;  // what the control showed of its state when it was found (see shownState)
};
using Path = std::vector<Step>;

// Words for a path ("start" for the empty one): the steps' labels joined by " > ".
std::string describe(const Path& path);

struct Limits {
    size_t maxDepth = 8;            // steps in a path (the PIN lock is six steps away)
    size_t variantsPerScreen = 12;  // the same screen with other controls new to the walk, explored again
    size_t maxControlsPerScreen = 32;
    size_t cellsPerList = 2;  // at least this many cells of each list, in reading order
    size_t kindsPerList = 5;  // and the first cell of each kind, up to this many kinds
    double settleSeconds =
        1.2;              // after each step: frame by frame while the screen moves, else to what is due
    size_t parallel = 3;  // processes at work at once
    // After the tour, no step is begun once the walk's processes have spent this much more processor time
    // between them (on a busy machine the walk takes longer, but goes as far)...
    double processorSeconds = 60;
    double maxSeconds = 120;  // ...nor after this much more time on the clock
    // A step not ended within this much processor time (or twice as long on the clock) is reported as
    // such.
    unsigned stepSeconds = 25;
    // A new screen that offers no more controls than this is explored as soon as it is reached, before the
    // other controls of the screen that led to it: a long, narrow path (the steps of deleting the account)
    // goes on to its end instead of waiting behind the breadth of every screen on the way.
    size_t narrowControls = 4;
    double narrowSeconds = 8;  // the time such a screen is explored for at once, at most
    // Every state new to the walk is explored as soon as it is reached, with all the time left (depth first).
    bool depthFirst = false;
    // Besides the start signed in, a first start with no account (a fresh home with a pictures folder),
    // walked in a process of its own beside the other: its onboarding is a line of pages, walked deep and
    // narrow (see firstStartLimits).
    bool firstStart = true;
};

// The bounds of the first start's walk: the onboarding's pages one after the other, each page's controls
// tried (the account is made, the terms ticked, sources turned on, questions answered on the way), few cells
// of a list, and every new page explored at once.
Limits firstStartLimits(Limits limits);

struct Findings {
    // Each screen (the controllers a touch reaches) reached, with the first path to it.
    std::map<std::string, Path> screens;
    // Each scene ("storyboard/identifier") reached, with the first path to it.
    std::map<std::string, Path> scenes;
    // Every registered scene.
    std::set<std::string> registeredScenes;
    // Steps after which nothing had changed on the screen, by the screen they were tried on.
    struct Unchanged {
        std::string screen;
        Path path;             // ends with the step
        std::string identity;  // what the control is (its owner, class and words, or its kind of item)
    };
    std::vector<Unchanged> unchanged;
    // Warnings and errors logged, with the path during which each was logged.
    struct Logged {
        std::string text;
        Path path;
    };
    std::vector<Logged> logged;
    // Children that ended abnormally, with how and the path.
    struct Crash {
        std::string how;
        Path path;
    };
    std::vector<Crash> crashes;
    // A control that was no longer where it had been found when its step was taken.
    std::vector<std::string> replayProblems;
    size_t stepsTried = 0;   // the tour's among them
    size_t stepsToured = 0;  // by the tour, before the walk went deep
    double tourSeconds = 0, tourProcessorSeconds = 0;
    double seconds = 0;           // on the clock
    double processorSeconds = 0;  // spent by the walk's processes between them (the budget's measure)
};

class ApplicationWalk {
public:
    explicit ApplicationWalk(Limits limits = {});
    ~ApplicationWalk();
    ApplicationWalk(const ApplicationWalk&) = delete;
    ApplicationWalk& operator=(const ApplicationWalk&) = delete;

    // Starts the application and walks it; `pictures` (may be empty) gets a PNG of each new screen, named
    // after the path to it.
    Findings run(const std::string& pictures);

private:
    struct Context;
    struct Explorer;
    std::unique_ptr<Context> context_;
    Limits limits_;
};

}  // namespace walk
