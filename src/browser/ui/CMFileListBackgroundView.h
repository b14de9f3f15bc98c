#pragma once

#include <QObject>
#include <functional>
#include <string>
#include <vector>

#include "platform/ui/TableView.h"

class QMenu;
class QPoint;

namespace cobblemere {

// The empty area of a list table: a right click (or a long press) there shows the commands the
// screen can perform on the list as a whole, such as "New Folder".
class CMFileListBackgroundView : public QObject {
    Q_OBJECT
public:
    // Attaches to the table; the view lives as long as the table.
    explicit CMFileListBackgroundView(TableView* table);

    // The commands offered now; asked each time the menu opens.
    std::function<std::vector<ContextAction>()> availableActions;

    // Builds the menu for a click at the position (viewport coordinates); nullptr when the
    // position is on a row or nothing is offered.
    QMenu* makeMenu(const QPoint& position);

private:
    void showMenu(const QPoint& position);
    TableView* table_;
};

}  // namespace cobblemere
