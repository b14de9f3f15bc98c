#pragma once

#include <QLabel>
#include <QPointer>
#include <vector>

#include "grid/ui/SpreadsheetViewDataSource.h"
#include "grid/ui/SpreadsheetViewDelegate.h"
#include "grid/ui/SpreadsheetView.h"
#include "platform/ui/ViewController.h"
#include "workspace/StatisticsItem.h"

namespace cobblemere {

// One table's own storage and each of its indexes with name, type, size and share of the
// table's total, sortable from the header, with the total below. Never reads the database.
class StatisticsSizeDetailSpreadSheetViewController : public ViewController,
                                                      public SpreadsheetViewDataSource,
                                                      public SpreadsheetViewDelegate {
    Q_OBJECT
public:
    explicit StatisticsSizeDetailSpreadSheetViewController(StatisticsItem statisticsItem, QObject* parent = nullptr);
    ~StatisticsSizeDetailSpreadSheetViewController() override;

    SpreadsheetView* spreadsheetView() const { return spreadsheetView_; }
    QLabel* bottomLabel() const { return bottomLabel_; }
    const StatisticsItem& statisticsItem() const { return statisticsItem_; }
    const std::vector<TableStatisticsItem>& tableStatisticsItems() const { return tableStatisticsItems_; }
    bool isSorting() const { return pendingSorts_ > 0; }

    // SpreadsheetViewDataSource
    std::int64_t numberOfColumns(SpreadsheetView&) override { return 4; }
    std::int64_t numberOfRows(SpreadsheetView&) override {
        return static_cast<std::int64_t>(tableStatisticsItems_.size());
    }
    std::string columnTitle(SpreadsheetView& spreadsheetView, std::int64_t column) override;
    SQLiteValue value(SpreadsheetView& spreadsheetView, std::int64_t column, std::int64_t row) override;

    // SpreadsheetViewDelegate
    bool allowsSorting(SpreadsheetView&) override { return true; }
    void sortDescriptorDidChange(SpreadsheetView& spreadsheetView,
                                 const std::optional<SortDescriptor>& previous) override;
    std::string sortKey(SpreadsheetView& spreadsheetView, std::int64_t column) override;
    void openTextEditor(SpreadsheetView& spreadsheetView, const SQLiteValue& value) override;
    void present(ViewController* viewController, bool animated, std::function<void()> completion) override;

protected:
    QWidget* loadView() override;
    void viewDidLoad() override;

private:
    StatisticsItem statisticsItem_;
    std::vector<TableStatisticsItem> tableStatisticsItems_;
    QPointer<SpreadsheetView> spreadsheetView_;
    QPointer<QLabel> bottomLabel_;
    int pendingSorts_ = 0;
};

// The share of an object in its table's total as "75.0%"; "-" when the total is 0.
std::string statisticsPercentageText(std::uint64_t size, std::uint64_t total);

}  // namespace cobblemere
