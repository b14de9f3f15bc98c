#pragma once

#include <QList>
#include <string>
#include <vector>

class QAction;
class QMenu;
class QObject;
class QWidget;

namespace cobblemere {

// The shared edit-menu commands, in menu order.
enum class EditMenuAction {
    dummyCopy,
    duplicateFile,
    renameFile,
    sortColumnAscPressed,
    sortColumnDescPressed,
    removeSortColumnPressed,
    createNewFolder,
    setNullMenuItemPressed,
    editAsHexMenuItemPressed,
    selectAllPressed,
    clearSelection,
    beginOfSelection,
    endOfSelection,
    copyAsHexString,
    openInTextEditor,
    openInHexEditor,
    setElementToNull,
    openShareSheet,
    runSelectedQuery,
};

struct EditMenuItem {
    std::string title;  // localized
    EditMenuAction action;
};

// A widget (or screen view) that answers some of the shared commands. The menu and the
// shortcuts ask the focused widget first, then its parents, like a responder chain.
class EditMenuResponder {
public:
    virtual ~EditMenuResponder() = default;
    virtual bool canPerformEditAction(EditMenuAction action) const = 0;
    virtual void performEditAction(EditMenuAction action) = 0;
};

// Installs the shared list (replacing any earlier one); the application calls it once at start.
void registerAppMenuItems();

struct EditMenu {
    // The installed list; empty before registerAppMenuItems().
    static const std::vector<EditMenuItem>& items();
    // The first responder from the widget up its parents that answers the action.
    static EditMenuResponder* responderFor(QWidget* from, EditMenuAction action);
    // The installed items answered from the widget up, in menu order.
    static std::vector<EditMenuItem> availableItems(QWidget* from);
    // Adds the answered items to a context menu; each triggers on its responder. Returns how
    // many were added.
    static int addItems(QMenu* menu, QWidget* from);
    // Window-wide shortcuts for the commands that have one; each acts on the focused widget's
    // responder and does nothing when none answers.
    static void installShortcuts(QWidget* window);
};

}  // namespace cobblemere
