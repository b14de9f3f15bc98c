#pragma once

// Pictures of the screen as a person sees it, for the tests that keep screenshots.

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QWidget>
#include <algorithm>
#include <vector>

namespace cobblemere::testing {

// The whole screen: every shown window drawn where it stands over a dark desktop, pop-ups and
// lists (windows of their own) over the windows they belong to.
inline QPixmap screenShot() {
    QScreen* screen = QGuiApplication::primaryScreen();
    const QRect area = screen->geometry();
    QPixmap shot(area.size());
    shot.fill(QColor(40, 44, 52));
    std::vector<QWidget*> windows;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible()) windows.push_back(w);
    const auto floats = [](const QWidget* w) {
        const Qt::WindowType type = w->windowType();
        return type == Qt::Popup || type == Qt::ToolTip;
    };
    std::stable_sort(windows.begin(), windows.end(),
                     [&](const QWidget* a, const QWidget* b) { return !floats(a) && floats(b); });
    QPainter painter(&shot);
    for (QWidget* w : windows) painter.drawPixmap(w->geometry().topLeft() - area.topLeft(), w->grab());
    return shot;
}

// The window as the screen shows it, with the pop-ups and lists over it.
inline QPixmap windowShot(const QWidget* window) {
    return screenShot().copy(window->geometry().translated(-QGuiApplication::primaryScreen()->geometry().topLeft()));
}

// Saves the screen as screenshots/<name> beside the test program; false when it could not.
inline bool saveScreenShot(const QString& name) {
    QDir out(QCoreApplication::applicationDirPath());
    out.mkpath("screenshots");
    return screenShot().save(out.filePath("screenshots/" + name));
}

}  // namespace cobblemere::testing
