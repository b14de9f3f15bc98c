#pragma once

#include <string>
#include <vector>

#include "designer/CMAlterTable.h"
#include "designer/ui/AlterTableContentEditTableViewController.h"
#include "grid/ui/DataInputTextField.h"

class QCheckBox;
class QLineEdit;

namespace cobblemere {

class AlterTablePrimaryKeyCell;

// Edits one column: name, type, primary-key membership with AUTOINCREMENT, sort and conflict
// clause, NOT NULL, one-column UNIQUE, DEFAULT, CHECK, the generated-column clause and the
// collation. Every change goes into the model at once.
class AlterTableEditFieldTableViewController : public AlterTableContentEditTableViewController,
                                               public DataInputTextFieldDelegate {
    Q_OBJECT
public:
    struct EditFieldItem {
        std::string title;
        std::string identifier;
        std::string cellIdentifier;
    };

    explicit AlterTableEditFieldTableViewController(QObject* parent = nullptr);

    std::size_t fieldIndex = 0;
    const std::vector<EditFieldItem>& editFieldItems() const { return editFieldItems_; }
    // The edited field, read afresh from the model.
    CMAlterTable::FieldInfo* field() const;
    // The row of an identifier, if the page has it.
    std::optional<int> rowOf(const std::string& identifier) const;

    int numberOfRows(TableView&, int section) override;
    TableViewCell cellForRow(TableView&, IndexPath) override { return {}; }
    void didSelectRow(TableView& table, IndexPath indexPath) override;

    void didChangeElement(DataInputTextField& textField) override;
    bool canEditAsHex(DataInputTextField&) override { return false; }
    void editAsHex(DataInputTextField&) override {}

    // Ends editing, then leaves the page; earlier edits stay.
    void cancelPressed();

protected:
    void viewDidLoad() override;
    void viewDidAppear() override;
    QWidget* cellWidget(IndexPath indexPath) override;

private:
    const std::string& identifierAt(int row) const;
    QWidget* cellFor(const std::string& identifier) const;
    void configure(const std::string& identifier, QWidget* cell);
    void refresh(const std::string& identifier);
    void configurePrimaryKeyCell(AlterTablePrimaryKeyCell& cell);
    void textFieldRowDidEndEditing(QWidget* cell, QLineEdit* textField);
    void storeValueOfRow(const std::string& identifier, const DataInputTextField& textField);
    void switchButtonRowSwitchChanged(const std::string& identifier, QCheckBox* control);
    void presentOnConflictPicker(const std::string& identifier, const std::string& current);
    void presentDataTypePicker();
    void presentCollationPicker();
    void presentSortPicker(const std::string& current);
    void presentStoreTypePicker();
    void setPrimaryKeyMembership(bool on);
    void primaryKeySwitchChanged();
    void generatedColumnSwitchChanged(bool on);
    void selectNewFieldName();
    std::shared_ptr<CMAlterTable::Unique> singleColumnUnique() const;
    std::shared_ptr<CMAlterTable::AlterTableIndexedColumn> primaryKeyColumn(std::size_t* position = nullptr) const;

    std::vector<EditFieldItem> editFieldItems_;
    bool alreadySetNewFieldToFirstResponderOnce_ = false;
};

}  // namespace cobblemere
