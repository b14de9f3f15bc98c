#pragma once

#include <QPointer>

#include "designer/ui/AlterTableDataSource.h"
#include "platform/ui/TableViewController.h"

namespace cobblemere {

class CMAlterTable;

// The base of the designer's table pages. A row may carry a form cell (a widget made by
// cellWidget); the others are plain text rows. Leaving the page or scrolling it ends editing,
// so a text being typed is stored first.
class AlterTableContentEditTableViewController : public TableViewController,
                                                 public AlterTableContentViewControllerProtocol {
    Q_OBJECT
public:
    explicit AlterTableContentEditTableViewController(QObject* parent = nullptr);

    AlterTableDataSource* dataSource() const override { return dataSource_; }
    void setDataSource(AlterTableDataSource* dataSource) override { dataSource_ = dataSource; }
    void reloadUI() override;
    void endEditing() override;

    // The model being edited; null while none is loaded.
    CMAlterTable* alterTable() const;
    // The form cell shown in a row, made after every reload.
    QWidget* cellWidgetAt(IndexPath indexPath) const;
    // True while the rows are being made again: ends of editing then store nothing.
    bool isReloadingUI() const { return reloadingUI_; }

protected:
    void viewDidLoad() override;
    void viewWillAppear() override;
    void viewWillDisappear() override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // The form cell of a row, or null for a plain row. Called after each reload.
    virtual QWidget* cellWidget(IndexPath) { return nullptr; }
    // Rebuilds one row's form cell in place.
    void reloadRow(IndexPath indexPath);
    // The row that shows the widget (or one of its children).
    std::optional<IndexPath> indexPathForCell(const QWidget* widget) const;
    // Pushes a screen on the designer's navigation stack.
    void push(ViewController* screen);

private:
    void installCell(IndexPath indexPath);

    AlterTableDataSource* dataSource_ = nullptr;
    bool reloadingUI_ = false;
};

// A list page: its rows can be deleted with the Delete key or the context menu.
class AlterTableContentTableViewController : public AlterTableContentEditTableViewController {
    Q_OBJECT
public:
    explicit AlterTableContentTableViewController(QObject* parent = nullptr);

    // Removes the model item of the row; false when nothing was removed.
    virtual bool removeItem(IndexPath) { return false; }

    bool canEditRow(TableView&, IndexPath) override { return alterTable() != nullptr; }
    void commitDelete(TableView&, IndexPath indexPath) override;
    void didActivateRow(TableView&, IndexPath indexPath) override { openRow(indexPath); }
    std::vector<ContextAction> contextActions(TableView&, IndexPath indexPath) override;

protected:
    void viewDidLoad() override;
    // What Return, a double click or "Open" does with a row; nothing by default.
    virtual void openRow(IndexPath) {}
    virtual bool canOpenRow(IndexPath) { return false; }
};

}  // namespace cobblemere
