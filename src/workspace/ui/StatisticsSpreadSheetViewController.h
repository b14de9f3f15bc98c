#pragma once

#include <QLabel>
#include <QPointer>
#include <memory>
#include <vector>

#include "grid/ui/SpreadsheetViewDataSource.h"
#include "grid/ui/SpreadsheetViewDelegate.h"
#include "grid/ui/SpreadsheetView.h"
#include "platform/ui/ViewController.h"
#include "workspace/StatisticsItem.h"

namespace cobblemere {

class CMDatabaseProtocol;

// Every table of a database with its records and size, sortable from the header, with the
// number of tables below. A second click on a selected Size cell opens the table's size detail.
// Measuring and sorting run off the UI thread under the progress overlay; the measured list is
// handed to the grid on the UI thread.
class StatisticsSpreadSheetViewController : public ViewController,
                                            public SpreadsheetViewDataSource,
                                            public SpreadsheetViewDelegate {
    Q_OBJECT
public:
    explicit StatisticsSpreadSheetViewController(std::shared_ptr<CMDatabaseProtocol> database,
                                                 QObject* parent = nullptr);
    ~StatisticsSpreadSheetViewController() override;

    SpreadsheetView* spreadsheetView() const { return spreadsheetView_; }
    QLabel* bottomLabel() const { return bottomLabel_; }
    const std::vector<StatisticsItem>& statistics() const { return statistics_; }
    // True while a measurement is running.
    bool isLoading() const { return pendingLoads_ > 0; }

    virtual void updateBottomLabel();

    // SpreadsheetViewDataSource
    std::int64_t numberOfColumns(SpreadsheetView&) override { return 3; }
    std::int64_t numberOfRows(SpreadsheetView&) override { return static_cast<std::int64_t>(statistics_.size()); }
    std::string columnTitle(SpreadsheetView& spreadsheetView, std::int64_t column) override;
    SQLiteValue value(SpreadsheetView& spreadsheetView, std::int64_t column, std::int64_t row) override;
    bool showsRightArrowIcon(SpreadsheetView&, std::int64_t column, std::int64_t) override { return column == 2; }

    // SpreadsheetViewDelegate
    void didChangeSelection(SpreadsheetView& spreadsheetView, const std::optional<SpreadsheetSelection>& previous,
                            const std::optional<SpreadsheetSelection>& current,
                            SpreadsheetSelectionChangeCause cause) override;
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
    void loadStatistics();

    std::shared_ptr<CMDatabaseProtocol> database_;
    std::vector<StatisticsItem> statistics_;
    QPointer<SpreadsheetView> spreadsheetView_;
    QPointer<QLabel> bottomLabel_;
    int pendingLoads_ = 0;
};

// Shows a read-only value of a statistics grid in the text editor: text as it is, NULL as the
// empty text; a blob opens nothing.
void openStatisticsValueInTextEditor(ViewController& from, const SQLiteValue& value);

// The view of both statistics screens: the grid over a centred caption line.
QWidget* makeStatisticsGridView(QPointer<SpreadsheetView>& grid, QPointer<QLabel>& caption);

}  // namespace cobblemere
