/*
 * Shows a database's tables with record count and size, measured afresh each time the sort order
 * changes. Setting the first order in viewDidLoad starts the first measurement, so no separate
 * load call is needed. loadStatistics does the reading and sorting in a background task and hands
 * list and error back together; the completion then updates rows, caption and alert. A second
 * click on a selected Size cell pushes the detail screen for that table. The grid layout and the
 * text editor helper here also serve that detail screen.
 */
#include "workspace/ui/StatisticsSpreadSheetViewController.h"

#include <QVBoxLayout>

#include "data/ui/CellEditorSeams.h"
#include "database/CMDatabaseProtocol.h"
#include "platform/LocalizedString.h"
#include "platform/ui/NavigationController.h"
#include "workspace/DatabaseSidebarModel.h"
#include "workspace/DatabaseStatistics.h"
#include "workspace/StatisticsSort.h"
#include "workspace/ui/StatisticsSizeDetailSpreadSheetViewController.h"
#include "foundation/ByteCountText.h"

namespace cobblemere {

namespace {

// Parallel to kSortKeys and to the cases in value: the same column number is used for all three,
// and kSizeColumn must keep pointing at "Size".
constexpr const char* kTitles[] = {"Table Name", "Records", "Size"};
constexpr const char* kSortKeys[] = {"name", "records", "size"};
constexpr std::int64_t kSizeColumn = 2;

// What one measurement hands back to the UI thread.
struct StatisticsLoad {
    std::optional<std::vector<StatisticsItem>> statistics;  // none: keep the shown list
    std::optional<SQLiteError> error;
};

}  // namespace

void openStatisticsValueInTextEditor(ViewController& from, const SQLiteValue& value) {
    // Blobs have no text to show, so nothing opens for them; a null value opens as empty text.
    if (value.isBlob()) return;
    presentCellTextEditor(from, CellTextEditorRequest{value.isNull() ? std::string() : value.textValue(), true, {}});
}

StatisticsSpreadSheetViewController::StatisticsSpreadSheetViewController(std::shared_ptr<CMDatabaseProtocol> database,
                                                                         QObject* parent)
    : ViewController(parent), database_(std::move(database)) {}

// Takes this object out of the grid before it is destroyed, so the grid cannot call back into it.
StatisticsSpreadSheetViewController::~StatisticsSpreadSheetViewController() {
    if (spreadsheetView_) {
        spreadsheetView_->setDataSource(nullptr);
        spreadsheetView_->setDelegate(nullptr);
    }
}

QWidget* StatisticsSpreadSheetViewController::loadView() {
    return makeStatisticsGridView(spreadsheetView_, bottomLabel_);
}

// Builds the shared layout and hands the two widgets back through the reference parameters. Both
// are children of the returned root, so deleting the root deletes them and turns the callers'
// QPointers null.
QWidget* makeStatisticsGridView(QPointer<SpreadsheetView>& grid, QPointer<QLabel>& caption) {
    auto* root = new QWidget;
    auto* layout = new QVBoxLayout(root);
    layout->setContentsMargins(0, 0, 0, 6);
    layout->setSpacing(6);
    grid = new SpreadsheetView(root);
    // Only the grid has a stretch factor, so it takes the extra height and the caption stays at
    // its natural size.
    layout->addWidget(grid, 1);
    caption = new QLabel(root);
    caption->setAlignment(Qt::AlignCenter);
    layout->addWidget(caption);
    return root;
}

void StatisticsSpreadSheetViewController::viewDidLoad() {
    ViewController::viewDidLoad();
    setTitle(localizedString("Statistics"));
    spreadsheetView_->setAccessibleName(QString::fromStdString(localizedString("Statistics")));
    // Data source and delegate go in before the sort descriptor: without a delegate the change
    // would not reach this object and nothing would be measured.
    spreadsheetView_->setDataSource(this);
    spreadsheetView_->setDelegate(this);
    // Reports the change, which starts the first measurement.
    spreadsheetView_->setSortDescriptor(SortDescriptor{"name", true});
}

void StatisticsSpreadSheetViewController::updateBottomLabel() {
    // A measurement can finish when the label no longer exists.
    if (!bottomLabel_) return;
    bottomLabel_->setText(QString::fromStdString(
        localizedFormat("%d Table(s)", {formatRecordCount(static_cast<std::int64_t>(statistics_.size()))})));
}

std::string StatisticsSpreadSheetViewController::columnTitle(SpreadsheetView&, std::int64_t column) {
    if (column < 0 || column > 2) return {};
    return localizedString(kTitles[column]);
}

SQLiteValue StatisticsSpreadSheetViewController::value(SpreadsheetView&, std::int64_t column, std::int64_t row) {
    // Rows can shrink between two measurements, so an index beyond the list gives empty text
    // instead of reading past the end.
    if (row < 0 || row >= static_cast<std::int64_t>(statistics_.size())) return SQLiteValue::text({});
    const StatisticsItem& item = statistics_[static_cast<std::size_t>(row)];
    switch (column) {
    case 0:
        return SQLiteValue::text(item.tableName);
    case 1: {
        // A table that could not be measured shows "-" for records and size, which sets it apart
        // from an empty one showing "0".
        if (item.errorOccurred) return SQLiteValue::text("-");
        std::string text = formatRecordCount(item.records);
        // Covers a count that formats to empty text, so that the cell is not left blank.
        return SQLiteValue::text(text.empty() ? "0" : text);
    }
    case 2:
        return SQLiteValue::text(item.errorOccurred ? "-" : byteCountText(item.size, ByteCountStyle::memory));
    default:
        return SQLiteValue::text({});
    }
}

std::string StatisticsSpreadSheetViewController::sortKey(SpreadsheetView&, std::int64_t column) {
    // The key for an unknown column is its number as text, so it cannot be mistaken for one of the
    // named keys.
    if (column < 0 || column > 2) return std::to_string(column);
    return kSortKeys[column];
}

void StatisticsSpreadSheetViewController::didChangeSelection(SpreadsheetView&,
                                                             const std::optional<SpreadsheetSelection>& previous,
                                                             const std::optional<SpreadsheetSelection>& current,
                                                             SpreadsheetSelectionChangeCause cause) {
    // Only a click on the Size cell that was already the one selected opens the detail; the cell
    // menu, the keyboard and the drag handles only select.
    if (cause != SpreadsheetSelectionChangeCause::touch) return;
    const auto cell = current ? current->singleCellIndexPath() : std::nullopt;
    // No selection, or one that is not a single cell, ends here.
    if (!cell) return;
    const auto before = previous ? previous->singleCellIndexPath() : std::nullopt;
    // The first click on a cell finds a different previous selection, or none, and only selects;
    // clicking the same cell again gets past this line.
    if (!before || *before != *cell) return;
    // In the index path, item is the column and section is the row.
    if (cell->item != kSizeColumn) return;
    if (cell->section < 0 || cell->section >= static_cast<std::int64_t>(statistics_.size())) return;
    NavigationController* navigation = navigationController();
    if (!navigation) return;
    // The detail screen takes its item by value, so a later measurement that replaces the list
    // here does not change what it shows.
    navigation->pushViewController(
        new StatisticsSizeDetailSpreadSheetViewController(statistics_[static_cast<std::size_t>(cell->section)]), true);
}

void StatisticsSpreadSheetViewController::sortDescriptorDidChange(SpreadsheetView& spreadsheetView,
                                                                  const std::optional<SortDescriptor>&) {
    // Every change measures the database again; the order is read here, on the UI thread.
    loadStatistics();
    (void)spreadsheetView;
}

void StatisticsSpreadSheetViewController::loadStatistics() {
    // The sort order is fixed before the task starts, because the grid must not be read from the
    // background.
    std::optional<SortDescriptor> order = spreadsheetView_ ? spreadsheetView_->sortDescriptor() : std::nullopt;
    // Shared by the two callbacks: the first fills it, the second reads it once the first is done.
    auto result = std::make_shared<StatisticsLoad>();
    // The task holds its own reference, so the database object lives until the measurement ends
    // even if the screen is closed earlier.
    std::shared_ptr<CMDatabaseProtocol> database = database_;
    ++pendingLoads_;
    QPointer<StatisticsSpreadSheetViewController> self(this);
    asyncExec(
        std::nullopt,
        [database, order, result] {
            // Without a database the result stays empty: no error is shown and the list remains as
            // it is.
            if (!database) return;
            std::optional<SQLiteError> error;
            // Reloads the schema first, so that tables added or dropped since the last measurement
            // are taken into account. An error here skips reading the entries and leads to the
            // early return.
            database->reloadTablesAndViews(error);
            std::vector<StatisticsTableEntry> entries;
            if (!error) entries = statisticsTableEntries(*database, error);
            if (error) {
                result->error = error;  // the shown list stays
                return;
            }
            std::vector<StatisticsItem> items = loadDatabaseStatistics(*database, entries, error);
            // After an error the items are left in the order they came, and an order without a key
            // does not sort either.
            if (!error && order && order->key)
                items = sortStatisticsItems(std::move(items), *order->key, order->ascending);
            // An error from the measuring step does not discard the items: list and error are both
            // handed back, so the person sees the alert over what was returned.
            result->statistics = std::move(items);
            result->error = error;
        },
        [self, result] {
            if (!self) return;
            // Runs for failed loads as well, so the counter returns to zero once all have
            // reported.
            --self->pendingLoads_;
            // Replaced only when a list came back; a failure while reading the schema or entries
            // leaves the earlier rows in place.
            if (result->statistics) self->statistics_ = std::move(*result->statistics);
            if (self->spreadsheetView_) self->spreadsheetView_->reloadData(true);
            self->updateBottomLabel();
            // Shown last, when rows and caption already match the result.
            if (result->error) self->showAlert(localizedString("Error"), result->error->errorDescription);
        });
}

void StatisticsSpreadSheetViewController::openTextEditor(SpreadsheetView&, const SQLiteValue& value) {
    openStatisticsValueInTextEditor(*this, value);
}

void StatisticsSpreadSheetViewController::present(ViewController* viewController, bool animated,
                                                  std::function<void()> completion) {
    // Names the base class explicitly, since a plain call would call this override again.
    ViewController::present(viewController, animated, std::move(completion));
}

}  // namespace cobblemere
