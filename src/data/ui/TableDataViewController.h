#pragma once

#include "data/ui/CMDataViewController.h"
#include "database/CMLocalDatabaseTable.h"

#include <functional>
#include <string>

namespace cobblemere {

// The data screen of one table: browsing as the base does, plus cell edits, added rows and
// deletions collected in the result manager and written when the user commits (Done, Return,
// leaving the row, a selection drag on it, or saving from an editor).
class TableDataViewController : public CMDataViewController<CMLocalDatabaseTable> {
public:
    explicit TableDataViewController(QObject* parent = nullptr);
    ~TableDataViewController() override;

    QPointer<BarButtonItem> addButton;
    // Told after rows were written, added or deleted in the file (the window's lists and counts
    // follow).
    std::function<void()> rowsDidChange;

    bool hasPendingChanges() const override;
    void loadData() override;
    void didLoadData() override;
    bool canExportStatements() const override;

    // Writes what is pending; true when no error occurred (also when nothing was pending).
    virtual bool commitEdits();
    virtual void reloadCommittedRows(const CMSQLiteResultManager::IndexSet& rows,
                                     const std::optional<std::string>& message);
    virtual void updateBarButtonItems();
    virtual void presentTextEditor(const SQLiteValue& value);
    virtual void presentHexEditor(const SQLiteValue& value);

    void addPressed();
    void doneBarButtonItemPressed();
    // Called before the screen is replaced or its window closes: with nothing pending `proceed`
    // runs at once; otherwise the user chooses to write (then proceed when it worked), discard
    // (then proceed) or stay.
    void confirmLeaving(std::function<void()> proceed);
    void confirmLeavingPendingChanges(std::function<void(bool mayLeave)> answered) override;

    // Saving from an editor; `original` is the value the editor opened with.
    void saveEditedText(const SpreadsheetIndexPath& dataCell, const SQLiteValue& original,
                        const std::optional<std::string>& text);
    void saveEditedBytes(const SpreadsheetIndexPath& dataCell, const SQLiteValue& original,
                         const std::optional<std::vector<std::uint8_t>>& bytes);

    // Grid answers.
    // Every cell of a row being added is pending, typed or not.
    bool isCellEdited(SpreadsheetView& view, std::int64_t column, std::int64_t row) override;
    bool canDeleteRows(SpreadsheetView& view) override;
    bool allowsEditing(SpreadsheetView& view) override;
    void cellDidBeginEditing(SpreadsheetView& view, SpreadsheetCell& cell) override;
    // Puts back the cell's pending value (or its absence) from when its field opened.
    bool cellDidCancelEditing(SpreadsheetView& view, SpreadsheetCell& cell) override;
    void cellDidChangeElement(SpreadsheetView& view, SpreadsheetCell& cell, DataInputTextField& textField) override;
    bool cellShouldReturn(SpreadsheetView& view, SpreadsheetCell& cell, DataInputTextField& textField) override;
    void cellEditAsHex(SpreadsheetView& view, SpreadsheetCell& cell, DataInputTextField& textField) override;
    void openTextEditor(SpreadsheetView& view, const SQLiteValue& value) override;
    void openHexEditor(SpreadsheetView& view, const SQLiteValue& value) override;
    void deleteRows(SpreadsheetView& view, SpreadsheetRowRange rows) override;
    void didChangeSelection(SpreadsheetView& view, const std::optional<SpreadsheetSelection>& previous,
                            const std::optional<SpreadsheetSelection>& current,
                            SpreadsheetSelectionChangeCause cause) override;
    void didBeginSelectionDrag(SpreadsheetView& view, SpreadsheetDecorationKind handle) override;

    // The confirmation texts of a deletion of `count` rows.
    static std::string deleteConfirmationTitle(std::size_t count);
    static std::string deleteConfirmationMessage(std::size_t count);
    // Deletes without asking (the confirmation's Delete).
    void performDeleteRows(const CMSQLiteResultManager::IndexSet& rows);

    // The grid's bottom inset while a virtual keyboard of that height covers the screen: the
    // part above the bottom toolbar, plus a small margin.
    static double keyboardBottomInset(double keyboardHeight, double toolbarHeight);
    // Applies the inset of a keyboard shown (height) or hidden (nothing).
    void keyboardDidChange(std::optional<double> keyboardHeight);

protected:
    void viewDidLoad() override;
    void viewWillAppear() override;
    void viewWillDisappear() override;

private:
    void setRightItems(QList<BarButtonItem*> items, BarButtonItem* left);
    bool rowHasPendingEntry(std::int64_t row) const;
    void finishEditorSave(const SpreadsheetIndexPath& dataCell, SQLiteValue newValue, bool commit);

    // The cell whose field is open, as it was in the pending edits when the field opened; gone
    // once anything was written or loaded since.
    struct CellBeforeEdit {
        const EditedResult* edits = nullptr;
        std::size_t row = 0;
        std::size_t column = 0;
        std::optional<SQLiteValue> pending;
        bool rowHadEntry = false;
    };
    std::optional<CellBeforeEdit> cellBeforeEdit_;
    QList<BarButtonItem*> ownedItems_;
    QMetaObject::Connection keyboardConnection_;
    bool editorCommitRunning_ = false;
};

}  // namespace cobblemere
