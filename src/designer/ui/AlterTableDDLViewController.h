#pragma once

#include <QPointer>
#include <optional>
#include <string>

#include "database/SQLiteError.h"
#include "designer/ui/AlterTableDataSource.h"
#include "editor/ui/CMQueryTextView.h"
#include "platform/ui/ViewController.h"

namespace cobblemere {

class CMDatabaseTableKindProtocol;

// The table's stored CREATE statements, its indexes' and its triggers', read-only and
// coloured; read off the UI thread on every load.
class AlterTableDDLViewController : public ViewController, public AlterTableContentViewControllerProtocol {
    Q_OBJECT
public:
    explicit AlterTableDDLViewController(QObject* parent = nullptr);

    AlterTableDataSource* dataSource() const override { return dataSource_; }
    void setDataSource(AlterTableDataSource* dataSource) override { dataSource_ = dataSource; }
    void reloadUI() override;
    void endEditing() override {}

    CMQueryTextView* editorView() const { return editorView_; }
    // True while a fetch runs.
    bool isLoading() const { return loads_ > 0; }

    // The statements of the table, its indexes and its triggers as stored, each followed by
    // ";", unformatted; empty with the error when a query failed.
    static std::string schemaText(const CMDatabaseTableKindProtocol& table, std::optional<SQLiteError>& error);

protected:
    QWidget* loadView() override;
    void viewDidLoad() override;

private:
    AlterTableDataSource* dataSource_ = nullptr;
    QPointer<CMQueryTextView> editorView_;
    int loads_ = 0;
};

}  // namespace cobblemere
