#pragma once

#include <functional>
#include <string>
#include <vector>

#include "database/CMDatabaseForeignKeyInfo.h"
#include "designer/ui/AlterTableContentEditTableViewController.h"

namespace cobblemere {

// The table's foreign keys: their columns, and under them the referenced table and columns,
// the two actions and, when set, the deferral.
class ForeignKeysTableViewController : public AlterTableContentTableViewController, public AlterTableAddProtocol {
    Q_OBJECT
public:
    explicit ForeignKeysTableViewController(QObject* parent = nullptr);

    void addItem() override;
    bool removeItem(IndexPath indexPath) override;

    int numberOfRows(TableView&, int section) override;
    TableViewCell cellForRow(TableView&, IndexPath indexPath) override;

protected:
    void openRow(IndexPath indexPath) override;
    bool canOpenRow(IndexPath indexPath) override;

private:
    void openEditor(std::size_t index);
};

// One foreign key, row by row: its columns, the referenced table and columns, ON UPDATE,
// ON DELETE and Deferred.
class EditForeignKeyTableViewController : public AlterTableContentEditTableViewController {
    Q_OBJECT
public:
    explicit EditForeignKeyTableViewController(QObject* parent = nullptr);

    std::size_t foreignKeyInfoIndex = 0;
    std::shared_ptr<CMDatabaseForeignKeyInfo> foreignKey() const;

    int numberOfRows(TableView&, int section) override { return section == 0 && foreignKey() ? 6 : 0; }
    TableViewCell cellForRow(TableView&, IndexPath) override { return {}; }
    void didSelectRow(TableView& table, IndexPath indexPath) override;

protected:
    void viewDidLoad() override;
    QWidget* cellWidget(IndexPath indexPath) override;

private:
    void showFieldsPage(bool referenced);
    void presentActionPicker(int row);
};

// A list of column names, each chosen from the table's fields; the list goes back through the
// callback when the page leaves the stack.
class EditForeignKeyFieldsTableViewController : public TableViewController {
    Q_OBJECT
public:
    explicit EditForeignKeyFieldsTableViewController(QObject* parent = nullptr);

    std::vector<std::string> fields;
    std::vector<std::string> tableFields;
    std::function<void(const std::vector<std::string>&)> applyNewFieldsCallback;

    void addPressed();

    int numberOfRows(TableView&, int section) override;
    TableViewCell cellForRow(TableView&, IndexPath indexPath) override;
    void didActivateRow(TableView&, IndexPath indexPath) override;
    bool canEditRow(TableView&, IndexPath) override { return true; }
    void commitDelete(TableView&, IndexPath indexPath) override;

protected:
    void viewDidLoad() override;
    void viewWillDisappear() override;
};

}  // namespace cobblemere
