#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPointer>
#include <functional>

namespace cobblemere::testing {

// Processes Qt events (and with them main-queue work) until the condition holds; false when
// the time runs out first.
inline bool waitFor(const std::function<bool()>& condition, int milliseconds = 5000) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > milliseconds) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// The same wait with a longer default, for work that goes through a background queue.
inline bool waitUntil(const std::function<bool()>& condition, int milliseconds = 10000) {
    return waitFor(condition, milliseconds);
}

// Keeps processing events for a while, so queued work settles.
inline void settle(int milliseconds = 100) {
    waitFor([] { return false; }, milliseconds);
}

// Dismisses what the screen presents, one at a time, before its window goes (a window torn down
// under a presented screen is not supported); stops when the screen itself goes.
template <typename Screen>
void dismissPresented(const QPointer<Screen>& screen, int most = 100) {
    for (int i = 0; i < most && screen && screen->presentedViewController(); ++i) {
        screen->presentedViewController()->dismiss(false);
        QCoreApplication::processEvents();
    }
}

}  // namespace cobblemere::testing
