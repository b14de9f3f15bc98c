/*
 * Implements a toolbar action that carries its own handler, can be made from a set of standard
 * items, and can tell its spoken name and the widget now showing it. Triggering the action by
 * button or shortcut runs the handler through one connection made in the title constructor. The
 * standard-item constructor delegates to that one, then adds style, shortcut or separator.
 */
#include "platform/ui/BarButtonItem.h"

#include <QAbstractButton>
#include <QKeySequence>
#include <QToolBar>
#include <algorithm>

#include "platform/LocalizedString.h"

namespace cobblemere {

namespace {

// These are keys for localizedString, not the text shown.
const char* systemTitle(BarButtonItem::SystemItem item) {
    using S = BarButtonItem::SystemItem;
    switch (item) {
    case S::done:
        return "Done";
    case S::cancel:
        return "Cancel";
    case S::save:
        return "Save";
    case S::add:
        return "Add";
    case S::edit:
        return "Edit";
    case S::action:
        return "Share...";
    case S::trash:
        return "Delete";
    case S::refresh:
        return "Refresh";
    case S::flexibleSpace:
    case S::fixedSpace:
        return "";
    }
    // Reached only by a value outside the enumeration.
    return "";
}

}  // namespace

BarButtonItem::BarButtonItem(const std::string& title, std::function<void()> handler, QObject* parent)
    : QAction(QString::fromStdString(title), parent), handler_(std::move(handler)) {
    connect(this, &QAction::triggered, this, [this] {
        // An empty std::function throws when called, so an item without a handler has to be
        // skipped here.
        if (handler_) handler_();
    });
}

BarButtonItem::BarButtonItem(SystemItem item, std::function<void()> handler, QObject* parent)
    : BarButtonItem(localizedString(systemTitle(item)), std::move(handler), parent) {
    systemItem_ = item;
    isSystem_ = true;
    if (item == SystemItem::done) style_ = Style::done;
    if (item == SystemItem::cancel) setShortcut(QKeySequence(Qt::Key_Escape));
    if (item == SystemItem::refresh) setShortcut(QKeySequence::Refresh);
    // Spaces become separators, so a toolbar makes no button for them.
    if (isSpace()) setSeparator(true);
}

namespace {

bool hasLetterOrDigit(const QString& text) {
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.isLetterOrNumber(); });
}

}  // namespace

// Tries the explicit name, then a title with a letter or digit, then such a tool tip, then known
// symbols. "+" with the tool tip "New chart" is read as "New chart", and without one as the
// localized "Add". An unknown symbol is returned as it is.
std::string BarButtonItem::accessibleName() const {
    if (!accessibleName_.empty()) return accessibleName_;
    const QString title = text().remove('&');
    if (hasLetterOrDigit(title)) return title.toStdString();
    // A symbol: its tool tip says what it does, else the symbol's usual meaning.
    if (hasLetterOrDigit(toolTip())) return toolTip().toStdString();
    const QString symbol = title.trimmed();
    if (symbol == QStringLiteral("\u22ef") || symbol == QStringLiteral("\u2026") || symbol == QStringLiteral("..."))
        return localizedString("More");
    if (symbol == QStringLiteral("+")) return localizedString("Add");
    if (symbol == QStringLiteral("\u25c2") || symbol == QStringLiteral("<")) return localizedString("Back");
    return title.toStdString();
}

void BarButtonItem::setAccessibleName(const std::string& name) {
    accessibleName_ = name;
    // Tells whatever shows the action to read it again, as QAction's own setters do.
    emit changed();
}

QWidget* BarButtonItem::shownWidget() const {
    // Replaced bars leave hidden buttons behind for a moment; the shown one counts. A toolbar
    // lists itself among its items' widgets too: the item's own button comes first.
    for (QObject* object : associatedObjects()) {
        auto* button = qobject_cast<QAbstractButton*>(object);
        if (button && button->isVisible()) return button;
    }
    for (QObject* object : associatedObjects()) {
        auto* toolbar = qobject_cast<QToolBar*>(object);
        // Finds widgets that are not buttons. The const_cast is needed because widgetForAction
        // takes a non-const action; it only looks the action up.
        QWidget* widget = toolbar ? toolbar->widgetForAction(const_cast<BarButtonItem*>(this)) : nullptr;
        if (widget && widget->isVisible()) return widget;
    }
    return nullptr;
}

}  // namespace cobblemere
