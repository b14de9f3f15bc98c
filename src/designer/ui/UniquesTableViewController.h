/*
 * Declares the list of a table's UNIQUE constraints and the editor it pushes for one of them.
 * Neither class stores a constraint: the list finds it by row and the editor by uniqueIndex, so
 * both follow the current model and have to cope with a null result.
 */
#pragma once

#include <memory>

#include "designer/CMAlterTable.h"
#include "designer/ui/AlterTableContentEditTableViewController.h"

namespace cobblemere {

// The table's UNIQUE constraints: their columns one per line and their conflict clause.
class UniquesTableViewController : public AlterTableContentTableViewController, public AlterTableAddProtocol {
    Q_OBJECT
public:
    explicit UniquesTableViewController(QObject* parent = nullptr);

    std::shared_ptr<CMAlterTable::Unique> uniqueAtRow(int row) const;
    void addItem() override { addUnique(); }
    // addItem forwards here, so an override also changes what the add action does.
    virtual void addUnique();
    bool removeItem(IndexPath indexPath) override;

    int numberOfRows(TableView&, int section) override;
    TableViewCell cellForRow(TableView&, IndexPath indexPath) override;

protected:
    void openRow(IndexPath indexPath) override;
    bool canOpenRow(IndexPath indexPath) override { return uniqueAtRow(indexPath.row) != nullptr; }

private:
    void openEditor(std::size_t uniqueIndex);
};

// One UNIQUE constraint: its columns (on the indexed-column page) and its conflict clause.
class EditUniqueTableViewController : public AlterTableContentEditTableViewController {
    Q_OBJECT
public:
    explicit EditUniqueTableViewController(QObject* parent = nullptr);

    // Set by the list before the push; left at 0, the page would edit the first constraint.
    std::size_t uniqueIndex = 0;
    std::shared_ptr<CMAlterTable::Unique> unique() const;

    // Row 0 holds the columns and row 1 the conflict clause.
    int numberOfRows(TableView&, int section) override { return section == 0 && unique() ? 2 : 0; }
    // Left empty because cellWidget builds the rows.
    TableViewCell cellForRow(TableView&, IndexPath) override { return {}; }
    void didSelectRow(TableView& table, IndexPath indexPath) override;

protected:
    QWidget* cellWidget(IndexPath indexPath) override;

private:
    void presentOnConflictPicker(const std::string& current);
    void showColumnPage();
};

}  // namespace cobblemere
