#pragma once

#include <QList>
#include <QPointer>
#include <functional>

namespace cobblemere {

class ViewController;

// A screen that can hold work a person did and that is not written yet (pending edits, an
// unapplied design, edited bytes). Closing the window or leaving the screen asks about it first.
class UnsavedWorkHolder {
public:
    virtual ~UnsavedWorkHolder() = default;
    virtual bool hasOwnUnsavedWork() = 0;
    // Asks about the screen's own work, then tells whether the screen may go (false: the
    // person chose Cancel, or saving failed).
    virtual void confirmLeavingOwnWork(std::function<void(bool mayLeave)> answered) = 0;
};

// Whether the screen, a screen it contains or a screen it presents holds unsaved work.
bool hasUnsavedWork(ViewController& screen);
// Asks about the unsaved work of the screen and of the screens in it (what is presented
// first, then the latest child first), each once, then runs `proceed`; Cancel ends the round
// and runs `stay` instead.
void confirmLeaving(ViewController& screen, std::function<void()> proceed, std::function<void()> stay = {});
// The same over several screens in the given order.
void confirmLeavingInTurn(QList<QPointer<ViewController>> screens, std::function<void()> proceed,
                          std::function<void()> stay = {});

}  // namespace cobblemere
