/*
 * Offers one shared list of edit commands in context menus and as window shortcuts, and sends each
 * to the nearest widget that answers it. registerAppMenuItems has to run before addItems and
 * installShortcuts, which read the list when called and add nothing while it is empty. A menu item
 * searches from the widget the menu was opened for, a shortcut from the widget focused when the
 * keys are pressed.
 */
#include "foundation/ui/EditMenu.h"

#include <QAction>
#include <QApplication>
#include <QKeySequence>
#include <QMenu>
#include <QPointer>
#include <QWidget>

#include "platform/LocalizedString.h"

namespace cobblemere {

namespace {

// One row of the table below, whose order becomes the menu order. The action identifies a command,
// not the title: "Set NULL" stands there twice with different actions.
struct Entry {
    const char* title;
    EditMenuAction action;
};

// Titles are lookup keys; "Copy " keeps its trailing blank so it differs from the system Copy.
constexpr Entry kEntries[] = {
    {"Copy ", EditMenuAction::dummyCopy},
    {"Duplicate", EditMenuAction::duplicateFile},
    {"Rename", EditMenuAction::renameFile},
    {"Sort Asc", EditMenuAction::sortColumnAscPressed},
    {"Sort Desc", EditMenuAction::sortColumnDescPressed},
    {"Remove Sort", EditMenuAction::removeSortColumnPressed},
    {"New Folder", EditMenuAction::createNewFolder},
    {"Set NULL", EditMenuAction::setNullMenuItemPressed},
    {"Edit as Hex", EditMenuAction::editAsHexMenuItemPressed},
    {"Select All", EditMenuAction::selectAllPressed},
    {"Clear Selection", EditMenuAction::clearSelection},
    {"Begin of Selection", EditMenuAction::beginOfSelection},
    {"End of Selection", EditMenuAction::endOfSelection},
    {"Copy as Hex String", EditMenuAction::copyAsHexString},
    {"Open in Text Editor", EditMenuAction::openInTextEditor},
    {"Open in Hex Editor", EditMenuAction::openInHexEditor},
    {"Set NULL", EditMenuAction::setElementToNull},
    {"Share...", EditMenuAction::openShareSheet},
    {"Run Selected Query", EditMenuAction::runSelectedQuery},
};

// A local static is built on first use, so the list can be read at any time without depending on
// initialization order between source files.
std::vector<EditMenuItem>& installed() {
    static std::vector<EditMenuItem> items;
    return items;
}

// An empty sequence means the command has no shortcut, and both callers test for that. Copy and
// SelectAll use Qt's standard keys, which follow the platform.
QKeySequence shortcutFor(EditMenuAction action) {
    switch (action) {
    case EditMenuAction::dummyCopy:
        return QKeySequence::Copy;
    case EditMenuAction::duplicateFile:
        return QKeySequence(Qt::CTRL | Qt::Key_D);
    case EditMenuAction::renameFile:
        return QKeySequence(Qt::Key_F2);
    case EditMenuAction::createNewFolder:
        return QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_N);
    case EditMenuAction::selectAllPressed:
        return QKeySequence::SelectAll;
    case EditMenuAction::runSelectedQuery:
        return QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Return);
    default:
        return {};
    }
}

}  // namespace

void registerAppMenuItems() {
    std::vector<EditMenuItem> items;
    // Titles are localized here once, so a later change of language shows only after registering
    // again.
    for (const Entry& e : kEntries) items.push_back({localizedString(e.title), e.action});
    installed() = std::move(items);
}

const std::vector<EditMenuItem>& EditMenu::items() { return installed(); }

EditMenuResponder* EditMenu::responderFor(QWidget* from, EditMenuAction action) {
    for (QWidget* w = from; w; w = w->parentWidget()) {
        // A widget takes part by also inheriting EditMenuResponder; the cast gives null for
        // others. A responder that declines the action is passed over and the search continues
        // with its parent.
        if (auto* responder = dynamic_cast<EditMenuResponder*>(w);
            responder && responder->canPerformEditAction(action)) {
            return responder;
        }
        // The window itself is still asked, but not its parent, so a command in a dialog does not
        // reach the window that owns the dialog.
        if (w->isWindow()) break;
    }
    return nullptr;
}

std::vector<EditMenuItem> EditMenu::availableItems(QWidget* from) {
    std::vector<EditMenuItem> available;
    for (const EditMenuItem& item : items()) {
        // Each item is looked up on its own, so one menu can mix commands answered by a field with
        // others answered by its parents.
        if (responderFor(from, item.action)) available.push_back(item);
    }
    return available;
}

int EditMenu::addItems(QMenu* menu, QWidget* from) {
    int added = 0;
    // The widget can be gone by the time an item is triggered; the pointer is then null and the
    // item does nothing.
    QPointer<QWidget> origin(from);
    for (const EditMenuItem& item : availableItems(from)) {
        QAction* action = menu->addAction(QString::fromStdString(item.title));
        const EditMenuAction which = item.action;
        if (QKeySequence keys = shortcutFor(which); !keys.isEmpty()) action->setShortcut(keys);
        QObject::connect(action, &QAction::triggered, menu, [origin, which] {
            // Asked again: the responder may have changed its mind since the menu opened.
            if (EditMenuResponder* responder = origin ? responderFor(origin, which) : nullptr) {
                responder->performEditAction(which);
            }
        });
        ++added;
    }
    return added;
}

// Call it once per window: a second call would add actions with the same keys, which Qt treats as
// ambiguous and does not trigger.
void EditMenu::installShortcuts(QWidget* window) {
    for (const EditMenuItem& item : items()) {
        const QKeySequence keys = shortcutFor(item.action);
        if (keys.isEmpty()) continue;
        auto* action = new QAction(QString::fromStdString(item.title), window);
        action->setShortcut(keys);
        action->setShortcutContext(Qt::WindowShortcut);
        const EditMenuAction which = item.action;
        QObject::connect(action, &QAction::triggered, window, [which] {
            // The focus is read at the time of the key press. With no focused widget the search
            // starts from null and finds no responder.
            if (EditMenuResponder* responder = responderFor(QApplication::focusWidget(), which)) {
                responder->performEditAction(which);
            }
        });
        // Being a child of the window is not enough; the shortcut works only once the action is
        // added to a widget.
        window->addAction(action);
    }
}

}  // namespace cobblemere
