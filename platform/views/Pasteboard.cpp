/*
 * Keeps one text and one pair of clipboard functions for the whole process, behind a mutex.
 * Reading goes to the connected reader if there is one, otherwise to the kept text; writing
 * updates the kept text first and then calls the writer.
 */
#include "views/Pasteboard.h"

#include <mutex>

namespace views {

namespace {

struct PasteboardState {
    std::mutex lock;
    std::string text;
    Pasteboard::System system;
};

PasteboardState& pasteboardState() {
    static PasteboardState state;
    return state;
}

}  // namespace

std::string Pasteboard::text() {
    auto& state = pasteboardState();
    std::function<std::optional<std::string>()> read;
    {
        std::lock_guard guard(state.lock);
        if (!state.system.read) return state.text;
        // Copied so that the call runs after the lock is released: a reader that calls back into
        // Pasteboard would otherwise deadlock.
        read = state.system.read;
    }
    return read().value_or("");
}

bool Pasteboard::setText(const std::string& text) {
    auto& state = pasteboardState();
    std::function<bool(const std::string&)> write;
    {
        std::lock_guard guard(state.lock);
        // Stays kept even when the writer then refuses it and the result is false.
        state.text = text;
        write = state.system.write;
    }
    return !write || write(text);
}

bool Pasteboard::hasSystem() {
    auto& state = pasteboardState();
    std::lock_guard guard(state.lock);
    return static_cast<bool>(state.system.write);
}

void Pasteboard::setSystem(System system) {
    auto& state = pasteboardState();
    std::lock_guard guard(state.lock);
    state.system = std::move(system);
}

}  // namespace views
