#pragma once

#include <memory>

namespace cobblemere {

class CMAlterTable;
class CMDatabaseProtocol;
class CMLocalDatabaseTable;

// What the designer's pages reach: the table, the model they edit in place, and the model as
// loaded. The models are absent while none could be loaded.
class AlterTableDataSource {
public:
    virtual ~AlterTableDataSource() = default;
    virtual std::shared_ptr<CMLocalDatabaseTable> table() const = 0;
    virtual CMAlterTable* alterTable() const = 0;
    virtual CMAlterTable* originalAlterTable() const = 0;
    // The table's database, for the query screens the pages open.
    virtual std::shared_ptr<CMDatabaseProtocol> database() const = 0;
};

// A page of the designer.
class AlterTableContentViewControllerProtocol {
public:
    virtual ~AlterTableContentViewControllerProtocol() = default;
    virtual AlterTableDataSource* dataSource() const = 0;
    virtual void setDataSource(AlterTableDataSource* dataSource) = 0;
    // Shows the model again.
    virtual void reloadUI() = 0;
    // Ends the editing of a text field on the page, which stores its text in the model.
    virtual void endEditing() = 0;
};

// A page that keeps a list and adds to it with the designer's Add button.
class AlterTableAddProtocol {
public:
    virtual ~AlterTableAddProtocol() = default;
    virtual void addItem() = 0;
};

}  // namespace cobblemere
