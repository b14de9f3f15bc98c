#pragma once

#include <QTreeWidget>

#include "platform/ui/TableViewAccessible.h"
#include "platform/ui/TableViewController.h"

namespace cobblemere::testing {

// A list as the file pickers and the theme list draw theirs: a file's two lines, a row with a
// check mark, and a greyed row whose text ends in a disclosure sign.
class ReaderTestList : public TableViewController {
public:
    // What a screen reader reads of each row's first column.
    struct Row {
        QString name;
        bool checked, disabled;
    };
    static inline const std::vector<Row> expected{
        {"jrn.db, 12/13/26 - 8 KB", false, false},
        {"Ticked", true, false},
        {"CSV File", false, true},
    };

    int numberOfRows(TableView&, int) override { return 3; }
    TableViewCell cellForRow(TableView&, IndexPath p) override {
        TableViewCell cell;
        cell.text = std::vector<std::string>{"jrn.db\n12/13/26 - 8 KB", "Ticked", "CSV File  \u203A"}[p.row];
        if (p.row == 1) cell.accessory = TableViewCell::Accessory::checkmark;
        return cell;
    }
    void viewWillAppear() override {
        TableViewController::viewWillAppear();
        tableView()->treeWidget()->setAccessibleName("Pets");
        tableView()->item({0, 2})->setData(0, TableViewAccessible::dimmedRole, true);
    }
};

}  // namespace cobblemere::testing
