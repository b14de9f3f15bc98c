#pragma once

#include <QPointer>

#include "platform/ui/ViewController.h"

namespace cobblemere {

class CMSegmentedControl;
class DataExportCommonTableViewController;
class ExportDataProtocol;

// The export sheet: a format selector (CSV, JSON, Markdown, and INSERT and UPDATE statements
// when the source offers them) above the chosen format's page. A page is made anew whenever its
// format is chosen, so it starts from the stored options and the first offered range.
class DataExportViewController : public ViewController {
    Q_OBJECT
public:
    explicit DataExportViewController(QObject* parent = nullptr);

    // Set before the sheet is shown; the source outlives the sheet it presents.
    ExportDataProtocol* dataSource = nullptr;

    // Presents the sheet over `from`, in a navigation controller of its own, for the source.
    static void presentExport(ViewController& from, ExportDataProtocol& source);

    CMSegmentedControl* exportTypeSegmentedControl() const { return exportTypeSegmentedControl_; }
    DataExportCommonTableViewController* currentContentViewController() const;

    // 0 CSV, 1 JSON, 2 Markdown, 3 INSERT, 4 UPDATE; anything else CSV.
    void showExportTypePage(int index);
    void embedExportTypePage(DataExportCommonTableViewController* page);

protected:
    QWidget* loadView() override;
    void viewDidLoad() override;
    QSize preferredContentSize() override { return {520, 460}; }

private:
    void exportTypeSegmentControlValueChanged();

    CMSegmentedControl* exportTypeSegmentedControl_ = nullptr;
    QPointer<DataExportCommonTableViewController> currentContentViewController_;
};

}  // namespace cobblemere
