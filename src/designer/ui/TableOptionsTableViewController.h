#pragma once

#include <optional>

#include "designer/ui/AlterTableContentEditTableViewController.h"

namespace cobblemere {

// The table's WITHOUT ROWID and STRICT switches; STRICT only when the library has it.
class TableOptionsTableViewController : public AlterTableContentEditTableViewController {
    Q_OBJECT
public:
    explicit TableOptionsTableViewController(QObject* parent = nullptr);

    // SQLite 3.37.0 or later, probed once.
    bool supportsStrictTable();

    int numberOfRows(TableView&, int section) override;
    TableViewCell cellForRow(TableView&, IndexPath) override { return {}; }

protected:
    void viewDidLoad() override;
    QWidget* cellWidget(IndexPath indexPath) override;

private:
    void optionSwitchChanged(QWidget* cell, bool on);
    std::optional<bool> supportsStrictTable_;
};

}  // namespace cobblemere
