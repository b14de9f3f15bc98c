#pragma once

#include "designer/ui/AlterTableContentEditTableViewController.h"

namespace cobblemere {

// The table's CHECK expressions, each typed in place. A text being typed is stored when its
// field ends editing: on Return, on leaving the page, on scrolling, before Apply and before a
// row is deleted.
class ChecksTableViewController : public AlterTableContentTableViewController, public AlterTableAddProtocol {
    Q_OBJECT
public:
    explicit ChecksTableViewController(QObject* parent = nullptr);

    void addItem() override { addCheck(); }
    virtual void addCheck();
    bool removeItem(IndexPath indexPath) override;

    int numberOfRows(TableView&, int section) override;
    TableViewCell cellForRow(TableView&, IndexPath) override { return {}; }

protected:
    QWidget* cellWidget(IndexPath indexPath) override;

private:
    void checkDidEndEditing(QWidget* cell, const QString& text);
};

}  // namespace cobblemere
