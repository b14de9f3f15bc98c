/*
 * Lists the storage objects of one table in a four-column grid, with their share of the table's
 * total, from figures handed over at construction. The grid pulls titles, keys and cells through
 * the data source and delegate methods. A change of sort order copies the rows, sorts the copy in
 * a background task and swaps it in when done, so the grid keeps reading the old rows meanwhile.
 * pendingSorts_ counts the sorts still under way.
 */
#include "workspace/ui/StatisticsSizeDetailSpreadSheetViewController.h"

#include <QVBoxLayout>
#include <unicode/unistr.h>

#include <cstdio>

#include "platform/LocalizedString.h"
#include "workspace/StatisticsSort.h"
#include "workspace/ui/StatisticsSpreadSheetViewController.h"
#include "foundation/ByteCountText.h"

namespace cobblemere {

namespace {

// The column number indexes this array and kSortKeys, and the switch in value uses the same order;
// a new column has to be added in all of them, and in the range checks and numberOfColumns.
constexpr const char* kTitles[] = {"Name", "Type", "Size", "Percentage"};
constexpr const char* kSortKeys[] = {"name", "type", "size", "percentage"};

// "table" -> "Table", in the user's locale.
std::string capitalized(const std::string& text) {
    icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(text);
    // A null iterator makes ICU use its own word boundaries, so each word of a longer text gets a
    // capital.
    unicode.toTitle(nullptr);
    std::string out;
    unicode.toUTF8String(out);
    return out;
}

}  // namespace

std::string statisticsPercentageText(std::uint64_t size, std::uint64_t total) {
    // An empty table and its empty indexes have no share to show.
    if (total == 0) return "-";
    char buffer[32];
    // Both sides are converted first, because an integer division would give 0 for any part
    // smaller than the total. For example, 300 of 400 gives 0.75 and so "75.0%".
    std::snprintf(buffer, sizeof buffer, "%.1f%%", static_cast<double>(size) / static_cast<double>(total) * 100.0);
    return buffer;
}

// The rows are copied from the member, not from the parameter, which has been moved from by then.
// This depends on statisticsItem_ being declared before tableStatisticsItems_.
StatisticsSizeDetailSpreadSheetViewController::StatisticsSizeDetailSpreadSheetViewController(
    StatisticsItem statisticsItem, QObject* parent)
    : ViewController(parent),
      statisticsItem_(std::move(statisticsItem)),
      tableStatisticsItems_(statisticsItem_.tableStatisticsItems) {}

// The grid refers to this object as data source and delegate, so both links are cut first; if the
// grid has already been deleted, the QPointer is null.
StatisticsSizeDetailSpreadSheetViewController::~StatisticsSizeDetailSpreadSheetViewController() {
    if (spreadsheetView_) {
        spreadsheetView_->setDataSource(nullptr);
        spreadsheetView_->setDelegate(nullptr);
    }
}

QWidget* StatisticsSizeDetailSpreadSheetViewController::loadView() {
    return makeStatisticsGridView(spreadsheetView_, bottomLabel_);
}

void StatisticsSizeDetailSpreadSheetViewController::viewDidLoad() {
    ViewController::viewDidLoad();
    setTitle(statisticsItem_.tableName);
    bottomLabel_->setText(QString::fromStdString(localizedString("Total: ") +
                                                 (statisticsItem_.errorOccurred
                                                      ? std::string("-")
                                                      : byteCountText(statisticsItem_.size, ByteCountStyle::memory))));
    spreadsheetView_->setDataSource(this);
    spreadsheetView_->setDelegate(this);
    // Comes after the delegate is set, so that the change is reported here and the rows get their
    // first sort, by type ascending.
    spreadsheetView_->setSortDescriptor(SortDescriptor{"type", true});
}

std::string StatisticsSizeDetailSpreadSheetViewController::columnTitle(SpreadsheetView&, std::int64_t column) {
    if (column < 0 || column > 3) return {};
    return localizedString(kTitles[column]);
}

SQLiteValue StatisticsSizeDetailSpreadSheetViewController::value(SpreadsheetView&, std::int64_t column,
                                                                 std::int64_t row) {
    // A row past the end gives empty text, so a grid that still asks for row 5 of 3 reads nothing
    // out of range.
    if (row < 0 || row >= static_cast<std::int64_t>(tableStatisticsItems_.size())) return SQLiteValue::text({});
    const TableStatisticsItem& object = tableStatisticsItems_[static_cast<std::size_t>(row)];
    switch (column) {
    case 0:
        return SQLiteValue::text(object.name);
    case 1:
        return SQLiteValue::text(capitalized(localizedString(object.type)));
    case 2:
        return SQLiteValue::text(byteCountText(object.size, ByteCountStyle::memory));
    case 3:
        // The share is taken of the table's recorded total, not of the sum of the rows: 512 bytes
        // of 2048 show as "25.0%".
        return SQLiteValue::text(statisticsPercentageText(object.size, statisticsItem_.size));
    default:
        return SQLiteValue::text({});
    }
}

std::string StatisticsSizeDetailSpreadSheetViewController::sortKey(SpreadsheetView&, std::int64_t column) {
    // A column outside the table still gets a key of its own, its number as text, such as "7".
    if (column < 0 || column > 3) return std::to_string(column);
    return kSortKeys[column];
}

void StatisticsSizeDetailSpreadSheetViewController::sortDescriptorDidChange(SpreadsheetView& spreadsheetView,
                                                                            const std::optional<SortDescriptor>&) {
    // Read before the task starts, so the task works with a fixed order and does not touch the
    // grid.
    const std::optional<SortDescriptor> order = spreadsheetView.sortDescriptor();
    // Without an order the rows keep the order they have.
    auto rows = std::make_shared<std::vector<TableStatisticsItem>>(tableStatisticsItems_);
    // Matched by one decrement per finished sort, so isSorting stays true until the last one is
    // in: two quick changes count 2, 1, 0.
    ++pendingSorts_;
    QPointer<StatisticsSizeDetailSpreadSheetViewController> self(this);
    asyncExec(
        std::nullopt,
        [rows, order] {
            if (order && order->key) *rows = sortTableStatisticsItems(std::move(*rows), *order->key, order->ascending);
        },
        [self, rows] {
            // The screen may have been closed during the sort; the sorted rows are then simply
            // dropped with the shared pointer.
            if (!self) return;
            --self->pendingSorts_;
            self->tableStatisticsItems_ = std::move(*rows);
            if (self->spreadsheetView_) self->spreadsheetView_->reloadData(true);
        });
}

void StatisticsSizeDetailSpreadSheetViewController::openTextEditor(SpreadsheetView&, const SQLiteValue& value) {
    openStatisticsValueInTextEditor(*this, value);
}

void StatisticsSizeDetailSpreadSheetViewController::present(ViewController* viewController, bool animated,
                                                            std::function<void()> completion) {
    // The qualified name reaches the base class; an unqualified call would come back to this
    // override without end.
    ViewController::present(viewController, animated, std::move(completion));
}

}  // namespace cobblemere
