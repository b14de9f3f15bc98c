#pragma once

#include <functional>
#include <string>

namespace cobblemere {

class ViewController;

// The answers to "Unsaved Changes". `save` (no Save button when empty) writes the work and
// answers whether it is safe now; `discard` drops it. `answered` then tells whether the screen
// may go: false after Cancel (which keeps the work) or a save that failed. `saveLater` takes
// the place of `save` for work that needs more answers before it is written (a name, a
// folder); it calls back with whether it was written.
struct UnsavedChangesAnswers {
    std::function<bool()> save;
    std::function<void()> discard;
    std::function<void(bool mayLeave)> answered;
    std::function<void(std::function<void(bool saved)>)> saveLater;
};

// Other words where the usual ones would mislead (empty keeps them): the message, the Save
// button (a save to another place) and Cancel (which keeps the work on screen).
struct UnsavedChangesWords {
    std::string message;
    std::string saveTitle;
    std::string cancelTitle;
};

// Asks, on the host, before the changes to `name` would go unwritten.
void presentUnsavedChangesAlert(ViewController& host, const std::string& name, UnsavedChangesAnswers answers,
                                const UnsavedChangesWords& words = {});

}  // namespace cobblemere
