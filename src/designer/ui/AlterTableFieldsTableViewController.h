#pragma once

#include "designer/ui/AlterTableContentEditTableViewController.h"

namespace cobblemere {

class CMAlterTable;

// The columns of the table in create order, each with a summary of its type and constraints.
// Return or a double click opens the field editor; rows are dragged (or moved with the context
// menu) to reorder the columns.
class AlterTableFieldsTableViewController : public AlterTableContentTableViewController, public AlterTableAddProtocol {
    Q_OBJECT
public:
    explicit AlterTableFieldsTableViewController(QObject* parent = nullptr);

    // The lines under a field's name: its type, then PRIMARY KEY, AUTOINCREMENT, NOT NULL,
    // UNIQUE (one-column), DEFAULT and CHECK as they apply.
    static std::string fieldSummary(const CMAlterTable& alterTable, std::size_t index);

    void addItem() override { addField(); }
    virtual void addField();
    bool removeItem(IndexPath indexPath) override;

    int numberOfRows(TableView&, int section) override;
    TableViewCell cellForRow(TableView&, IndexPath indexPath) override;
    bool canMoveRow(TableView&, IndexPath) override { return alterTable() != nullptr; }
    void moveRow(TableView&, IndexPath from, IndexPath to) override;

protected:
    void viewDidLoad() override;
    void openRow(IndexPath indexPath) override;
    bool canOpenRow(IndexPath indexPath) override;

private:
    void openEditor(std::size_t fieldIndex);
};

}  // namespace cobblemere
