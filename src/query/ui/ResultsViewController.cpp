/*
 * Shows the results of a run as a strip of segments over one shared grid. The strip and the grid
 * call back into this object, which answers from the model by the segment selected at that moment
 * and keeps no copy of its own. New results take two steps: setSqliteResults stores them, then
 * reloadResults picks the segment to open. didSelect then makes the grid ask for everything again.
 * Viewers and the export sheet are opened from here too, working on the same selected segment.
 */
#include "query/ui/ResultsViewController.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "data/ui/CMDataViewController.h"
#include "data/ui/CellEditorSeams.h"
#include "platform/LocalizedString.h"

namespace cobblemere {

ResultsViewController::ResultsViewController(QObject* parent) : ViewController(parent) {}

ResultsViewController::~ResultsViewController() {
    // The strip and the grid hold this screen without owning it.
    if (segmentedView_) {
        // The pointer reads null once Qt has deleted the widget, so only one that is still alive
        // is detached; left attached, it would call into a destroyed object.
        segmentedView_->setDataSource(nullptr);
        segmentedView_->setDelegate(nullptr);
    }
    if (spreadsheetView_) {
        spreadsheetView_->setDataSource(nullptr);
        spreadsheetView_->setDelegate(nullptr);
    }
}

// Puts the strip and the export button in a bar above the grid. Each widget has a Qt parent under
// the returned root, which therefore owns them all; the members only watch them.
QWidget* ResultsViewController::loadView() {
    auto* root = new QWidget;
    auto* layout = new QVBoxLayout(root);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* bar = new QWidget(root);
    auto* barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(6, 4, 6, 4);
    segmentedView_ = new CMSegmentedView(bar);
    segmentedView_->setAccessibleName(QString::fromStdString(localizedString("Results")));
    segmentedView_->setDataSource(this);
    segmentedView_->setDelegate(this);
    barLayout->addWidget(segmentedView_, 1);
    exportButton_ = new QPushButton(QString::fromStdString(localizedString("Export") + "..."), bar);
    exportButton_->setFlat(true);
    // Passing this as the context object makes Qt drop the connection when the screen is
    // destroyed, so the lambda can't run on a dead one.
    QObject::connect(exportButton_, &QPushButton::clicked, this, [this] { exportButtonPressed(); });
    barLayout->addWidget(exportButton_);
    layout->addWidget(bar);

    spreadsheetView_ = new SpreadsheetView(root);
    spreadsheetView_->setAccessibleName(QString::fromStdString(localizedString("Results")));  // until a result shows
    spreadsheetView_->setDataSource(this);
    spreadsheetView_->setDelegate(this);
    layout->addWidget(spreadsheetView_, 1);
    return root;
}

void ResultsViewController::viewDidLoad() {
    ViewController::viewDidLoad();
    setTitle(localizedString("Results"));
    // Results may have been set before the view existed, when reloadResults had no strip to act
    // on; this call brings them up.
    reloadResults();
}

// Only stores the list. Neither the strip nor the grid is told, so a call to reloadResults has to
// follow once the view is loaded.
void ResultsViewController::setSqliteResults(std::vector<std::shared_ptr<SQLiteResult>> results) {
    model_.setResults(std::move(results));
}

// Gives 0, the summary segment, while there is no strip, so callers need no check of their own.
std::int64_t ResultsViewController::selectedSegment() const {
    return segmentedView_ ? segmentedView_->selectedIndex() : 0;
}

void ResultsViewController::reloadResults() {
    // The index list is rebuilt by the model when the results are set.
    if (!segmentedView_) return;
    // The model picks the segment from the results it holds, so they must be set before this runs.
    segmentedView_->setSelectedIndex(model_.initialSegment(), false);
}

void ResultsViewController::exportButtonPressed() { presentDataExportSheet(*this, *this); }

// MARK: - Segments

std::int64_t ResultsViewController::numberOfItems(CMSegmentedView&) { return model_.numberOfSegments(); }

std::string ResultsViewController::titleForItem(CMSegmentedView&, std::int64_t index) {
    return QueryResultsModel::segmentTitle(index);
}

void ResultsViewController::didSelect(CMSegmentedView& segmentedView) {
    if (!spreadsheetView_) return;
    // The grid is called after the result it shows ("Result 1 rows").
    const std::int64_t segment = segmentedView.selectedIndex();
    // An index outside the strip's range leaves the grid's earlier name in place; the reload below
    // happens either way.
    if (segment >= 0 && segment < model_.numberOfSegments()) {
        spreadsheetView_->setAccessibleName(
            QString::fromStdString(localizedFormat("%@ rows", {QueryResultsModel::segmentTitle(segment)})));
    }
    // The reload makes the grid call the data methods below, which read the strip's index again,
    // so the strip must already hold the new one here.
    spreadsheetView_->reloadData(true);
}

bool ResultsViewController::shouldSelect(CMSegmentedView&, std::int64_t) { return true; }

// MARK: - Grid

std::int64_t ResultsViewController::numberOfColumns(SpreadsheetView&) {
    // The grid knows nothing of segments, so each data call looks the segment up afresh. Counts,
    // titles and values agree only if the grid is reloaded whenever the segment changes.
    return model_.numberOfColumns(selectedSegment());
}

std::int64_t ResultsViewController::numberOfRows(SpreadsheetView&) { return model_.numberOfRows(selectedSegment()); }

std::string ResultsViewController::columnTitle(SpreadsheetView&, std::int64_t column) {
    return model_.columnTitle(selectedSegment(), column);
}

SQLiteValue ResultsViewController::value(SpreadsheetView&, std::int64_t column, std::int64_t row) {
    return model_.value(selectedSegment(), column, row);
}

void ResultsViewController::didChangeSelection(SpreadsheetView&, const std::optional<SpreadsheetSelection>& previous,
                                               const std::optional<SpreadsheetSelection>& current,
                                               SpreadsheetSelectionChangeCause cause) {
    // Only a click on the cell that was already the only selected one opens a viewer.
    if (cause != SpreadsheetSelectionChangeCause::touch) return;
    auto cell = current ? current->singleCellIndexPath() : std::nullopt;
    if (!cell) return;
    auto before = previous ? previous->singleCellIndexPath() : std::nullopt;
    // With row 3, column 0 selected, a touch on column 1 of that row differs from the earlier cell
    // and stops here; a second touch on column 1 matches and goes on.
    if (!before || *before != *cell) return;
    const std::int64_t segment = selectedSegment();
    // Segment 0 is the summary, not a result, so its cells open no viewer.
    if (segment == 0) return;
    // The index path holds the column in item and the row in section: section 4, item 2 reads
    // column 2 of row 4.
    SQLiteValue cellValue = model_.value(segment, cell->item, cell->section);
    if (cellValue.isBlob()) {
        presentCellHexEditor(*this, CellHexEditorRequest{cellValue.blobValue(), true, {}});
    } else if (cellValue.isText() && containsLineBreak(cellValue.displayText())) {
        presentCellTextEditor(*this, CellTextEditorRequest{cellValue.textValue(), true, {}});
    }
}

// Unlike the second touch on a cell, this opens text of a single line as well; only a blob is
// turned away.
void ResultsViewController::openTextEditor(SpreadsheetView&, const SQLiteValue& value) {
    if (value.isBlob()) return;
    presentCellTextEditor(*this, CellTextEditorRequest{value.textValue(), true, {}});
}

void ResultsViewController::openHexEditor(SpreadsheetView&, const SQLiteValue& value) {
    if (value.isText()) return;
    presentCellHexEditor(*this, CellHexEditorRequest{value.blobValue(), true, {}});
}

void ResultsViewController::present(ViewController* viewController, bool animated, std::function<void()> completion) {
    // The base class has to be named: an unqualified call would come back to this override and
    // recurse without end.
    ViewController::present(viewController, animated, std::move(completion));
}

// MARK: - Export

std::string ResultsViewController::exportName() const { return QueryResultsModel::exportName(selectedSegment()); }

// The selection is handed over whatever the export type, leaving the model to use it or not. The
// completion runs before this method returns.
void ResultsViewController::exportText(const ExportDataProtocolExportType& exportType,
                                       ExportTextCompletion completion) {
    auto selection = spreadsheetView_ ? spreadsheetView_->selection() : std::nullopt;
    completion(model_.exportText(selectedSegment(), exportType, selection));
}

}  // namespace cobblemere
