#pragma once

#include <memory>

#include "database/CMDatabaseIndexInfo.h"
#include "designer/ui/AlterTableContentEditTableViewController.h"

namespace cobblemere {

// Every index of the table, those of UNIQUE and PRIMARY KEY constraints included. A partial
// index opens in a query screen on its stored statement; the others open in the index editor.
// Indexes made for a constraint go with the constraint and cannot be deleted here.
class IndexesTableViewController : public AlterTableContentTableViewController, public AlterTableAddProtocol {
    Q_OBJECT
public:
    explicit IndexesTableViewController(QObject* parent = nullptr);

    // "-- DROP INDEX name; " and the stored statement, formatted.
    static std::string partialIndexScript(const CMDatabaseIndexInfo& index);

    void addItem() override;
    bool removeItem(IndexPath indexPath) override;

    int numberOfRows(TableView&, int section) override;
    TableViewCell cellForRow(TableView&, IndexPath indexPath) override;
    bool canEditRow(TableView&, IndexPath indexPath) override;

protected:
    void openRow(IndexPath indexPath) override;
    bool canOpenRow(IndexPath indexPath) override { return indexAt(indexPath.row) != nullptr; }

private:
    std::shared_ptr<CMDatabaseIndexInfo> indexAt(int row) const;
    void openEditor(std::size_t index);
};

// One index: its name, columns and UNIQUE flag, editable only for an index made by CREATE
// INDEX; its origin and whether it is partial.
class EditIndexTableViewController : public AlterTableContentEditTableViewController {
    Q_OBJECT
public:
    explicit EditIndexTableViewController(QObject* parent = nullptr);

    std::size_t indexInfoIndex = 0;
    std::shared_ptr<CMDatabaseIndexInfo> index() const;
    bool isEditableIndex() const;

    int numberOfRows(TableView&, int section) override { return section == 0 && index() ? 5 : 0; }
    TableViewCell cellForRow(TableView&, IndexPath) override { return {}; }
    void didSelectRow(TableView& table, IndexPath indexPath) override;

protected:
    void viewDidLoad() override;
    void viewDidAppear() override;
    QWidget* cellWidget(IndexPath indexPath) override;

private:
    void showColumnPage();

    bool hasTakenKeyboard_ = false;
};

}  // namespace cobblemere
