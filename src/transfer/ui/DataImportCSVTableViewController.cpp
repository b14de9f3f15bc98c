/*
 * Drives a CSV import form whose values live in members, while the cells are throwaway views
 * rebuilt from them. Edits flow from a cell into its member, and reloadForm saves the open fields
 * before it drops the cells and installs new ones. An import goes from startImport through
 * withOpenDatabase, which opens the database and lists its tables in the background, to runImport
 * and at last importDidFinish. isImporting_ is set over that whole path and has to be cleared on
 * success and on failure alike. Callbacks hold the form through a QPointer, since it may be
 * destroyed before they run.
 */
#include "transfer/ui/DataImportCSVTableViewController.h"

#include <QApplication>
#include <QEvent>
#include <QLineEdit>
#include <QScrollBar>
#include <QTreeWidget>
#include <charconv>

#include "browser/CMExternalFilesManager.h"
#include "browser/ui/BrowseFileListTabBarController.h"
#include "browser/ui/BrowsePickerSheet.h"
#include "database/CMDatabaseTablesKindProtocol.h"
#include "database/CMLocalDatabase.h"
#include "foundation/FileUtilities.h"
#include "foundation/LocalizedTexts.h"
#include "foundation/ui/AlterTableLabelDetailCell.h"
#include "foundation/ui/AlterTableLabelTextFieldCell.h"
#include "foundation/ui/AlterTableLabelTextFieldDisclosureCell.h"
#include "foundation/ui/CMPopoverTableViewController.h"
#include "platform/DispatchQueue.h"
#include "platform/LocalizedString.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/TableViewRowOpening.h"
#include "transfer/DataImportCSV.h"
#include "transfer/DataImportCSVSettings.h"
#include "transfer/ui/DataExportButtonCell.h"

namespace cobblemere {

namespace {

// The delimiter control's order.
constexpr CSVDelimiter delimiters[] = {CSVDelimiter::tab, CSVDelimiter::comma, CSVDelimiter::semicolon};

// A whole decimal number, or 0.
std::int64_t parseColumnCount(const std::string& text) {
    std::int64_t value = 0;
    const char* end = text.data() + text.size();
    // from_chars has to succeed and use up the whole text: "12" gives 12, while "12a" stops early
    // and gives 0. Empty text and a number too large for 64 bits report an error and also give 0.
    // "-3" does come back as -3, which is why callers test for at least 1.
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc() || ptr != end) return 0;
    return value;
}

std::string messageOf(const SQLiteError& error) {
    // Falls back to the error's general description when it carries no text of its own.
    return error.errorDescription.empty() ? error.description() : error.errorDescription;
}

}  // namespace

DataImportCSVTableViewController::DataImportCSVTableViewController(QObject* parent)
    : QuickLookPreviewBaseTableViewController(parent), dataImporter_(DataImportCSV::create()) {
    setTitle(localizedImportCSV());
}

DataImportCSVTableViewController::~DataImportCSVTableViewController() {
    // An editor still on the stack must not report to a form that is gone.
    if (textEditor_) textEditor_->setDelegate(nullptr);
}

void DataImportCSVTableViewController::viewDidLoad() {
    QuickLookPreviewBaseTableViewController::viewDidLoad();
    auto* quickLook = new BarButtonItem(
        localizedString("Quick Look"), [this] { quickLookButtonPressed(); }, this);
    navigationItem().setRightBarButtonItem(quickLook);
    // Stored before updateQuickLookButton runs below, as that method returns early while there is
    // no button.
    quickLookBarButtonItem_ = quickLook;
    // Scrolling ends editing, as leaving a field does.
    tableView()->treeWidget()->verticalScrollBar()->installEventFilter(this);
    // Its rows open a picker or the source's text, which the person may have closed since.
    TableViewRowOpening::setChoosesChosenRowAgain(*tableView(), true);
    // Wheel events over the rows arrive at the viewport, not at the scroll bar, so both are
    // watched.
    tableView()->treeWidget()->viewport()->installEventFilter(this);
    updateQuickLookButton();
    reloadForm();
}

// Runs on each showing, so the cells are made again only if they are gone. The first cell and,
// when there are four sections, the Import cell stand for the whole set; if both are there, the
// form keeps its widgets and what is typed in them.
void DataImportCSVTableViewController::viewWillAppear() {
    QuickLookPreviewBaseTableViewController::viewWillAppear();
    // The first showing reloads the rows, which drops their cells.
    if (!tableView()->cellWidget({0, 0}) || (tableView()->numberOfSections() == 4 && !tableView()->cellWidget({3, 0})))
        installCells();
}

bool DataImportCSVTableViewController::eventFilter(QObject* watched, QEvent* event) {
    // A wheel turn counts on either watched object, but a mouse press only on the scroll bar,
    // because a press in the viewport may be meant for a row. The event is passed on afterwards,
    // so the scrolling itself still takes place.
    if (event->type() == QEvent::Wheel ||
        (event->type() == QEvent::MouseButtonPress && watched == tableView()->treeWidget()->verticalScrollBar()))
        endEditing();
    return QuickLookPreviewBaseTableViewController::eventFilter(watched, event);
}

// --- Table ---

int DataImportCSVTableViewController::numberOfSections(TableView&) {
    // An empty display name means that no source has been chosen yet, and only section 0 with its
    // two source rows is shown.
    return importSource_.displayName().empty() ? 1 : 4;
}

int DataImportCSVTableViewController::numberOfRows(TableView&, int section) {
    switch (section) {
    case 0:
        return 2;
    case 1:
        return 5;
    default:
        return 1;
    }
}

TableViewCell DataImportCSVTableViewController::cellForRow(TableView&, IndexPath indexPath) {
    TableViewCell cell;
    if (indexPath.section == 0 && indexPath.row == 0) {
        cell.text = localizedString("Import From");
        cell.detailText = importSource_.kindLabel();
        cell.accessory = TableViewCell::Accessory::disclosureIndicator;
    } else if (indexPath.section == 0) {
        cell.text = importSource_.kindLabel();
        cell.detailText = importSource_.displayName();
        cell.accessory = TableViewCell::Accessory::disclosureIndicator;
    } else {
        // The other rows show their cell widgets; the texts name them for the row search.
        static const char* const titles[] = {"Transpose", "First Line is Header", "Column Count", "Delimiter",
                                             "Import to Table"};
        // The row is used as the index into titles, so the five entries have to keep the order and
        // number of the rows in section 1.
        if (indexPath.section == 1) cell.text = localizedString(titles[indexPath.row]);
        if (indexPath.section == 2) cell.text = localizedString("Truncate Table Before Import");
        if (indexPath.section == 3) cell.text = localizedString("Import");
        cell.selectable = false;
    }
    return cell;
}

void DataImportCSVTableViewController::reloadForm() {
    // Has to come before reloadData: the reload drops the text fields, and anything typed but not
    // yet stored would be lost with them.
    endEditing();
    tableView()->reloadData();
    installCells();
}

void DataImportCSVTableViewController::installCells() {
    TableView* table = tableView();
    // The source rows get a form cell like the rows under them: a plain row is only one text
    // line high, and its disclosure sign then stands apart on a line of its own.
    for (int row = 0; row < 2; ++row) {
        // The title and detail are copied from the item that cellForRow filled, so reloadData has
        // to have run with the current source before the cells are installed.
        QTreeWidgetItem* item = table->item({0, row});
        if (!item) continue;
        auto* cell = new AlterTableLabelDetailCell;
        cell->setObjectName(row == 0 ? QStringLiteral("ImportFromCell") : QStringLiteral("SourceCell"));
        cell->titleLabel()->setText(item->text(0));
        cell->detailLabel()->setText(item->text(1));
        cell->detailLabel()->setWordWrap(false);
        table->setCellWidget({0, row}, cell);
    }
    // Without a source there is one section, so the option cells have no rows to go into.
    if (table->numberOfSections() < 4) return;
    auto switchCell = [this](const char* identifier, const char* title, bool on) {
        auto* cell = new CMLabelSwitchCell;
        cell->setObjectName(QString::fromUtf8(identifier));
        cell->titleLabel()->setText(QString::fromStdString(localizedString(title)));
        cell->switchButton()->setAccessibleName(QString::fromStdString(localizedString(title)));
        // Checked before the delegate is set, so that filling in the stored value isn't reported
        // back as an edit.
        cell->switchButton()->setChecked(on);
        cell->delegate = this;
        return cell;
    };
    CMLabelSwitchCell* transpose = switchCell("TransposeCell", "Transpose", isTranspose_);
    transpose->setSubtitle(localizedString("Exchange CSV Rows and Columns"));
    table->setCellWidget({1, 0}, transpose);
    table->setCellWidget({1, 1}, switchCell("FirstLineIsHeaderCell", "First Line is Header", firstLineIsHeader_));

    auto* count = new AlterTableLabelTextFieldCell;
    count->setObjectName(QStringLiteral("ColumnCountCell"));
    count->setTitle(localizedString("Column Count"));
    count->textField()->setPlaceholderText(QString::fromStdString(localizedString("Auto")));
    count->textField()->setInputMethodHints(Qt::ImhDigitsOnly);
    // 0 stands for no count and leaves the field empty, which lets the "Auto" placeholder show
    // through.
    count->textField()->setText(columnCount_ >= 1 ? QString::number(columnCount_) : QString());
    connect(count, &AlterTableLabelTextFieldCell::textFieldDidEndEditing, this,
            [this](QLineEdit* field) { columnCountDidEndEditing(*field); });
    // Kept for endEditing, which reads the field directly. As a QPointer it turns null when the
    // cell and its field are destroyed.
    columnCountField_ = count->textField();
    table->setCellWidget({1, 2}, count);

    auto* separator = new LabelSegmentedControlCell;
    separator->setObjectName(QStringLiteral("SeparatorCell"));
    separator->titleLabel()->setText(QString::fromStdString(localizedString("Delimiter")));
    separator->segmentedControl()->setAccessibleName(QString::fromStdString(localizedString("Delimiter")));
    int index = 0;
    // The titles have to stay in the order of the delimiters array, because only the index is
    // stored: segment 1 is Comma here and CSVDelimiter::comma there.
    for (const char* title : {"Tab", "Comma", "Semicolon"})
        separator->segmentedControl()->insertSegment(localizedString(title), index++);
    separator->segmentedControl()->setSelectedSegmentIndex(selectedDelimiterIndex_);
    // One of three, read and keyed as radio buttons.
    AccessibleValueControl::readAsRadioButtons(separator->segmentedControl()->findChild<QButtonGroup*>());
    separator->delegate = this;
    table->setCellWidget({1, 3}, separator);

    auto* name = new AlterTableLabelTextFieldDisclosureCell;
    name->setObjectName(QStringLiteral("TableNameCell"));
    name->setTitle(localizedString("Import to Table"));
    name->textField()->setText(QString::fromStdString(tableName_));
    connect(name, &AlterTableLabelTextFieldDisclosureCell::textFieldDidEndEditing, this,
            [this](QLineEdit* field) { tableNameDidEndEditing(*field); });
    connect(name, &AlterTableLabelTextFieldDisclosureCell::disclosureButtonPressed, this,
            [this] { presentTablePicker(); });
    tableNameField_ = name->textField();
    table->setCellWidget({1, 4}, name);

    CMLabelSwitchCell* truncate =
        switchCell("TruncateTableBeforeImportCell", "Truncate Table Before Import", isTruncate_);
    // Red: it deletes the table's rows.
    truncate->titleLabel()->setStyleSheet(QStringLiteral("color: #ff3b30;"));
    table->setCellWidget({2, 0}, truncate);

    importCell_ = new DataExportButtonCell(localizedString("Import"));
    importCell_->setObjectName(QStringLiteral("ImportCell"));
    // The form can be rebuilt in the middle of an import, and the new button then has to start out
    // disabled like the one it replaces.
    importCell_->setEnabled(!isImporting_);
    connect(importCell_, &DataExportButtonCell::pressed, this, [this] { startImport(); });
    table->setCellWidget({3, 0}, importCell_);
}

void DataImportCSVTableViewController::didSelectRow(TableView& table, IndexPath indexPath) {
    table.deselectRow(indexPath);
    if (indexPath.section != 0) return;
    if (indexPath.row == 0)
        presentSourceKindPicker();
    else
        presentSourceEditor();
}

// --- Edits ---

void DataImportCSVTableViewController::endEditing() {
    // The fields are read directly instead of waiting for their signals, so the members are up to
    // date when this returns. If clearing the focus then makes a field report as well, the same
    // value is simply stored again.
    if (columnCountField_) columnCountDidEndEditing(*columnCountField_);
    if (tableNameField_) tableNameDidEndEditing(*tableNameField_);
    QWidget* focused = QApplication::focusWidget();
    // Focus is taken only from a widget inside this form; one in another window or screen keeps
    // it.
    if (focused && isViewLoaded() && view()->isAncestorOf(focused)) focused->clearFocus();
}

void DataImportCSVTableViewController::columnCountDidEndEditing(QLineEdit& field) {
    // For example " 12 " is trimmed to "12", stored as 12 and written back without the spaces.
    // "abc" and "-3" both end up as an empty field, though the first stores 0 and the second -3;
    // runImport treats both as no count.
    columnCount_ = parseColumnCount(field.text().trimmed().toStdString());
    // A rejected entry shows as empty, with the placeholder "Auto".
    const QString shown = columnCount_ >= 1 ? QString::number(columnCount_) : QString();
    // Written only when it differs, so a valid entry keeps its cursor and selection.
    if (field.text() != shown) field.setText(shown);
}

void DataImportCSVTableViewController::tableNameDidEndEditing(QLineEdit& field) {
    // Taken exactly as typed, spaces included, unlike the column count.
    tableName_ = field.text().toStdString();
}

void DataImportCSVTableViewController::labelSwitchCellValueChanged(CMLabelSwitchCell& cell, QCheckBox& switchButton) {
    // The switches share one delegate method and are told apart by object name, so these names
    // have to match the identifiers given in installCells. An unknown name changes nothing.
    const QString name = cell.objectName();
    if (name == QLatin1String("TransposeCell"))
        isTranspose_ = switchButton.isChecked();
    else if (name == QLatin1String("FirstLineIsHeaderCell"))
        firstLineIsHeader_ = switchButton.isChecked();
    else if (name == QLatin1String("TruncateTableBeforeImportCell"))
        isTruncate_ = switchButton.isChecked();
}

void DataImportCSVTableViewController::labelSegmentedControlCellSegmentedControlValueDidChange(
    LabelSegmentedControlCell&, CMSegmentedControl& control) {
    const int index = control.selectedSegmentIndex();
    // An index out of range keeps the last choice. This holds selectedDelimiterIndex_ within 0 to
    // 2, which runImport relies on when it indexes the delimiters array.
    if (index >= 0 && index < 3) selectedDelimiterIndex_ = index;
}

// --- Source ---

void DataImportCSVTableViewController::setSource(DataImportSource source) {
    importSource_ = std::move(source);
    updateQuickLookButton();
    // A full reload is needed because a new source can change the number of sections between 1 and
    // 4.
    reloadForm();
}

void DataImportCSVTableViewController::updateQuickLookButton() {
    if (!quickLookBarButtonItem_) return;
    // Text can be previewed even while it is empty; a file only once it has a URL.
    const bool enabled = importSource_.kind == DataImportSource::Kind::text || importSource_.url.has_value();
    quickLookBarButtonItem_->setEnabled(enabled);
}

void DataImportCSVTableViewController::presentSourceKindPicker() {
    auto* picker = new CMPopoverTableViewController;
    picker->setTitle(localizedString("Import From"));
    picker->setItems(DataImportSource::allKindLabels());
    picker->setSelectedItem(importSource_.kindLabel());
    picker->setEnableCancelItem(true);
    QPointer<DataImportCSVTableViewController> self(this);
    picker->didSelectedItem = [self](const std::string& label, std::size_t) {
        // Choosing the kind already in use keeps the source as it is, with its file or text; only
        // a different kind replaces it.
        if (!self || label == self->importSource_.kindLabel()) return;
        self->setSource(DataImportSource::fromKindLabel(label));
        // The new source's editor opens at once, once the picker has gone.
        DispatchQueue::main().async([self] {
            // Checked again, since the form may have been destroyed between the choice and this
            // later turn of the main queue.
            if (self) self->presentSourceEditor();
        });
    };
    auto* navigation = new NavigationController(picker);
    navigation->setModalPresentationStyle(ModalPresentationStyle::formSheet);
    present(navigation, true);
}

void DataImportCSVTableViewController::presentSourceEditor() {
    // A file is picked in the browser sheet and comes back through didPickURLs; text is edited on
    // a pushed page and comes back through csvTextViewControllerDidPickCSVText.
    if (importSource_.kind == DataImportSource::Kind::file) {
        if (BrowseFileListTabBarController* browser = BrowsePickerSheet::present(*this, BrowseGoal::pickCSV, this))
            browser->setTitle(importSource_.kindLabel());
        return;
    }
    auto* editor = new CSVTextViewController;
    editor->setPresetText(importSource_.text);
    editor->setDelegate(this);
    // Remembered so that the destructor can take the form back out as the editor's delegate.
    textEditor_ = editor;
    // Without a navigation controller nothing would take over the editor, so it is deleted at once
    // and textEditor_ turns null by itself.
    if (NavigationController* navigation = navigationController())
        navigation->pushViewController(editor, true);
    else
        delete editor;
}

void DataImportCSVTableViewController::didPickURLs(BrowseFileListTabBarController&,
                                                   const std::vector<std::filesystem::path>& urls) {
    if (urls.empty()) return;
    // Both the member and the field have to be emptied before setSource. That call ends editing,
    // which copies the field into tableName_, so clearing the member alone would bring the old
    // name back.
    tableName_.clear();
    if (tableNameField_) tableNameField_->clear();
    // Only the first picked file is used.
    setSource(DataImportSource::fromFile(urls.front()));
}

void DataImportCSVTableViewController::csvTextViewControllerDidPickCSVText(CSVTextViewController&,
                                                                           const std::string& text) {
    // Unlike picking a file, this keeps the table name already entered.
    setSource(DataImportSource::fromText(text));
}

std::shared_ptr<const QuickLookPreviewData> DataImportCSVTableViewController::previewData() const {
    if (importSource_.kind == DataImportSource::Kind::file) {
        if (importSource_.url) return std::make_shared<FilePreviewData>(*importSource_.url);
        // No file chosen yet: an empty text stands in, so the caller gets an object rather than
        // null.
        return std::make_shared<TextPreviewData>("");
    }
    return std::make_shared<ConcreateQuickLookPreviewData>(std::make_shared<TextPreviewData>(importSource_.text),
                                                           "csv");
}

void DataImportCSVTableViewController::renewTempPreviewItem() {
    // The base class makes the item first; its title is then changed on a local item, which has to
    // be set again to take effect.
    QuickLookPreviewBaseTableViewController::renewTempPreviewItem();
    CMQLPreviewItem item = tempPreviewItem();
    const std::string shown = importSource_.kind == DataImportSource::Kind::file
                                  ? (importSource_.url ? importSource_.url->filename().string() : std::string())
                                  : localizedString("CSV Text");
    item.previewItemTitle = localizedString("Quick Look") + " (" + shown + ")";
    setTempPreviewItem(std::move(item));
}

// --- Database ---

DataImportCSVTableViewController::OpenedDatabase DataImportCSVTableViewController::openDatabase(
    std::shared_ptr<CMLocalDatabase> database, const std::optional<std::filesystem::path>& url) {
    OpenedDatabase opened;
    // A database opened earlier is used again, and the URL matters only for the first opening.
    // With neither there is nothing to open, and the error goes back in the result.
    if (!database) {
        if (!url) {
            opened.error = SQLiteError{-1, "Invalid parameter"};
            return opened;
        }
        database = std::make_shared<CMLocalDatabase>(*url);
    }
    // Stored before the tables are loaded, so that even if loading fails the caller receives the
    // database and can reuse it on the next try.
    opened.database = database;
    std::optional<SQLiteError> error;
    database->reloadTablesAndViews(error);
    if (error) {
        opened.error = error;
        return opened;
    }
    // The blank entry comes first, so tables a and b give "", "a", "b". Picking it empties the
    // table name, which leaves the naming to the import.
    opened.tables.push_back("");
    for (const auto& table : database->tables()->tables()) opened.tables.push_back(table->name());
    return opened;
}

void DataImportCSVTableViewController::withOpenDatabase(const std::string& hudText, std::function<void()> then) {
    // The background step writes its result here and the UI step reads it. The database and URL
    // are copied into locals, so that the background step doesn't touch the form's members.
    auto opened = std::make_shared<OpenedDatabase>();
    auto database = database_;
    auto url = databaseURL;
    QPointer<DataImportCSVTableViewController> self(this);
    asyncExec(
        hudText, [opened, database, url] { *opened = openDatabase(database, url); },
        [self, opened, then = std::move(then)] {
            // Kept even when there is an error, which saves opening the database again next time.
            if (opened->database) self->database_ = opened->database;
            if (opened->error) {
                self->showAlert(localizedError(), messageOf(*opened->error));
                // A failed opening also ends an import that was waiting for it, as runImport won't
                // be reached to do so. The flag, the overlay and the button are put back here, or
                // the form would stay blocked.
                if (self->isImporting_) {
                    self->isImporting_ = false;
                    self->hideProgressHUD();
                    if (self->importCell_) self->importCell_->setEnabled(true);
                }
                return;
            }
            self->tables_ = opened->tables;
            if (then) then();
        });
}

void DataImportCSVTableViewController::presentTablePicker() {
    // Stores a name still being typed, so that the picker can mark it as the selected entry.
    endEditing();
    QPointer<DataImportCSVTableViewController> self(this);
    withOpenDatabase(std::string(), [self] {
        auto* picker = new CMPopoverTableViewController;
        picker->setTitle(localizedString("Table"));
        // The list was loaded just before this step runs, so tables added since the last opening
        // are included.
        picker->setItems(self->tables_);
        picker->setSelectedItem(self->tableName_);
        picker->setEnableCancelItem(true);
        picker->didSelectedItem = [self](const std::string& name, std::size_t) {
            if (!self) return;
            // The member and the field are both set, because the next endEditing copies the field
            // over the member.
            self->tableName_ = name;
            if (self->tableNameField_) self->tableNameField_->setText(QString::fromStdString(name));
        };
        auto* navigation = new NavigationController(picker);
        navigation->setModalPresentationStyle(ModalPresentationStyle::formSheet);
        self->present(navigation, true);
    });
}

// --- Import ---

void DataImportCSVTableViewController::startImport() {
    // One import at a time: the form stays blocked until the engine has answered.
    if (isImporting_ || dataImporter_->isImporting()) return;
    // Has to precede runImport, which reads the members and not the fields.
    endEditing();
    // Set before the database is opened, so a second press is turned away during that time too,
    // when the engine itself isn't importing yet.
    isImporting_ = true;
    if (importCell_) importCell_->setEnabled(false);
    showProgressHUD(localizedString("Importing..."));
    QPointer<DataImportCSVTableViewController> self(this);
    withOpenDatabase(localizedString("Importing..."), [self] { self->runImport(); });
}

void DataImportCSVTableViewController::runImport() {
    // The index comes from the segmented control; the initial 1 gives the comma.
    const CSVDelimiter delimiter = delimiters[selectedDelimiterIndex_];
    // A count below 1 is passed on as no value, so 4 stays 4 while 0 becomes nullopt.
    const std::optional<std::int64_t> count =
        columnCount_ >= 1 ? std::optional<std::int64_t>(columnCount_) : std::nullopt;
    // A file from outside the documents folder is kept among the bookmarked files and the recents.
    if (importSource_.kind == DataImportSource::Kind::file && importSource_.url &&
        !urlIsInsideDocumentsDirectory(*importSource_.url))
        CMExternalFilesManager::shared().addExternalURL(*importSource_.url, true);
    // Reached only after withOpenDatabase has succeeded, so database_ is set by now.
    DataImportCSVSettings settings(importSource_, isTranspose_, firstLineIsHeader_, count, delimiter, tableName_,
                                   database_, isTruncate_);
    QPointer<DataImportCSVTableViewController> self(this);
    // Held weakly, because an engine that stored a callback owning itself would never be freed.
    std::weak_ptr<DataImportCSV> engine = dataImporter_;
    dataImporter_->importUsingCSVReader(std::move(settings),
                                        [self, engine](std::int64_t recordCount, const std::string& tableName,
                                                       const std::optional<SQLiteError>& error) {
                                            // If the engine is gone by now, the warning is just
                                            // empty and the result is still reported.
                                            auto importer = engine.lock();
                                            std::string warning = importer ? importer->warning() : std::string();
                                            // Called on the main queue; the screen may be gone by then.
                                            if (self) self->importDidFinish(recordCount, tableName, error, warning);
                                        });
}

void DataImportCSVTableViewController::importDidFinish(std::int64_t recordCount, const std::string& tableName,
                                                       const std::optional<SQLiteError>& error,
                                                       const std::string& warning) {
    // Cleared before the error is looked at, so that the form can be used again after a failed
    // import too.
    isImporting_ = false;
    hideProgressHUD();
    if (importCell_) importCell_->setEnabled(true);
    // On failure the form keeps its values, which lets the person correct them and try again.
    if (error) {
        showAlert(localizedError(), messageOf(*error));
        return;
    }
    std::string message = DataImportCSV::csvImportFinishedMessage(recordCount, tableName);
    // A warning doesn't make the import a failure; it is added below the success message after a
    // blank line.
    if (!warning.empty()) message += "\n\n" + warning;
    showAlert(DataImportCSV::csvImportFinishedTitle(), message);
    tableName_ = tableName;
    // The field has to be set before reloadForm, whose endEditing would otherwise copy the old
    // text back over the name the import reported.
    if (tableNameField_) tableNameField_->setText(QString::fromStdString(tableName));
    reloadForm();
    // Refreshes the picker's list, which may lack a table that the import has just made.
    reloadTableNames();
    // The import ran in one transaction: having finished, it made a table or changed the rows
    // (and with them the count) of one, which the sidebar lists again either way.
    if (schemaDidChange) schemaDidChange();
}

// An empty step is passed: storing the new names in tables_ is all that is wanted, and
// withOpenDatabase does that before it tests for a step to run.
void DataImportCSVTableViewController::reloadTableNames() { withOpenDatabase(std::string(), {}); }

}  // namespace cobblemere
