#pragma once

#include <QCoreApplication>
#include <QEventLoop>
#include <QPointer>
#include <functional>

#include "Wait.h"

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

}  // namespace cobblemere::testing
