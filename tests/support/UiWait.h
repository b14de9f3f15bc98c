#pragma once

// Waiting in screen tests. Wait for what the test then asserts (waitFor, waitForShown); where a
// test checks that something did NOT happen, or looks at everything shown (shown controls, a
// screenshot), first let the screen finish what it started:
//
//   ASSERT_TRUE(waitUntilQuiet());  // queues drained, no progress overlay, no animation running,
//                                   // posted events and deferred deletes delivered
//   deliverPosted();                // after closing a window or screen: its deferred deletes run
//
// Wait.h (included) has waitFor, waitUntil, drain and drainFolderEvents; settle only where
// nothing observable exists, with a comment saying why.

#include <QAbstractAnimation>
#include <QApplication>
#include <QCoreApplication>
#include <QEventLoop>
#include <QPointer>
#include <QWidget>
#include <functional>

#include "Wait.h"
#include "platform/ui/ProgressHUD.h"

namespace cobblemere::testing {

// Dismisses what the screen presents, one at a time, before its window goes (a window torn down
// under a presented screen is not supported); stops when the screen itself goes.
template <typename Screen>
void dismissPresented(const QPointer<Screen>& screen, int most = 100) {
    for (int i = 0; i < most && screen && screen->presentedViewController(); ++i) {
        screen->presentedViewController()->dismiss(false);
        QCoreApplication::processEvents();
    }
}

// Delivers the events posted so far, the deferred deletes (closed screens, hidden overlays)
// included.
inline void deliverPosted() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// True while a progress overlay is shown or an animation (a screen fading in or out) runs.
inline bool isScreenBusy() {
    for (QWidget* widget : QApplication::allWidgets()) {
        if (widget->isVisible() && qobject_cast<ProgressHUD*>(widget)) return true;
    }
    const auto running = [](const QObject* owner) {
        for (const QAbstractAnimation* animation : owner->findChildren<QAbstractAnimation*>()) {
            if (animation->state() == QAbstractAnimation::Running) return true;
        }
        return false;
    };
    if (running(QCoreApplication::instance())) return true;
    for (const QWidget* top : QApplication::topLevelWidgets()) {
        if (running(top)) return true;
    }
    return false;
}

// The screen barrier: returns once the screen has finished what it started. Drains the shared
// background queue and the main queue, waits while a progress overlay is shown or an animation
// runs, and delivers posted events; done after two rounds in a row that find nothing busy, so
// work that the first round's main-queue work handed to the background is drained too. False
// when the screen is still busy at the timeout.
inline bool waitUntilQuiet(std::chrono::milliseconds timeout = slowMachineBound) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    const auto left = [&] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    };
    for (int quietRounds = 0; quietRounds < 2;) {
        if (left().count() <= 0 || !drain(left())) return false;
        deliverPosted();
        if (!isScreenBusy()) {
            ++quietRounds;
            continue;
        }
        quietRounds = 0;
        if (!waitFor([] { return !isScreenBusy(); }, left())) return false;
    }
    return true;
}

}  // namespace cobblemere::testing
