/*
 * Declares the one object that feeds both the segment strip and the read-only grid, receives their
 * events and supplies the data for export. The model is the only store of results; the widgets
 * hold none and are reached through pointers that may be null. A caller sets the results or the
 * run log first, then calls reloadResults to show them. The answers to the grid and to the export
 * sheet are mostly fixed, and those that vary depend on the selected segment or the grid's
 * selection.
 */
#pragma once

#include <QPointer>
#include <QPushButton>
#include <memory>
#include <vector>

#include "database/SQLiteResult.h"
#include "foundation/ui/CMSegmentedView.h"
#include "grid/ui/SpreadsheetViewDataSource.h"
#include "grid/ui/SpreadsheetViewDelegate.h"
#include "grid/ui/SpreadsheetView.h"
#include "platform/ui/ViewController.h"
#include "query/QueryResultsModel.h"
#include "transfer/ExportDataProtocol.h"

namespace cobblemere {

// The results pane under the SQL editor: a strip with a "Message" summary segment and one
// segment per result that has columns, one read-only grid, and an export button.
class ResultsViewController : public ViewController,
                              public CMSegmentedViewDataSource,
                              public CMSegmentedViewDelegate,
                              public SpreadsheetViewDataSource,
                              public SpreadsheetViewDelegate,
                              public ExportDataProtocol {
    Q_OBJECT
public:
    // Creates no widgets; they appear when loadView runs, and results may be set before that.
    explicit ResultsViewController(QObject* parent = nullptr);
    ~ResultsViewController() override;

    // This and the two accessors below return null until the view is loaded, and again once the
    // widget has been deleted.
    QPushButton* exportButton() const { return exportButton_; }
    CMSegmentedView* segmentedView() const { return segmentedView_; }
    SpreadsheetView* spreadsheetView() const { return spreadsheetView_; }

    // Refers to the list inside the model, so setting new results changes what an earlier caller's
    // reference shows; copy the list to keep it.
    const std::vector<std::shared_ptr<SQLiteResult>>& sqliteResults() const { return model_.results(); }
    void setSqliteResults(std::vector<std::shared_ptr<SQLiteResult>> results);
    // The results of a script file's run, summarised by its log.
    void setRunLog(std::shared_ptr<const ScriptRunLog> log) { model_.setRunLog(std::move(log)); }
    const QueryResultsModel& model() const { return model_; }
    // Counts from 0, the summary, so the first result with columns is segment 1. It isn't an index
    // into sqliteResults, since a statement without columns gets no segment.
    std::int64_t selectedSegment() const;

    // Rebuilds the segments and opens the segment that suits the results.
    virtual void reloadResults();
    void exportButtonPressed();

    // CMSegmentedViewDataSource / Delegate
    std::int64_t numberOfItems(CMSegmentedView& segmentedView) override;
    std::string titleForItem(CMSegmentedView& segmentedView, std::int64_t index) override;
    void didSelect(CMSegmentedView& segmentedView) override;
    bool shouldSelect(CMSegmentedView& segmentedView, std::int64_t index) override;

    // SpreadsheetViewDataSource
    std::int64_t numberOfColumns(SpreadsheetView& spreadsheetView) override;
    std::int64_t numberOfRows(SpreadsheetView& spreadsheetView) override;
    std::string columnTitle(SpreadsheetView& spreadsheetView, std::int64_t column) override;
    // The column comes before the row, here and in the model.
    SQLiteValue value(SpreadsheetView& spreadsheetView, std::int64_t column, std::int64_t row) override;

    // SpreadsheetViewDelegate
    void didChangeSelection(SpreadsheetView& spreadsheetView, const std::optional<SpreadsheetSelection>& previous,
                            const std::optional<SpreadsheetSelection>& current,
                            SpreadsheetSelectionChangeCause cause) override;
    bool cellShouldReturn(SpreadsheetView&, SpreadsheetCell&, DataInputTextField&) override { return false; }
    bool allowsEditing(SpreadsheetView&) override { return false; }
    // Rows stay in the order the result delivered them.
    bool allowsSorting(SpreadsheetView&) override { return false; }
    void openTextEditor(SpreadsheetView& spreadsheetView, const SQLiteValue& value) override;
    void openHexEditor(SpreadsheetView& spreadsheetView, const SQLiteValue& value) override;
    void present(ViewController* viewController, bool animated, std::function<void()> completion) override;

    // ExportDataProtocol
    std::string exportName() const override;
    // The export name is built from the segment index alone, so without a date the first result of
    // two different runs would get the same name.
    bool appendsDateToFileName() const override { return true; }
    // Offered only while something is selected: nothing selected would export nothing.
    bool supportsSelectedFieldsRange() const override { return spreadsheetView_ && spreadsheetView_->selection(); }
    // Open to the summary segment too, as no segment is checked here.
    bool supportsDisplayingRowsRange() const override { return true; }
    // A query result is not a stored table, so the sheet offers its rows or the selection instead.
    bool supportsWholeTableRange() const override { return false; }
    bool canExportStatements() const override { return false; }
    void exportText(const ExportDataProtocolExportType& exportType, ExportTextCompletion completion) override;

protected:
    // Fills the three widget pointers; viewDidLoad relies on the strip being there.
    QWidget* loadView() override;
    void viewDidLoad() override;

private:
    // Held by value, so it exists before the view does and keeps the results if the widgets go
    // first.
    QueryResultsModel model_;
    // The Qt parents own the widgets. These pointers clear themselves on deletion, which is why
    // the methods test them before use.
    QPointer<QPushButton> exportButton_;
    QPointer<CMSegmentedView> segmentedView_;
    QPointer<SpreadsheetView> spreadsheetView_;
};

}  // namespace cobblemere
