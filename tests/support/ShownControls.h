#pragma once

// Finding and using controls the way a person does: by the text or accessible name they show,
// in the widgets really on screen, with real mouse and key events.

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QSizeGrip>
#include <QSplitterHandle>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "UiWait.h"

namespace cobblemere::testing {

// What a person (or a screen reader) calls the control: its accessible name, else its text.
inline QString shownName(QWidget* widget) {
    if (!widget) return {};
    if (!widget->accessibleName().isEmpty()) return widget->accessibleName();
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) return button->text().remove('&');
    if (auto* label = qobject_cast<QLabel*>(widget)) return label->text();
    if (QAccessibleInterface* a = QAccessible::queryAccessibleInterface(widget)) return a->text(QAccessible::Name);
    return {};
}

// The widget is on screen: visible, of some size, and wholly inside its window.
inline bool isShownInsideWindow(QWidget* widget) {
    if (!widget || !widget->isVisible() || widget->width() <= 0 || widget->height() <= 0) return false;
    QWidget* window = widget->window();
    const QRect inWindow(widget->mapTo(window, QPoint(0, 0)), widget->size());
    return window->rect().contains(inWindow);
}

// The windows a person sees, the one in front first: the open pop-up, the active modal window,
// then the other visible top-level windows.
inline std::vector<QWidget*> shownWindows() {
    std::vector<QWidget*> out;
    if (QWidget* popup = QApplication::activePopupWidget()) out.push_back(popup);
    if (QWidget* modal = QApplication::activeModalWidget()) {
        if (std::find(out.begin(), out.end(), modal) == out.end()) out.push_back(modal);
    }
    const auto all = QApplication::topLevelWidgets();
    // Later windows were made later and lie on top of earlier ones.
    for (auto it = all.rbegin(); it != all.rend(); ++it) {
        QWidget* w = *it;
        if (w->isVisible() && std::find(out.begin(), out.end(), w) == out.end()) out.push_back(w);
    }
    return out;
}

// Every shown control (button, label, or any widget with a name) under the root, in tree order.
inline std::vector<QWidget*> shownControls(QWidget* root) {
    std::vector<QWidget*> out;
    if (!root || !root->isVisible()) return out;
    for (QWidget* w : root->findChildren<QWidget*>()) {
        if (!w->isVisible() || w->width() <= 0 || w->height() <= 0) continue;
        if (qobject_cast<QAbstractButton*>(w) || qobject_cast<QLabel*>(w) || !w->accessibleName().isEmpty())
            out.push_back(w);
    }
    return out;
}

// The first shown control named so, searched in the front window first (or only under root).
inline QWidget* findShown(const QString& name, QWidget* root = nullptr) {
    const std::vector<QWidget*> windows = root ? std::vector<QWidget*>{root} : shownWindows();
    for (QWidget* window : windows) {
        for (QWidget* w : shownControls(window)) {
            if (shownName(w) == name) return w;
        }
    }
    return nullptr;
}

// Waits for the control to be shown, then checks that a person can use it.
inline QWidget* waitForShown(const QString& name, QWidget* root = nullptr,
                             int milliseconds = int(personWaitBound.count())) {
    QWidget* found = nullptr;
    waitFor([&] { return (found = findShown(name, root)) != nullptr; }, milliseconds);
    return found;
}

// A press and release in the middle of the widget, `gapMs` apart.
inline void clickWidget(QWidget* widget, int gapMs = 1, QPoint at = {}) {
    const QPoint point = at.isNull() ? widget->rect().center() : at;
    QTest::mousePress(widget, Qt::LeftButton, Qt::NoModifier, point);
    QTest::mouseRelease(widget, Qt::LeftButton, Qt::NoModifier, point, gapMs);
}

// Finds the named control, checks it is shown inside its window and enabled, and clicks it.
// Records a failure and returns false when a person could not.
inline bool clickShown(const QString& name, QWidget* root = nullptr, int milliseconds = int(personWaitBound.count())) {
    QWidget* control = waitForShown(name, root, milliseconds);
    if (!control) {
        ADD_FAILURE() << "no shown control \"" << name.toStdString() << "\"";
        return false;
    }
    if (!isShownInsideWindow(control)) {
        ADD_FAILURE() << "\"" << name.toStdString() << "\" lies outside its window";
        return false;
    }
    if (!control->isEnabled()) {
        ADD_FAILURE() << "\"" << name.toStdString() << "\" is disabled";
        return false;
    }
    clickWidget(control);
    return true;
}

// The shown row of an item view whose text (or the first line of it) is `text`.
inline QModelIndex shownRow(QAbstractItemView* view, const QString& text) {
    if (!view || !view->isVisible()) return {};
    const QModelIndexList hits = view->model()->match(view->model()->index(0, 0), Qt::DisplayRole, text, -1,
                                                      Qt::MatchStartsWith | Qt::MatchRecursive);
    for (const QModelIndex& index : hits) {
        if (index.data(Qt::DisplayRole).toString().section('\n', 0, 0) != text) continue;
        const QRect rect = view->visualRect(index);
        if (rect.isValid() && view->viewport()->rect().intersects(rect)) return index;
    }
    return {};
}

// The shown item view holding a row with that text, searched as findShown does.
inline QAbstractItemView* viewShowingRow(const QString& text, QWidget* root = nullptr) {
    const std::vector<QWidget*> windows = root ? std::vector<QWidget*>{root} : shownWindows();
    for (QWidget* window : windows) {
        for (QAbstractItemView* view : window->findChildren<QAbstractItemView*>()) {
            if (shownRow(view, text).isValid()) return view;
        }
    }
    return nullptr;
}

// Clicks the shown row with that text; false (with a failure) when no such row is shown.
inline bool clickRow(const QString& text, QWidget* root = nullptr, int gapMs = 1) {
    QAbstractItemView* view = nullptr;
    waitFor([&] { return (view = viewShowingRow(text, root)) != nullptr; });
    if (!view) {
        ADD_FAILURE() << "no shown row \"" << text.toStdString() << "\"";
        return false;
    }
    const QRect rect = view->visualRect(shownRow(view, text));
    clickWidget(view->viewport(), gapMs, rect.center());
    return true;
}

// Clicks the shown tab titled so (of any tab bar in the shown windows); false (with a failure)
// when there is none or it is disabled.
inline bool clickTab(const QString& title, int milliseconds = int(personWaitBound.count())) {
    QTabBar* bar = nullptr;
    int index = -1;
    waitFor(
        [&] {
            for (QWidget* window : shownWindows()) {
                for (QTabBar* b : window->findChildren<QTabBar*>()) {
                    if (!b->isVisible()) continue;
                    for (int i = 0; i < b->count(); ++i) {
                        if (b->tabText(i).remove('&') == title && b->isEnabled() && b->isTabEnabled(i)) {
                            bar = b;
                            index = i;
                            return true;
                        }
                    }
                }
            }
            return false;
        },
        milliseconds);
    if (!bar) {
        ADD_FAILURE() << "no shown, enabled tab \"" << title.toStdString() << "\"";
        return false;
    }
    clickWidget(bar, 1, bar->tabRect(index).center());
    return true;
}

// Right-clicks a point of a widget; `whileOpen` runs once the event loop turns, which is while a
// context menu opened by the click runs its own loop.
inline void rightClick(QWidget* widget, QPoint at, std::function<void()> whileOpen = {}) {
    if (whileOpen) QTimer::singleShot(0, widget, std::move(whileOpen));
    QTest::mousePress(widget, Qt::RightButton, Qt::NoModifier, at);
    QTest::mouseRelease(widget, Qt::RightButton, Qt::NoModifier, at, 1);
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, widget->mapToGlobal(at));
    QApplication::sendEvent(widget, &event);
}

// The open pop-up menu, once one is open.
inline QMenu* shownMenu(int milliseconds = int(personWaitBound.count())) {
    QMenu* menu = nullptr;
    waitFor([&] { return (menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) != nullptr; }, milliseconds);
    return menu;
}

// Clicks the item of the open pop-up menu titled so; false (with a failure) when there is none.
inline bool clickMenuItem(const QString& title) {
    QMenu* menu = shownMenu();
    if (!menu) {
        ADD_FAILURE() << "no menu open";
        return false;
    }
    for (QAction* action : menu->actions()) {
        if (action->text().remove('&') != title) continue;
        if (!action->isEnabled()) {
            ADD_FAILURE() << "menu item \"" << title.toStdString() << "\" is disabled";
            return false;
        }
        clickWidget(menu, 1, menu->actionGeometry(action).center());
        return true;
    }
    ADD_FAILURE() << "no menu item \"" << title.toStdString() << "\"";
    return false;
}

// The first shown control of that kind named so, searched as findShown does; a title label of
// the same text beside it is passed over.
template <typename Control>
Control* findShownOf(const QString& name, QWidget* root = nullptr) {
    const std::vector<QWidget*> windows = root ? std::vector<QWidget*>{root} : shownWindows();
    for (QWidget* window : windows) {
        for (QWidget* w : shownControls(window)) {
            if (auto* control = qobject_cast<Control*>(w); control && shownName(w) == name) return control;
        }
    }
    return nullptr;
}

// The shown text field a person knows by its accessible name.
inline QLineEdit* shownField(const QString& name, QWidget* root = nullptr) {
    return findShownOf<QLineEdit>(name, root);
}

// Whether some shown window shows exactly this text: a label's (an alert's title or message),
// or a window's title.
inline bool isTextShown(const QString& text) {
    for (QWidget* window : shownWindows()) {
        if (window->windowTitle() == text) return true;
        for (QLabel* label : window->findChildren<QLabel*>()) {
            if (label->isVisible() && label->text() == text) return true;
        }
    }
    return false;
}

// The shown label of some shown window with exactly this text (an alert's title or message).
inline QLabel* shownLabel(const QString& text) {
    for (QWidget* window : shownWindows()) {
        for (QLabel* label : window->findChildren<QLabel*>()) {
            if (label->isVisible() && label->text() == text) return label;
        }
    }
    return nullptr;
}

// Replaces the field's text by typing, as a person does after selecting all of it.
inline void typeInto(QLineEdit* field, const QString& text) {
    field->setFocus();
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    if (text.isEmpty()) {
        QTest::keyClick(field, Qt::Key_Backspace);
    } else {
        QTest::keyClicks(field, text);
    }
}

// Something a person operates, which a screen reader must name: buttons, fields, lists, tab
// bars, and whatever else takes the keyboard focus (grids, text editors). Scroll bars, splitter
// handles and size grips belong to what they scroll or divide; parts of a control (a spin box's
// field) are named by the control; a row that hands its focus to its control is named by it.
inline bool isNamedControlKind(QWidget* w) {
    if (qobject_cast<QScrollBar*>(w) || qobject_cast<QSplitterHandle*>(w) || qobject_cast<QSizeGrip*>(w)) return false;
    if (qobject_cast<QAbstractButton*>(w) || qobject_cast<QLineEdit*>(w) || qobject_cast<QComboBox*>(w) ||
        qobject_cast<QAbstractSpinBox*>(w) || qobject_cast<QAbstractSlider*>(w) || qobject_cast<QTabBar*>(w))
        return true;
    return w->focusPolicy() != Qt::NoFocus && !w->isWindow() && !w->focusProxy();
}

// The name a screen reader announces for the widget.
inline QString accessibleNameOf(QWidget* widget) {
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(widget);
    return a ? a->text(QAccessible::Name).trimmed() : QString();
}

// Where a widget sits, for a failure message: its class, object name, tool tip and ancestors.
inline std::string describeWidget(QWidget* widget) {
    std::string out = widget->metaObject()->className();
    if (!widget->objectName().isEmpty()) out += " \"" + widget->objectName().toStdString() + "\"";
    if (!widget->toolTip().isEmpty()) out += " (tip \"" + widget->toolTip().toStdString() + "\")";
    out += " in";
    for (QWidget* p = widget->parentWidget(); p; p = p->parentWidget()) {
        out += std::string(" ") + p->metaObject()->className();
        if (!p->objectName().isEmpty()) out += "\"" + p->objectName().toStdString() + "\"";
    }
    return out;
}

// The shown controls under the root (the root included) that a screen reader could not name.
inline std::vector<QWidget*> unnamedControls(QWidget* root) {
    std::vector<QWidget*> out;
    if (!root || !root->isVisible()) return out;
    QList<QWidget*> all = root->findChildren<QWidget*>();
    all.prepend(root);
    for (QWidget* w : all) {
        if (!w->isVisible() || w->width() <= 0 || w->height() <= 0 || !isNamedControlKind(w)) continue;
        bool partOfControl = false;
        for (QWidget* p = w->parentWidget(); p && p != root->parentWidget(); p = p->parentWidget()) {
            if (qobject_cast<QComboBox*>(p) || qobject_cast<QAbstractSpinBox*>(p) || qobject_cast<QTabBar*>(p) ||
                qobject_cast<QAbstractButton*>(p))
                partOfControl = true;
        }
        // A symbol alone ("⋯", "◂") is no name: a screen reader spells it out.
        const QString name = accessibleNameOf(w);
        const bool named = std::any_of(name.begin(), name.end(), [](QChar c) { return c.isLetterOrNumber(); });
        if (!partOfControl && !named) out.push_back(w);
    }
    return out;
}

// Records a failure for every shown control without a name in the shown windows.
inline void expectEveryShownControlNamed(const std::string& where) {
    for (QWidget* window : shownWindows()) {
        for (QWidget* w : unnamedControls(window))
            ADD_FAILURE() << where << ": no accessible name: " << describeWidget(w);
    }
}

}  // namespace cobblemere::testing
