#pragma once

#include <QPointer>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "browser/ui/BrowseFileListTabBarControllerDelegate.h"
#include "browser/ui/QuickLookPreviewBaseTableViewController.h"
#include "editor/ui/CMTextView.h"
#include "editor/ui/CSVTextViewController.h"
#include "foundation/ui/AppRoutes.h"
#include "foundation/ui/CMLabelSwitchCell.h"
#include "foundation/ui/LabelSegmentedControlCell.h"
#include "platform/ui/BarButtonItem.h"
#include "database/SQLiteError.h"
#include "transfer/DataImportSource.h"

class QLineEdit;

namespace cobblemere {

class CMLocalDatabase;
class DataExportButtonCell;
class DataImportCSV;

// The "Import CSV" form: the source (a CSV file or pasted CSV text), the reading options, the
// target table (typed, or picked from the database's tables; empty lets the import name a new
// one), "Truncate Table Before Import" and Import. Only the source rows show until there is a
// source. The database is opened the first time the table picker or an import needs it.
class DataImportCSVTableViewController : public QuickLookPreviewBaseTableViewController,
                                         public BrowseFileListTabBarControllerDelegate,
                                         public CSVTextViewControllerDelegate,
                                         public CMLabelSwitchCellDelegate,
                                         public LabelSegmentedControlCellDelegate {
    Q_OBJECT
public:
    explicit DataImportCSVTableViewController(QObject* parent = nullptr);
    ~DataImportCSVTableViewController() override;

    // Set by the presenter before the form is shown.
    std::optional<std::filesystem::path> databaseURL;
    // Told after an import that made a new table, so that the sidebar lists it.
    SchemaDidChange schemaDidChange;

    // The form's values.
    const DataImportSource& importSource() const { return importSource_; }
    bool isTranspose() const { return isTranspose_; }
    bool firstLineIsHeader() const { return firstLineIsHeader_; }
    std::int64_t columnCount() const { return columnCount_; }
    int selectedDelimiterIndex() const { return selectedDelimiterIndex_; }
    const std::string& tableName() const { return tableName_; }
    bool isTruncate() const { return isTruncate_; }
    // The table picker's entries: the empty text, then the database's tables.
    const std::vector<std::string>& tables() const { return tables_; }
    bool isImporting() const { return isImporting_; }
    BarButtonItem* quickLookBarButtonItem() const { return quickLookBarButtonItem_; }

    // What a tap on a row opens or starts.
    void presentSourceKindPicker();
    void presentSourceEditor();
    void presentTablePicker();
    void startImport();

    std::shared_ptr<const QuickLookPreviewData> previewData() const override;
    void renewTempPreviewItem() override;

    int numberOfSections(TableView&) override;
    int numberOfRows(TableView&, int section) override;
    TableViewCell cellForRow(TableView&, IndexPath indexPath) override;
    void didSelectRow(TableView& tableView, IndexPath indexPath) override;

    void didPickURLs(BrowseFileListTabBarController& browser, const std::vector<std::filesystem::path>& urls) override;
    void didCancel(BrowseFileListTabBarController&) override {}
    void csvTextViewControllerDidPickCSVText(CSVTextViewController& controller, const std::string& text) override;
    void labelSwitchCellValueChanged(CMLabelSwitchCell& cell, QCheckBox& switchButton) override;
    void labelSegmentedControlCellSegmentedControlValueDidChange(LabelSegmentedControlCell&,
                                                                 CMSegmentedControl&) override;

protected:
    void viewDidLoad() override;
    void viewWillAppear() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void reloadForm();
    void installCells();
    void updateQuickLookButton();
    void setSource(DataImportSource source);
    void columnCountDidEndEditing(QLineEdit& field);
    void tableNameDidEndEditing(QLineEdit& field);
    // Takes what is typed into the fields now, as leaving them would.
    void endEditing();
    // On a background queue: the database opened and its table names loaded, or the error.
    struct OpenedDatabase {
        std::shared_ptr<CMLocalDatabase> database;
        std::vector<std::string> tables;
        std::optional<SQLiteError> error;
    };
    static OpenedDatabase openDatabase(std::shared_ptr<CMLocalDatabase> database,
                                       const std::optional<std::filesystem::path>& url);
    // Opens the database under the overlay, then on the UI thread runs `then`, or shows the error.
    void withOpenDatabase(const std::string& hudText, std::function<void()> then);
    void runImport();
    void importDidFinish(std::int64_t recordCount, const std::string& tableName,
                         const std::optional<SQLiteError>& error, const std::string& warning);
    void reloadTableNames();

    DataImportSource importSource_ = DataImportSource::fromFile(std::nullopt);
    bool isTranspose_ = false;
    bool firstLineIsHeader_ = true;
    std::int64_t columnCount_ = 0;
    int selectedDelimiterIndex_ = 1;
    std::string tableName_;
    bool isTruncate_ = false;
    QPointer<BarButtonItem> quickLookBarButtonItem_;
    std::shared_ptr<CMLocalDatabase> database_;
    std::vector<std::string> tables_;
    std::shared_ptr<DataImportCSV> dataImporter_;
    bool isImporting_ = false;

    QPointer<QLineEdit> columnCountField_;
    QPointer<QLineEdit> tableNameField_;
    QPointer<DataExportButtonCell> importCell_;
    QPointer<CSVTextViewController> textEditor_;
};

}  // namespace cobblemere
