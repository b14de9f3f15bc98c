#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QWidget>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "UiWait.h"

namespace cobblemere::testing {

// Controls as a person finds them: by their text or accessible name, among the widgets shown
// in any visible window (the main window, sheets, alerts, popups).

// Visible windows, the presented ones (alerts, sheets, popups) first: what is in front is
// what a person reaches for.
inline std::vector<QWidget*> shownWindows() {
    std::vector<QWidget*> front;
    std::vector<QWidget*> back;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (!top->isVisible()) continue;
        (qobject_cast<QDialog*>(top) ? front : back).push_back(top);
    }
    front.insert(front.end(), back.begin(), back.end());
    return front;
}

template <typename Widget, typename Match>
Widget* findShown(Match match) {
    for (QWidget* top : shownWindows()) {
        std::vector<Widget*> candidates;
        if (auto* self = qobject_cast<Widget*>(top)) candidates.push_back(self);
        for (Widget* child : top->findChildren<Widget*>()) candidates.push_back(child);
        for (Widget* w : candidates) {
            if (w->isVisible() && match(w)) return w;
        }
    }
    return nullptr;
}

inline QAbstractButton* findButton(const std::string& text) {
    const QString wanted = QString::fromStdString(text);
    return findShown<QAbstractButton>([&](QAbstractButton* b) {
        return b->text() == wanted || (!wanted.isEmpty() && b->accessibleName() == wanted);
    });
}

inline QLineEdit* findField(const std::string& accessibleName) {
    const QString wanted = QString::fromStdString(accessibleName);
    return findShown<QLineEdit>([&](QLineEdit* f) { return f->accessibleName() == wanted; });
}

// A label or window showing exactly this text (an alert's title or message).
inline bool isTextShown(const std::string& text) {
    const QString wanted = QString::fromStdString(text);
    return findShown<QWidget>([&](QWidget* w) {
               return w->property("text").toString() == wanted || (w->isWindow() && w->windowTitle() == wanted);
           }) != nullptr;
}

// Visible, enabled, and lying inside its window.
inline ::testing::AssertionResult usable(QWidget* widget) {
    if (!widget) return ::testing::AssertionFailure() << "not found";
    if (!widget->isVisible()) return ::testing::AssertionFailure() << "not visible";
    if (!widget->isEnabled()) return ::testing::AssertionFailure() << "disabled";
    QWidget* window = widget->window();
    const QRect inWindow(widget->mapTo(window, QPoint(0, 0)), widget->size());
    if (!window->rect().contains(inWindow)) return ::testing::AssertionFailure() << "outside its window";
    return ::testing::AssertionSuccess();
}

// Finds the button, checks a person could use it, and clicks it with the mouse.
inline ::testing::AssertionResult clickButton(const std::string& text) {
    QAbstractButton* button = findButton(text);
    if (auto check = usable(button); !check) return check << " (button \"" << text << "\")";
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    QCoreApplication::processEvents();
    return ::testing::AssertionSuccess();
}

// Replaces the field's text by typing, as a person would after selecting everything.
inline void typeInto(QLineEdit* field, const std::string& text) {
    field->setFocus();
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    if (text.empty()) {
        QTest::keyClick(field, Qt::Key_Backspace);
    } else {
        QTest::keyClicks(field, QString::fromStdString(text));
    }
}

// A shown list row whose first line is `text` (and whose second column holds `detail`, when
// given), with its list.
struct ShownRow {
    QTreeWidget* list = nullptr;
    QTreeWidgetItem* item = nullptr;
    explicit operator bool() const { return item != nullptr; }
    QPoint center() const { return list->visualItemRect(item).center(); }
};

inline ShownRow findRow(const std::string& text, const std::string& detail = {}) {
    ShownRow found;
    findShown<QTreeWidget>([&](QTreeWidget* list) {
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            QTreeWidgetItem* item = list->topLevelItem(i);
            if (item->isHidden() || item->text(0).section('\n', 0, 0).toStdString() != text) continue;
            if (!detail.empty() && item->text(1).toStdString() != detail) continue;
            found = {list, item};
            return true;
        }
        return false;
    });
    return found;
}

// Clicks the row with the mouse (with the modifiers, for extending a selection).
inline ::testing::AssertionResult clickRow(const std::string& text, const std::string& detail = {},
                                           Qt::KeyboardModifiers modifiers = {}) {
    ShownRow row = findRow(text, detail);
    if (!row) return ::testing::AssertionFailure() << "no row \"" << text << "\"";
    if (auto check = usable(row.list); !check) return check << " (list of \"" << text << "\")";
    row.list->scrollToItem(row.item);
    if (!row.list->viewport()->rect().contains(row.center()))
        return ::testing::AssertionFailure() << "row \"" << text << "\" not inside its list";
    QTest::mouseClick(row.list->viewport(), Qt::LeftButton, modifiers, row.center());
    QCoreApplication::processEvents();
    return ::testing::AssertionSuccess();
}

// Opens the context menu at the point of the widget with a real context-menu event and picks
// the item by its text with the mouse. Fails when the menu, or the item, is not there or when
// the menu leaves the screen's window.
inline ::testing::AssertionResult chooseContextMenuItem(QWidget* widget, QPoint position, const std::string& item) {
    auto result = std::make_shared<::testing::AssertionResult>(::testing::AssertionFailure() << "no menu opened");
    QPointer<QWidget> window = widget->window();
    QTimer::singleShot(0, [result, item, window] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu) return;
        QAction* chosen = nullptr;
        for (QAction* action : menu->actions()) {
            if (action->text().toStdString() == item) chosen = action;
        }
        if (!chosen) {
            *result = ::testing::AssertionFailure() << "no \"" << item << "\" in the menu";
            menu->close();
            return;
        }
        if (window && !window->frameGeometry().contains(menu->geometry())) {
            *result = ::testing::AssertionFailure() << "the menu leaves the window";
        } else if (!chosen->isEnabled()) {
            *result = ::testing::AssertionFailure() << "\"" << item << "\" is disabled";
        } else {
            *result = ::testing::AssertionSuccess();
        }
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(chosen).center());
        if (menu->isVisible()) menu->close();
    });
    QContextMenuEvent event(QContextMenuEvent::Mouse, position, widget->mapToGlobal(position));
    QApplication::sendEvent(widget, &event);
    QCoreApplication::processEvents();
    return *result;
}

}  // namespace cobblemere::testing
