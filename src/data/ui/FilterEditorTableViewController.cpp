/*
 * Edits a filter held as a tree of conditions and stored as JSON in a text document. Opening the
 * document decodes its text into the tree, and the table is drawn from the tree with one section
 * per top-level node. Row controls call back with their cell, which is traced to its position and
 * then to its node; most changes then rebuild the rows. Apply encodes the tree, saves it through
 * the document and hands the file and tree to the caller, at once or after a conflict is settled.
 * The columns and the document must be set before the view loads.
 */
#include "data/ui/FilterEditorTableViewController.h"

#include <QApplication>
#include <QLayout>
#include <QTreeWidget>
#include <QTreeWidgetItem>
#include <any>
#include <utility>

#include "browser/ui/BrowseFileListTabBarController.h"
#include "browser/ui/CMFileOpener.h"
#include "data/FilterExpressionPersistence.h"
#include "data/TemporaryFilterFile.h"
#include "data/ui/FieldsMenu.h"
#include "data/ui/FilterSaving.h"
#include "data/ui/LogicCompoundMenu.h"
#include "data/ui/OperatorsMenu.h"
#include "foundation/CobblemereConstants.h"
#include "foundation/FileUtilities.h"
#include "foundation/ui/CMPopoverTableViewController.h"
#include "foundation/ui/DocumentConflictAlert.h"
#include "foundation/ui/ViewControllerSeams.h"
#include "platform/LocalizedString.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/UnsavedChangesAlert.h"

namespace cobblemere {

// The editor's column names, handed to the tree (which holds its data source weakly).
class FilterEditorTableViewController::Fields : public FilterExpressionDataSource {
public:
    explicit Fields(const FilterEditorTableViewController* editor) : editor(editor) {}
    // Reads the editor's columns at the time of the call, so the tree sees later changes to them;
    // once the editor is gone the list is empty.
    std::vector<std::string> filterExpressionFields() const override {
        return editor ? editor->fields : std::vector<std::string>{};
    }
    // Not owned. The editor's destructor sets it to null, because the tree is also handed to the
    // apply handler and can outlive the editor.
    const FilterEditorTableViewController* editor;
};

FilterEditorTableViewController::FilterEditorTableViewController(QObject* parent)
    : TableViewController(parent), fieldsSource_(std::make_shared<Fields>(this)) {}

FilterEditorTableViewController::~FilterEditorTableViewController() {
    fieldsSource_->editor = nullptr;
    if (textDocument_) {
        // Detached before closing, so that close() cannot call back into an editor that is being
        // destroyed. A delegate that someone else has set is left alone.
        if (textDocument_->delegate() == this) textDocument_->setDelegate(nullptr);
        textDocument_->close();
        // A new filter closed before anything was applied leaves no empty file behind; one that
        // was applied (and so holds its tree) stays for the screen that uses it.
        std::error_code error;
        const auto& url = textDocument_->fileURL();
        // The error_code overloads keep a missing or unreadable file from throwing inside the
        // destructor; such a file is simply left alone.
        if (std::filesystem::is_regular_file(url, error) && std::filesystem::file_size(url, error) == 0 && !error)
            removeTemporaryFilterFile(url);
    }
}

// Moves the delegate role from the old document to the new one. It neither closes the old nor
// opens the new: the caller does both. Null is accepted and leaves the editor without a document.
void FilterEditorTableViewController::setTextDocument(std::shared_ptr<CMTextDocument> document) {
    if (textDocument_ && textDocument_->delegate() == this) textDocument_->setDelegate(nullptr);
    textDocument_ = std::move(document);
    if (textDocument_) textDocument_->setDelegate(this);
}

// A filter counts as unnamed as long as its file lies in the temporary directory; no separate flag
// is kept. Without a document the answer is false.
bool FilterEditorTableViewController::isUnnamed() const {
    return textDocument_ && urlIsInsideTemporaryDirectory(textDocument_->fileURL());
}

void FilterEditorTableViewController::viewDidLoad() {
    TableViewController::viewDidLoad();
    setTitle("");
    tableView()->setAllowsSelection(false);
    tableView()->treeWidget()->setHeaderHidden(true);
    // The rows' own controls take the keyboard; the list shows no current row of its own.
    tableView()->treeWidget()->setFocusPolicy(Qt::NoFocus);
    // The handlers below hold a QPointer, which turns null when the editor is destroyed, so a late
    // call does nothing.
    QPointer<FilterEditorTableViewController> self(this);
    navigationItem().setLeftBarButtonItem(new BarButtonItem(
        BarButtonItem::SystemItem::cancel,
        [self] {
            if (self) self->cancelPressed();
        },
        this));
    // With no columns to choose from, the editor stays read-only. This runs before the document
    // opens, so the title set on loading already knows whether to add the read-only mark.
    setEditingEnabled(!fields.empty());
    if (!textDocument_) {
        setTitle(localizedString("Filter"));
        return;
    }
    // The tree is built only once the document is open; until then the table has no sections.
    textDocument_->open([self](bool success) {
        if (!self) return;
        if (success)
            self->reloadFilterFromDocument();
        else
            self->setTitle(localizedString("Filter"));
    });
}

void FilterEditorTableViewController::viewWillAppear() {
    TableViewController::viewWillAppear();  // the first showing reloads the rows
    // Must follow the base call: reloading the rows drops the widgets set on them, so they are put
    // in again here.
    installCells();
}

// Rebuilds title, tree, baseline and rows from the document's text. It runs after opening, after
// saving under a new name and on real-time updates, and each successful run replaces the whole
// tree.
void FilterEditorTableViewController::reloadFilterFromDocument() {
    if (!textDocument_) return;
    const auto& url = textDocument_->fileURL();
    // An unnamed filter shows as "* Untitled". A directory keeps its full name, while a file loses
    // its last extension, so "a.b" shows as "a".
    std::string title = isUnnamed() ? "* " + localizedString("Untitled")
                                    : (std::filesystem::is_directory(url) ? url.filename() : url.stem()).string();
    if (!allowEdit_) title += " " + localizedString("(Read-only)");
    setTitle(title);

    std::optional<SQLiteError> error;
    auto root = FilterExpression::fromJSONText(textDocument_->text(), error);
    if (!root) {
        // Set before editing is switched off, and kept so that a later request to enable editing
        // is refused. Otherwise Apply could write a tree over text that could not be read.
        readFailed_ = true;
        setEditingEnabled(false);
        showAlert(localizedString("Error"), error ? error->errorDescription : localizedString("Invalid File Format."));
        return;
    }
    readFailed_ = false;
    filterExpression_ = root;
    root->setDataSource(fieldsSource_);
    // Empty text is a new filter, not an error: it starts with one blank condition to fill in.
    if (textDocument_->text().empty()) {
        root->reset();
        root->appendNewChild();
    }
    // The baseline is taken after the blank condition was added, so a new filter that nobody
    // touched does not count as changed.
    appliedText_ = encodedTree();
    reloadTable();
}

// The tree as the JSON text that Apply would write, or nullopt when there is no tree or it cannot
// be encoded. Errors are swallowed here because this is only used for comparing; Apply encodes for
// itself and reports them.
std::optional<std::string> FilterEditorTableViewController::encodedTree() const {
    if (!filterExpression_) return std::nullopt;
    try {
        return FilterExpressionPersistence::fromExpression(*filterExpression_).encodeToJSONString();
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Compares encoded texts instead of tracking edits, so typing a character and deleting it again
// leaves nothing unapplied. A tree that no longer encodes differs from a baseline that did, and so
// counts as changed. A read-only editor has no changes to lose.
bool FilterEditorTableViewController::hasUnappliedChanges() const {
    return allowEdit_ && filterExpression_ && encodedTree() != appliedText_;
}

void FilterEditorTableViewController::confirmLeavingOwnWork(std::function<void(bool mayLeave)> answered) {
    if (QWidget* focused = QApplication::focusWidget(); focused && view()->isAncestorOf(focused)) focused->clearFocus();
    QPointer<FilterEditorTableViewController> self(this);
    const std::string name =
        isUnnamed() || !textDocument_ ? localizedString("Untitled") : textDocument_->fileURL().stem().string();
    // The first handler applies and then reports whether the work is done. It answers false while
    // changes remain, as after a failed encoding or a conflict still waiting, and true when
    // applying has already destroyed the editor.
    presentUnsavedChangesAlert(*this, localizedString("Filter: ") + name,
                               {[self] {
                                    if (!self) return false;
                                    self->applyPressed();
                                    return !self || !self->hasUnappliedChanges();
                                },
                                {},
                                std::move(answered),
                                {}});
}

// Enabling is a request: it is granted only with columns to choose from and a filter that was
// read. The buttons are built anew on each call, and the rows are reloaded because both their
// number and their enabled controls depend on allowEdit_.
void FilterEditorTableViewController::setEditingEnabled(bool enabled) {
    QPointer<FilterEditorTableViewController> self(this);
    BarButtonItem* oldApply = applyButton_;
    BarButtonItem* oldMore = moreButton_;
    if (enabled && !fields.empty() && !readFailed_) {
        allowEdit_ = true;
        auto* apply = new BarButtonItem(
            localizedString("Apply"),
            [self] {
                if (self) self->applyPressed();
            },
            this);
        apply->setStyle(BarButtonItem::Style::done);
        auto* more = new BarButtonItem(
            "⋯",
            [self] {
                if (self) self->morePressed();
            },
            this);
        more->setAccessibleName(localizedString("More"));
        navigationItem().setRightBarButtonItems({more, apply});
        applyButton_ = apply;
        moreButton_ = more;
    } else {
        allowEdit_ = false;
        navigationItem().setRightBarButtonItems({});
        applyButton_ = nullptr;
        moreButton_ = nullptr;
    }
    // The old buttons go only after the bar has its new set, and by deleteLater, since one of them
    // may still be running its handler.
    if (oldApply) oldApply->deleteLater();
    if (oldMore) oldMore->deleteLater();
    reloadTable();
}

// Section 0 holds "Reset Filter", sections 1 to n the top-level nodes, and n + 1 the last "Add
// Filter". With 2 nodes the index is 3. Without a tree it is 0, which is no usable section, so
// callers check the tree first.
int FilterEditorTableViewController::addFilterSectionIndex() const {
    return filterExpression_ ? static_cast<int>(filterExpression_->numberOfRows()) + 1 : 0;
}

// Section s shows top-level row s - 1, so section 1 is row 0. The two button sections and anything
// out of range give null.
std::shared_ptr<FilterExpression> FilterEditorTableViewController::expressionForSection(int section) const {
    if (!filterExpression_ || section < 1 || section >= addFilterSectionIndex()) return nullptr;
    return filterExpression_->expressionAtRow(static_cast<std::size_t>(section - 1));
}

// The add row comes straight after a section's conditions: if the node reports 3 rows, they are
// rows 0 to 2 and the add row is 3.
bool FilterEditorTableViewController::isAddFilterRow(IndexPath indexPath) const {
    auto section = expressionForSection(indexPath.section);
    return section && indexPath.row == static_cast<int>(section->numberOfRows());
}

// Null for every row that is not a condition, which is how the other methods tell conditions from
// button rows.
std::shared_ptr<FilterExpression> FilterEditorTableViewController::expressionAt(IndexPath indexPath) const {
    auto section = expressionForSection(indexPath.section);
    if (!section || indexPath.row < 0 || indexPath.row >= static_cast<int>(section->numberOfRows())) return nullptr;
    return section->expressionAtRow(static_cast<std::size_t>(indexPath.row));
}

int FilterEditorTableViewController::numberOfSections(TableView&) {
    // One more than the last index: 2 top-level nodes give sections 0 to 3, so 4. Without a tree
    // the table is empty.
    return filterExpression_ ? addFilterSectionIndex() + 1 : 0;
}

int FilterEditorTableViewController::numberOfRows(TableView&, int section) {
    // A read-only editor keeps the two button sections but gives them no rows, so the numbering of
    // the conditions does not shift.
    if (section == 0 || section == addFilterSectionIndex()) return allowEdit_ ? 1 : 0;
    auto node = expressionForSection(section);
    return node ? static_cast<int>(node->numberOfRows()) + (allowEdit_ ? 1 : 0) : 0;
}

// Only a placeholder: installCells() lays the real widget over each row.
TableViewCell FilterEditorTableViewController::cellForRow(TableView&, IndexPath) {
    TableViewCell cell;
    cell.selectable = false;
    return cell;
}

// Only conditions in an editable filter offer Delete. The path is looked up again when the action
// runs, so one that no longer leads to a condition does nothing.
std::vector<ContextAction> FilterEditorTableViewController::contextActions(TableView&, IndexPath indexPath) {
    if (!allowEdit_ || !expressionAt(indexPath)) return {};
    QPointer<FilterEditorTableViewController> self(this);
    return {{localizedString("Delete"),
             [self, indexPath] {
                 if (self) self->deleteCondition(indexPath);
             },
             true}};
}

// Before the view is loaded there is nothing to draw, and the first showing installs the rows.
// Reloading discards the row widgets, so both steps belong together.
void FilterEditorTableViewController::reloadTable() {
    if (!isViewLoaded()) return;
    tableView()->reloadData();
    installCells();
}

// Gives each row its widget: a condition cell where the path leads to a node, else a button row.
// It reads the tree and changes nothing in it, so it can be run again after every reload.
void FilterEditorTableViewController::installCells() {
    TableView* table = tableView();
    QPointer<FilterEditorTableViewController> self(this);
    for (int section = 0; section < table->numberOfSections(); ++section) {
        for (int row = 0; row < table->numberOfRows(section); ++row) {
            const IndexPath path{section, row};
            QTreeWidgetItem* item = table->item(path);
            if (!item) continue;
            QWidget* widget = nullptr;
            if (auto node = expressionAt(path)) {
                auto* cell = new FilterCell;
                // Section 1, row 0 is the very first condition of the filter.
                const bool first = section == 1 && row == 0;
                cell->logicCompoundButton()->setText(
                    node->logicCompoundOperator() == FilterLogicCompoundOperator::none
                        ? QString()
                        : QString::fromStdString(cobblemere::title(node->logicCompoundOperator())));
                cell->logicCompoundButton()->setEnabled(allowEdit_ && !first);
                // The first condition joins nothing: its blank button is not drawn, its room kept
                // so that the conditions line up.
                if (first) {
                    QSizePolicy keepRoom = cell->logicCompoundButton()->sizePolicy();
                    keepRoom.setRetainSizeWhenHidden(true);
                    cell->logicCompoundButton()->setSizePolicy(keepRoom);
                    cell->logicCompoundButton()->hide();
                }
                cell->fieldButton()->setText(QString::fromStdString(node->field()));
                cell->fieldButton()->setEnabled(allowEdit_);
                cell->operatorButton()->setText(QString::fromStdString(cobblemere::title(node->expressionOperator())));
                cell->operatorButton()->setEnabled(allowEdit_);
                cell->valueTextField()->setText(QString::fromStdString(node->value()));
                const auto op = node->expressionOperator();
                // IS NULL and IS NOT NULL take no value to compare with, so the field is closed
                // for them.
                cell->valueTextField()->setEnabled(allowEdit_ && op != FilterOperator::isNull &&
                                                   op != FilterOperator::isNotNull);
                // Children sit indented under the condition that heads their section.
                if (row > 0) cell->layout()->setContentsMargins(36, 3, 8, 3);
                // Set after the controls are filled, so the delegate hears only from a finished
                // row.
                cell->setDelegate(this);
                widget = cell;
            } else if (section == 0) {
                widget = new FilterButtonCell(QString::fromStdString(localizedString("Reset Filter")), [self] {
                    if (self) self->resetPressed();
                });
            } else {
                // What is left is the add row of a group or the last section. The button keeps its
                // own path, and addFilter() decides from it where the new condition goes.
                auto* add = new FilterButtonCell(QString::fromStdString(localizedString("Add Filter")), [self, path] {
                    if (self) self->addFilter(path);
                });
                // A section's own row adds to its group, in line with the group's children; the
                // last one adds a condition, which heads a group of its own. A reader tells them
                // apart by what they add.
                if (section != addFilterSectionIndex()) {
                    add->layout()->setContentsMargins(36, 3, 8, 3);
                    add->titleButton()->setAccessibleName(
                        QString::fromStdString(localizedFormat("Add Filter to Group %@", {std::to_string(section)})));
                } else {
                    add->titleButton()->setAccessibleName(QString::fromStdString(localizedString("Add Filter Group")));
                }
                widget = add;
            }
            item->setText(0, {});
            item->setFirstColumnSpanned(true);
            // Taken after the margins were set, so the row gets the height its widget needs. The
            // tree widget owns the widget from the next call on.
            item->setSizeHint(0, widget->sizeHint());
            table->treeWidget()->setItemWidget(item, 0, widget);
        }
    }
}

// Null when the row does not exist or holds a button row, as the cast then fails. The const_cast
// is there only to reach tableView(); nothing is changed.
FilterCell* FilterEditorTableViewController::filterCell(IndexPath indexPath) const {
    auto* self = const_cast<FilterEditorTableViewController*>(this);
    QTreeWidgetItem* item = self->tableView()->item(indexPath);
    return item ? qobject_cast<FilterCell*>(self->tableView()->treeWidget()->itemWidget(item, 0)) : nullptr;
}

// Cells do not know their place, so the table is searched for the same pointer. A cell that a
// reload has replaced is not found and gives nullopt, and the callers then do nothing.
std::optional<IndexPath> FilterEditorTableViewController::indexPathForCell(const FilterCell& cell) const {
    auto* self = const_cast<FilterEditorTableViewController*>(this);
    TableView* table = self->tableView();
    for (int section = 0; section < table->numberOfSections(); ++section)
        for (int row = 0; row < table->numberOfRows(section); ++row)
            if (filterCell({section, row}) == &cell) return IndexPath{section, row};
    return std::nullopt;
}

void FilterEditorTableViewController::addFilter(IndexPath indexPath) {
    if (!allowEdit_ || !filterExpression_) return;
    // With 2 top-level nodes, a path in section 3 appends a new top-level node, while the add row
    // of section 1 appends a child to the first one. Other paths are ignored, so a path from
    // before a change adds nothing to a condition row.
    if (indexPath.section == addFilterSectionIndex()) {
        filterExpression_->appendNewChild();
    } else if (isAddFilterRow(indexPath)) {
        expressionForSection(indexPath.section)->appendNewChild();
    } else {
        return;
    }
    reloadTable();
}

void FilterEditorTableViewController::deleteCondition(IndexPath indexPath) {
    if (!allowEdit_) return;
    // The shared pointer keeps the node alive while it is being taken out of its parent.
    auto node = expressionAt(indexPath);
    if (!node) return;
    node->removeFromParent();
    reloadTable();
}

void FilterEditorTableViewController::resetPressed() {
    if (!allowEdit_ || !filterExpression_) return;
    // Leaves one blank condition, the same start as a new filter. Only the tree changes; the
    // document gets it on Apply.
    filterExpression_->reset();
    filterExpression_->appendNewChild();
    reloadTable();
}

// Shared by the three choice menus: wraps the picker in a navigation controller and shows it as a
// popover pointing at the pressed button.
void FilterEditorTableViewController::presentPicker(CMPopoverTableViewController* picker, QWidget* anchor) {
    picker->setEnableCancelItem(true);
    auto* navigation = new NavigationController(picker);
    navigation->setModalPresentationStyle(ModalPresentationStyle::popover);
    navigation->popoverPresentation().sourceView = anchor;
    present(navigation, true);
}

// The way from a pressed cell to its node. Null when read-only or when the cell is no longer in
// the table, so the button handlers can stop on one test.
std::shared_ptr<FilterExpression> FilterEditorTableViewController::editableExpression(const FilterCell& cell) const {
    if (!allowEdit_) return nullptr;
    auto path = indexPathForCell(cell);
    return path ? expressionAt(*path) : nullptr;
}

// Starts no timer: it returns a function that reloads when called. The menus call it after
// changing the node, and it does nothing if the editor is gone by then.
std::function<void()> FilterEditorTableViewController::reloadLater() {
    QPointer<FilterEditorTableViewController> self(this);
    return [self] {
        if (self) self->reloadTable();
    };
}

void FilterEditorTableViewController::logicCompoundButtonPressed(FilterCell& cell) {
    auto node = editableExpression(cell);
    // The very first condition has no logic word to choose.
    if (!node || node == expressionAt({1, 0})) return;
    auto* menu = new LogicCompoundMenu;
    menu->setTitle(localizedString("Logic"));
    menu->selectedOperator = node->logicCompoundOperator();
    // The handler owns a share of the node, so a choice made after the condition left the tree
    // still writes to a live object.
    menu->didSelectOperator = [node, reload = reloadLater()](FilterLogicCompoundOperator op) {
        node->setLogicCompoundOperator(op);
        reload();
    };
    presentPicker(menu, cell.logicCompoundButton());
}

void FilterEditorTableViewController::fieldButtonPressed(FilterCell& cell) {
    auto node = editableExpression(cell);
    if (!node) return;
    auto* menu = new FieldsMenu;
    menu->setTitle(localizedString("Fields"));
    // The menu gets its own copy of the columns, in the editor's order, and the node's present
    // field to mark.
    menu->fields = fields;
    menu->selectedField = node->field();
    menu->didSelectField = [node, reload = reloadLater()](const std::string& field) {
        node->setField(field);
        reload();
    };
    presentPicker(menu, cell.fieldButton());
}

void FilterEditorTableViewController::operatorButtonPressed(FilterCell& cell) {
    auto node = editableExpression(cell);
    if (!node) return;
    auto* menu = new OperatorsMenu;
    menu->setTitle(localizedString("Operators"));
    menu->selectedOperator = node->expressionOperator();
    menu->didSelectOperator = [node, reload = reloadLater()](FilterOperator op) {
        // The reload that follows is needed for the value field too, which shows the node's value
        // and opens or closes with the operator.
        node->setExpressionOperator(op);  // IS NULL and IS NOT NULL empty the value
        reload();
    };
    presentPicker(menu, cell.operatorButton());
}

// Each keystroke goes straight into the node. The table is not reloaded, because that would
// replace the very field being typed in. There is no allowEdit_ test here, as the field is
// disabled in a read-only editor.
void FilterEditorTableViewController::valueTextFieldEditingChanged(FilterCell& cell) {
    auto path = indexPathForCell(cell);
    if (!path) return;
    if (auto node = expressionAt(*path)) node->setValue(cell.valueTextField()->text().toStdString());
}

void FilterEditorTableViewController::deleteRequested(FilterCell& cell) {
    // deleteCondition() tests allowEdit_ itself, so the key does nothing in a read-only filter.
    if (auto path = indexPathForCell(cell)) deleteCondition(*path);
}

void FilterEditorTableViewController::morePressed() {
    auto* sheet = new AlertController("", std::nullopt, AlertController::Style::actionSheet);
    QPointer<FilterEditorTableViewController> self(this);
    sheet->addAction({localizedString("Open") + "...", AlertAction::Style::defaultStyle, [self] {
                          if (self && self->openDidPressed) self->openDidPressed();
                      }});
    // Save is offered only while the filter is still unnamed; one with its own file is written by
    // Apply.
    if (isUnnamed()) {
        sheet->addAction({localizedString("Save") + "...", AlertAction::Style::defaultStyle, [self] {
                              if (self) self->promptSaveFilter();
                          }});
    }
    sheet->addAction({localizedString("Cancel"), AlertAction::Style::cancel, {}});
    sheet->setModalPresentationStyle(ModalPresentationStyle::popover);
    sheet->popoverPresentation().barButtonItem = moreButton_;
    present(sheet, true);
}

// Encodes the tree, passes it to the document and saves. The apply handler runs only after a
// successful save: from here, or from the conflict alert when the user keeps this version.
void FilterEditorTableViewController::applyPressed() {
    if (!allowEdit_ || !filterExpression_ || !textDocument_) return;
    if (QWidget* focused = QApplication::focusWidget(); focused && view()->isAncestorOf(focused)) focused->clearFocus();
    std::string text;
    try {
        // Encoded before the document is touched, so a tree that cannot be encoded leaves the
        // document's text as it was.
        text = FilterExpressionPersistence::fromExpression(*filterExpression_).encodeToJSONString();
    } catch (const std::exception& error) {
        showAlert(localizedString("Error"), error.what());
        return;
    }
    // Through the document: it writes atomically, tells the other editors of the file, and does
    // not take its own write for a change made elsewhere.
    textDocument_->postContentUpdated(std::move(text), false);
    // Set before save(), because the conflict callback clears it when no alert could be shown.
    // Setting it afterwards would undo that and leave an Apply waiting for an answer that never
    // comes.
    applyWaitsForConflict_ = true;
    if (!textDocument_->save()) {
        // A failed write was reported; a conflict waits for the user's choice.
        if (!textDocument_->isInConflict()) applyWaitsForConflict_ = false;
        return;
    }
    finishApply();
}

// The second half of Apply, reached once the file holds this tree. It renews the baseline, closes
// the editor and runs the apply handler.
void FilterEditorTableViewController::finishApply() {
    applyWaitsForConflict_ = false;
    if (!textDocument_ || !filterExpression_) return;
    appliedText_ = encodedTree();
    // Copies, since dismissing may destroy the editor; from there on only locals are used.
    const auto url = textDocument_->fileURL();
    const auto root = filterExpression_;
    // Closed first, so that the keyboard is back on the screen that applies the filter before
    // that screen starts loading.
    // An editor shown other than presented has nothing to close and applies at once.
    auto applied = std::make_shared<decltype(expressionDidApplied)>(expressionDidApplied);
    // Both the closing callback and the line after it try to run the handler. They share one copy,
    // and exchange empties it on first use, so it runs once whichever comes first.
    dismiss(true, [applied, url, root] {
        if (auto run = std::exchange(*applied, nullptr)) run(url, root);
    });
    if (auto run = std::exchange(*applied, nullptr)) run(url, root);
}

// Nothing is encoded or posted here, so changes that were not applied do not reach the document.
void FilterEditorTableViewController::cancelPressed() {
    if (QWidget* focused = QApplication::focusWidget(); focused && view()->isAncestorOf(focused)) focused->clearFocus();
    dismiss(true);
}

void FilterEditorTableViewController::promptSaveFilter(const std::string& presetName) {
    presentSaveFilterPrompt(*this, this, presetName);
}

void FilterEditorTableViewController::showSaveNameError(const std::string& message, const std::string& name) {
    presentSaveFilterNameError(*this, this, message, name);
}

void FilterEditorTableViewController::didPickURLs(BrowseFileListTabBarController& browser,
                                                  const std::vector<std::filesystem::path>& urls) {
    // The name chosen earlier travels with the browser in userInfo. If it is missing, an empty
    // std::any is passed and savedFilterName() settles the name.
    const auto it = browser.userInfo.find("FileName");
    saveFilterFile(urls, savedFilterName(it != browser.userInfo.end() ? it->second : std::any()));
}

void FilterEditorTableViewController::didCancel(BrowseFileListTabBarController&) {}

// Writes the tree to a new file in the first picked location and moves the editor over to it. The
// old document is let go only after the write has succeeded, so a failure leaves the editor where
// it was.
void FilterEditorTableViewController::saveFilterFile(const std::vector<std::filesystem::path>& urls,
                                                     const std::string& name) {
    if (urls.empty() || !filterExpression_) return;
    std::string text;
    try {
        text = FilterExpressionPersistence::fromExpression(*filterExpression_).encodeToJSONString();
    } catch (const std::exception& failure) {
        showAlert(localizedString("Error"), failure.what());
        return;
    }
    const auto target = writeNewFilterFile(*this, this, urls.front(), name, text);
    if (!target) return;
    if (textDocument_) {
        // Detached first, so closing the old document does not reach the editor while it changes
        // over.
        textDocument_->setDelegate(nullptr);
        textDocument_->close();
    }
    setTextDocument(CMTextDocument::make(*target));
    QPointer<FilterEditorTableViewController> self(this);
    // Reading the new file back renews the title, the tree and the baseline, so the saved state
    // counts as applied.
    textDocument_->open([self](bool success) {
        if (!self) return;
        if (success)
            self->reloadFilterFromDocument();
        else
            self->setTitle(localizedString("Filter"));
    });
}

// May still be refused: without columns, or after a failed read, setEditingEnabled() keeps the
// editor read-only.
void FilterEditorTableViewController::textDocumentDidEnableEditing(CMTextDocument&) { setEditingEnabled(true); }

void FilterEditorTableViewController::textDocumentDidDisableEditing(CMTextDocument&) { setEditingEnabled(false); }

void FilterEditorTableViewController::textDocumentDidUpdateContent(CMTextDocument&, bool isRealTime) {
    // Other updates leave the tree as it stands.
    if (isRealTime) reloadFilterFromDocument();
}

void FilterEditorTableViewController::textDocumentDidFail(CMTextDocument&, const CMTextDocumentFailure& failure, bool) {
    showAlert(localizedString("Error"), failure.description);
}

void FilterEditorTableViewController::textDocumentDidDetectConflict(CMTextDocument& document) {
    std::weak_ptr<CMTextDocument> weak = document.shared_from_this();
    QPointer<FilterEditorTableViewController> self(this);
    // Taking the file drops a waiting Apply; keeping this version completes it, but only if the
    // conflict was resolved and the document is still the editor's own, since saving under a new
    // name can replace it. The last handler just drops it. The weak pointer keeps the alert from
    // holding the document open.
    const bool shown =
        presentDocumentConflictAlert(*this, document.fileURL().filename().string(),
                                     {[weak, self] {
                                          if (self) self->applyWaitsForConflict_ = false;
                                          if (auto d = weak.lock()) d->resolveConflictTakingFile();
                                      },
                                      [weak, self] {
                                          auto d = weak.lock();
                                          if (!d || !d->resolveConflictKeepingMine()) return;
                                          if (self && self->applyWaitsForConflict_ && d == self->textDocument_)
                                              self->finishApply();
                                      },
                                      [self] {
                                          if (self) self->applyWaitsForConflict_ = false;
                                      }});
    // With no alert there will be no answer, so the Apply must not stay pending.
    if (!shown) applyWaitsForConflict_ = false;
}

void FilterEditorTableViewController::presentEditor(ViewController& host, FilterEditorRequest request) {
    auto* editor = new FilterEditorTableViewController;
    // Columns and document go in before presenting, because viewDidLoad() reads both.
    editor->fields = std::move(request.fields);
    editor->setTextDocument(CMTextDocument::make(request.fileURL));
    if (auto applied = std::move(request.expressionDidApplied)) {
        editor->expressionDidApplied = [applied](const std::filesystem::path& url,
                                                 const std::shared_ptr<FilterExpression>& root) {
            // The tree travels as std::any so that the request need not name its type. The
            // receiver must cast to exactly std::shared_ptr<FilterExpression>.
            applied(url, std::any(root));
        };
    }
    editor->openDidPressed = std::move(request.openDidPressed);
    auto* navigation = new NavigationController(editor);
    navigation->setModalPresentationStyle(ModalPresentationStyle::pageSheet);
    host.present(navigation, true);
}

void FilterEditorTableViewController::registerFileOpener() {
    CMFileOpener::registerOpener(CobblemereConstants::filterTypeIdentifier(),
                                 [](ViewController& presenter, const std::filesystem::path& url) {
                                     // No columns are set on this way in, so a filter opened as a
                                     // file is shown read-only.
                                     auto* editor = new FilterEditorTableViewController;
                                     editor->setTextDocument(CMTextDocument::make(url));
                                     CMFileOpener::presentFullScreen(new NavigationController(editor), presenter);
                                 });
}

}  // namespace cobblemere
