/*
 * Edits one column of the table model through a form of one section, writing each change straight
 * into the model. Rows are described by a list of items whose identifiers tie everything together:
 * cellWidget picks the widget and connects its signals by identifier, and configure fills it from
 * the model. Handlers and pickers change the model first and then refresh the affected rows, so
 * the form shows what the model holds. The field, its key column and its single-column UNIQUE are
 * looked up again for each use, since renames, switches and reloads can change them between
 * events.
 */
#include "designer/ui/AlterTableEditFieldTableViewController.h"

#include <QApplication>

#include <QCheckBox>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>

#include "designer/ui/DesignerSupport.h"
#include "foundation/LocalizedTexts.h"
#include "foundation/ui/AlterTableGeneratedColumnCell.h"
#include "foundation/ui/AlterTableLabelButtonCell.h"
#include "foundation/ui/AlterTableLabelSwitchButtonCell.h"
#include "foundation/ui/AlterTableLabelTextFieldCell.h"
#include "foundation/ui/AlterTableLabelTextFieldDisclosureCell.h"
#include "foundation/ui/AlterTablePrimaryKeyCell.h"
#include "platform/LocalizedString.h"
#include "platform/ui/NavigationController.h"
#include "sql/ColumnDataTypes.h"
#include "sql/SQLKeywordLists.h"

namespace cobblemere {

namespace {

// SQLite encodes a version as major * 1000000 + minor * 1000 + patch, so 3.31.0 is 3 * 1000000 +
// 31 * 1000 + 0 = 3031000.
constexpr std::int64_t generatedColumnsVersion = 3031000;  // SQLite 3.31.0

DataInputTextField* dataField(QLineEdit* field) { return dynamic_cast<DataInputTextField*>(field); }

}  // namespace

// Each item holds a title, an identifier and a cell identifier. Code must compare identifiers
// only, because titles are localized. The order here is the order of the rows, and "Field" has to
// stay first, since the focus code goes to row 0 for the name.
AlterTableEditFieldTableViewController::AlterTableEditFieldTableViewController(QObject* parent)
    : AlterTableContentEditTableViewController(parent),
      editFieldItems_{{localizedString("Field"), "Field", "LabelTextField Cell"},
                      {localizedString("Data Type"), "Data Type", "Label TextField Disclosure Cell"},
                      {"", "Primary Key", "Primary Key Cell"},
                      {localizedString("Not Null"), "Not Null", "Label Switch Button Cell"},
                      {localizedString("Unique"), "Unique", "Label Switch Button Cell"},
                      {localizedDefault(), "Default", "LabelTextField Cell"},
                      {localizedString("Check"), "Check", "LabelTextField Cell"},
                      {localizedString("Generated"), "Generated Column", "Generated Column Cell"},
                      {localizedString("Collation"), "Collation", "Label Button Cell"}} {}

// Looks the field up by fieldIndex on every call and gives null without a model or with an index
// past the end. The model owns the result, so fetch it again in a later callback instead of
// keeping the pointer.
CMAlterTable::FieldInfo* AlterTableEditFieldTableViewController::field() const {
    CMAlterTable* model = alterTable();
    if (!model || fieldIndex >= model->fieldInfos.size()) return nullptr;
    return model->fieldInfos[fieldIndex].get();
}

// Rows must be found by identifier, not by a fixed number: "Collation" is row 8 in the full list
// but row 7 once the generated column row has been removed.
std::optional<int> AlterTableEditFieldTableViewController::rowOf(const std::string& identifier) const {
    for (std::size_t i = 0; i < editFieldItems_.size(); ++i) {
        if (editFieldItems_[i].identifier == identifier) return static_cast<int>(i);
    }
    return std::nullopt;
}

const std::string& AlterTableEditFieldTableViewController::identifierAt(int row) const {
    // The function returns a reference, so the answer for a row out of range needs a string that
    // outlives the call.
    static const std::string none;
    return row >= 0 && static_cast<std::size_t>(row) < editFieldItems_.size()
               ? editFieldItems_[static_cast<std::size_t>(row)].identifier
               : none;
}

QWidget* AlterTableEditFieldTableViewController::cellFor(const std::string& identifier) const {
    auto row = rowOf(identifier);
    return row ? cellWidgetAt({0, *row}) : nullptr;
}

void AlterTableEditFieldTableViewController::viewDidLoad() {
    AlterTableContentEditTableViewController::viewDidLoad();
    if (CMAlterTable::FieldInfo* f = field()) setTitle(f->name);
    const auto version = designerLibraryVersionNumber();
    // An unknown version counts as too old. With 3.30.1, for example, 3030001 is below 3031000 and
    // the row goes. It is removed while the view loads, before viewWillAppear builds the cells, so
    // row numbers stay the same from then on.
    if (!version || *version < generatedColumnsVersion) {
        auto it = std::find_if(editFieldItems_.begin(), editFieldItems_.end(),
                               [](const EditFieldItem& item) { return item.identifier == "Generated Column"; });
        if (it != editFieldItems_.end()) editFieldItems_.erase(it);
    }
    tableView()->treeWidget()->setSelectionMode(QAbstractItemView::SingleSelection);
}

void AlterTableEditFieldTableViewController::viewDidAppear() {
    AlterTableContentEditTableViewController::viewDidAppear();
    if (alreadySetNewFieldToFirstResponderOnce_) return;
    // Set before the field is checked, so the page tries this just once. Coming back from a pushed
    // picker then doesn't pull the focus into the name again.
    alreadySetNewFieldToFirstResponderOnce_ = true;
    CMAlterTable::FieldInfo* f = field();
    if (!f) return;
    QPointer<AlterTableEditFieldTableViewController> self(this);
    if (f->isNewField) {
        // The zero timer lets the current event finish before the focus moves. The page can be
        // gone by then, hence the guarded pointer.
        QTimer::singleShot(0, this, [self] {
            if (self) self->selectNewFieldName();
        });
        return;
    }
    // An existing field opened (by Return or a double click) takes the keyboard into its name,
    // not left in the list or the sidebar behind it.
    QTimer::singleShot(0, this, [self] {
        // The page may have been left before the timer fired, and a control on it may already have
        // the focus; neither case should move the keyboard.
        if (!self || !self->isAppeared()) return;
        QWidget* focused = QApplication::focusWidget();
        if (focused && self->view()->isAncestorOf(focused)) return;
        if (auto* cell = dynamic_cast<AlterTableLabelTextFieldCell*>(self->cellWidgetAt({0, 0})))
            cell->textField()->setFocus(Qt::OtherFocusReason);
    });
}

void AlterTableEditFieldTableViewController::selectNewFieldName() {
    if (auto* cell = dynamic_cast<AlterTableLabelTextFieldCell*>(cellWidgetAt({0, 0}))) {
        cell->textField()->setFocus(Qt::OtherFocusReason);
        // With the whole name selected, the first key typed replaces the name the new field was
        // given.
        cell->textField()->selectAll();
    }
}

int AlterTableEditFieldTableViewController::numberOfRows(TableView&, int section) {
    // Without a field there are no rows, so no cells are built for a model that isn't there.
    return section == 0 && field() ? static_cast<int>(editFieldItems_.size()) : 0;
}

void AlterTableEditFieldTableViewController::cancelPressed() {
    // Ending the editing first stores the pending text in the model. Nothing is rolled back here:
    // changes made on this page stay in the model after it closes.
    endEditing();
    if (NavigationController* navigation = navigationController()) navigation->popViewController(true);
}

QWidget* AlterTableEditFieldTableViewController::cellWidget(IndexPath indexPath) {
    const std::string& identifier = identifierAt(indexPath.row);
    // This index must be in range, which holds for the rows numberOfRows counts.
    const std::string& title = editFieldItems_[static_cast<std::size_t>(indexPath.row)].title;
    QWidget* cell = nullptr;
    if (identifier == "Field" || identifier == "Default" || identifier == "Check") {
        auto* textCell = new AlterTableLabelTextFieldCell(new DataInputTextField);
        textCell->setTitle(title);
        // The delegate reports each change through didChangeElement, while the signal below
        // reports the end of editing. The data type field further down gets no delegate, so its
        // text is stored only when editing ends.
        dataField(textCell->textField())->delegate = this;
        connect(textCell, &AlterTableLabelTextFieldCell::textFieldDidEndEditing, this,
                [this, textCell](QLineEdit* textField) { textFieldRowDidEndEditing(textCell, textField); });
        cell = textCell;
    } else if (identifier == "Data Type") {
        auto* typeCell = new AlterTableLabelTextFieldDisclosureCell(new DataInputTextField);
        typeCell->setTitle(title);
        connect(typeCell, &AlterTableLabelTextFieldDisclosureCell::textFieldDidEndEditing, this,
                [this, typeCell](QLineEdit* textField) { textFieldRowDidEndEditing(typeCell, textField); });
        connect(typeCell, &AlterTableLabelTextFieldDisclosureCell::disclosureButtonPressed, this,
                [this] { presentDataTypePicker(); });
        cell = typeCell;
    } else if (identifier == "Primary Key") {
        auto* keyCell = new AlterTablePrimaryKeyCell;
        connect(keyCell, &AlterTablePrimaryKeyCell::primaryKeySwitchValueChanged, this,
                [this] { primaryKeySwitchChanged(); });
        connect(keyCell, &AlterTablePrimaryKeyCell::autoIncrementSwitchValueChanged, this, [this](QCheckBox* control) {
            if (CMAlterTable* model = alterTable()) model->tablePrimaryKey->autoIncrement = control->isChecked();
        });
        connect(keyCell, &AlterTablePrimaryKeyCell::sortButtonPressed, this,
                [this](QPushButton* button) { presentSortPicker(button->text().toStdString()); });
        connect(keyCell, &AlterTablePrimaryKeyCell::onConflictButtonPressed, this,
                [this, keyCell] { presentOnConflictPicker("Primary Key", keyCell->onConflict()); });
        cell = keyCell;
    } else if (identifier == "Not Null" || identifier == "Unique") {
        auto* switchCell = new AlterTableLabelSwitchButtonCell;
        switchCell->setTitle(title);
        // The lambda holds its own copy of the identifier, although the local name is a reference
        // into editFieldItems_. The handler therefore doesn't depend on where the list keeps its
        // strings.
        connect(switchCell, &AlterTableLabelSwitchButtonCell::enableSwitchValueChanged, this,
                [this, identifier](QCheckBox* control) { switchButtonRowSwitchChanged(identifier, control); });
        connect(switchCell, &AlterTableLabelSwitchButtonCell::onConflictButtonPressed, this,
                [this, identifier, switchCell] { presentOnConflictPicker(identifier, switchCell->onConflict()); });
        cell = switchCell;
    } else if (identifier == "Generated Column") {
        auto* generatedCell = new AlterTableGeneratedColumnCell;
        connect(generatedCell, &AlterTableGeneratedColumnCell::switchValueChanged, this,
                [this](QCheckBox* control) { generatedColumnSwitchChanged(control->isChecked()); });
        connect(generatedCell, &AlterTableGeneratedColumnCell::textFieldDidEndEditing, this,
                [this](QLineEdit* textField) {
                    // A focus lost to a rebuild must not write. The generated column is checked as
                    // well, because the switch may have removed it since the text was typed.
                    if (isReloadingUI()) return;
                    CMAlterTable::FieldInfo* f = field();
                    if (f && f->generatedColumn) f->generatedColumn->expr = textField->text().toStdString();
                });
        connect(generatedCell, &AlterTableGeneratedColumnCell::storeTypeButtonPressed, this,
                [this] { presentStoreTypePicker(); });
        cell = generatedCell;
    } else if (identifier == "Collation") {
        auto* buttonCell = new AlterTableLabelButtonCell;
        buttonCell->setTitle(title);
        connect(buttonCell, &AlterTableLabelButtonCell::detailButtonPressed, this,
                [this] { presentCollationPicker(); });
        cell = buttonCell;
    }
    if (cell) {
        cell->setObjectName(
            QString::fromStdString(editFieldItems_[static_cast<std::size_t>(indexPath.row)].cellIdentifier));
        // The new cell isn't in the tree yet, so it is configured directly; refresh would look the
        // row up and miss it.
        configure(identifier, cell);
    }
    return cell;
}

// Fills the existing cell again without replacing the widget, and does nothing when the row isn't
// in the form.
void AlterTableEditFieldTableViewController::refresh(const std::string& identifier) {
    if (QWidget* cell = cellFor(identifier)) configure(identifier, cell);
}

void AlterTableEditFieldTableViewController::configure(const std::string& identifier, QWidget* cell) {
    CMAlterTable::FieldInfo* f = field();
    CMAlterTable* model = alterTable();
    // The casts below are unchecked and rely on cellWidget having made the matching cell type for
    // each identifier. A new identifier needs a branch in both methods.
    if (!f || !model) return;
    if (identifier == "Field" || identifier == "Default" || identifier == "Check") {
        auto* textCell = static_cast<AlterTableLabelTextFieldCell*>(cell);
        DataInputTextField* textField = dataField(textCell->textField());
        if (identifier == "Field") {
            textField->setElement(SQLiteValue::text(f->name));
            textField->enableSetNullMenuItem = false;
        } else if (identifier == "Default") {
            // SQLite doesn't allow a DEFAULT on a generated column, so the field is locked while
            // the column is one.
            textField->setEnabled(!f->generatedColumn);
            // A missing DEFAULT is shown as NULL, which keeps it apart from a DEFAULT whose text
            // is empty.
            textField->setElement(f->defaultValue ? SQLiteValue::text(*f->defaultValue) : SQLiteValue::null());
            textField->enableSetNullMenuItem = true;  // Set NULL removes the DEFAULT
        } else {
            textField->setElement(SQLiteValue::text(f->check));
            textField->enableSetNullMenuItem = false;
            textField->setPlaceholderText(QString::fromStdString(localizedString("Expression")));
        }
    } else if (identifier == "Data Type") {
        auto* textField = dataField(static_cast<AlterTableLabelTextFieldDisclosureCell*>(cell)->textField());
        textField->setElement(SQLiteValue::text(f->type));
        textField->enableSetNullMenuItem = false;
    } else if (identifier == "Primary Key") {
        configurePrimaryKeyCell(*static_cast<AlterTablePrimaryKeyCell*>(cell));
    } else if (identifier == "Not Null") {
        auto* switchCell = static_cast<AlterTableLabelSwitchButtonCell*>(cell);
        // The pointer itself is the on/off state: null means no NOT NULL constraint. There is then
        // no conflict clause to choose, so the button is disabled as well.
        switchCell->enableSwitch()->setChecked(f->notNull != nullptr);
        switchCell->setOnConflict(f->notNull ? f->notNull->conflictClause : std::string());
        switchCell->onConflictButton()->setEnabled(f->notNull != nullptr);
    } else if (identifier == "Unique") {
        auto* switchCell = static_cast<AlterTableLabelSwitchButtonCell*>(cell);
        auto unique = singleColumnUnique();
        switchCell->enableSwitch()->setChecked(unique != nullptr);
        switchCell->setOnConflict(unique ? unique->conflictClause : std::string());
        switchCell->onConflictButton()->setEnabled(unique != nullptr);
    } else if (identifier == "Generated Column") {
        auto* generatedCell = static_cast<AlterTableGeneratedColumnCell*>(cell);
        const bool generated = f->generatedColumn != nullptr;
        generatedCell->switchButton()->setChecked(generated);
        generatedCell->expressionTextField()->setEnabled(generated);
        generatedCell->storeTypeButton()->setEnabled(generated);
        generatedCell->expressionTextField()->setText(generated ? QString::fromStdString(f->generatedColumn->expr)
                                                                : QString());
        generatedCell->storeTypeButton()->setText(
            QString::fromStdString(defaultKeywordIfEmpty(generated ? f->generatedColumn->storeType : std::string())));
    } else if (identifier == "Collation") {
        // Upper-cased for display only; the model keeps the collation as it was written.
        static_cast<AlterTableLabelButtonCell*>(cell)->detailButton()->setText(
            QString::fromStdString(defaultKeywordIfEmpty(upperCasedASCII(f->collation))));
    }
}

std::shared_ptr<CMAlterTable::Unique> AlterTableEditFieldTableViewController::singleColumnUnique() const {
    CMAlterTable::FieldInfo* f = field();
    CMAlterTable* model = alterTable();
    if (!f || !model) return nullptr;
    for (const auto& unique : model->tableUnique->uniques) {
        // Only a constraint on this column alone counts. UNIQUE (a, b) leaves the switch off for
        // both a and b. Names are compared exactly, letter case included, and the first match
        // wins.
        if (unique->fields.size() == 1 && unique->fields[0]->field == f->name) return unique;
    }
    return nullptr;
}

// Finds this field's entry in the table's primary key, by exact name. The position counts from 1
// and is written only on a match: in a key (b, a), field a gets 2. Callers that want a number for
// the other case must set it beforehand.
std::shared_ptr<CMAlterTable::AlterTableIndexedColumn> AlterTableEditFieldTableViewController::primaryKeyColumn(
    std::size_t* position) const {
    CMAlterTable::FieldInfo* f = field();
    CMAlterTable* model = alterTable();
    if (!f || !model) return nullptr;
    const auto& columns = model->tablePrimaryKey->primaryKeys;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (columns[i]->field == f->name) {
            if (position) *position = i + 1;
            return columns[i];
        }
    }
    return nullptr;
}

void AlterTableEditFieldTableViewController::configurePrimaryKeyCell(AlterTablePrimaryKeyCell& cell) {
    CMAlterTable::FieldInfo* f = field();
    CMAlterTable* model = alterTable();
    if (!f || !model) return;
    const auto& key = *model->tablePrimaryKey;
    std::size_t position = 0;
    if (auto column = primaryKeyColumn(&position)) {
        cell.primaryKeyEnableSwitch()->setChecked(true);
        cell.autoIncrementEnableSwitch()->setChecked(key.autoIncrement);
        cell.sortButton()->setText(QString::fromStdString(defaultKeywordIfEmpty(column->desc)));
        cell.setOnConflict(key.conflictClause);
        cell.sequenceNumber()->setText(QString::number(position));
    } else {
        // SQLite doesn't allow a generated column in the primary key, so the switch can't be
        // turned on for one.
        cell.primaryKeyEnableSwitch()->setEnabled(!f->generatedColumn);
        cell.primaryKeyEnableSwitch()->setChecked(false);
        cell.autoIncrementEnableSwitch()->setChecked(false);
        cell.sortButton()->setText(QString::fromStdString(localizedDefaultKeyword()));
        cell.setOnConflict({});
        cell.sequenceNumber()->clear();
    }
    // Read back from the switch set just above, so both branches share the enabling rules below.
    // AUTOINCREMENT needs a key of exactly one column: with (a, b) the size is 2 and its switch is
    // disabled, while sort order and conflict clause stay available.
    const bool inKey = cell.primaryKeyEnableSwitch()->isChecked();
    cell.autoIncrementEnableSwitch()->setEnabled(inKey && key.primaryKeys.size() == 1);
    cell.sortButton()->setEnabled(inKey);
    cell.onConflictButton()->setEnabled(inKey);
}

void AlterTableEditFieldTableViewController::didSelectRow(TableView& table, IndexPath indexPath) {
    // Must come before the picker opens: a type still being typed is stored first, and the picker
    // then starts from that value.
    endEditing();
    table.deselectRow(indexPath);
    if (identifierAt(indexPath.row) == "Data Type") presentDataTypePicker();
}

void AlterTableEditFieldTableViewController::didChangeElement(DataInputTextField& textField) {
    // DEFAULT and CHECK are stored as they change (Set NULL included), so nothing typed is lost.
    if (isReloadingUI()) return;
    auto row = indexPathForCell(&textField);
    if (!row) return;
    const std::string& identifier = identifierAt(row->row);
    if (identifier == "Default" || identifier == "Check") storeValueOfRow(identifier, textField);
}

// Reached both on each change and at the end of editing, so it has to be harmless when repeated
// with the same value. For DEFAULT a NULL element removes the clause, and any other value is kept
// as its display text. CHECK has no such state and is always a string.
void AlterTableEditFieldTableViewController::storeValueOfRow(const std::string& identifier,
                                                             const DataInputTextField& textField) {
    CMAlterTable::FieldInfo* f = field();
    if (!f) return;
    const SQLiteValue& element = textField.element();
    if (identifier == "Default") {
        f->defaultValue = element.isNull() ? std::nullopt : std::optional<std::string>(element.displayText());
    } else if (identifier == "Check") {
        f->check = element.displayText();
    }
}

void AlterTableEditFieldTableViewController::textFieldRowDidEndEditing(QWidget* cell, QLineEdit* textField) {
    // Rebuilding the rows also ends editing, and what the old cell shows must not go back into the
    // model then.
    if (isReloadingUI()) return;
    auto row = indexPathForCell(cell);
    DataInputTextField* data = dataField(textField);
    CMAlterTable::FieldInfo* f = field();
    CMAlterTable* model = alterTable();
    if (!row || !data || !f || !model) return;
    const std::string& identifier = identifierAt(row->row);
    const std::string text = data->element().displayText();
    if (identifier == "Field") {
        // An empty name is not passed to the model, and an unchanged one needs no rename.
        if (text.empty() || text == f->name) return;
        // The rename goes through the model, not through f->name, because key and UNIQUE entries
        // refer to the field by name. Both lookups used by the rows refreshed below compare
        // against that name.
        if (!model->renameField(fieldIndex, text)) {
            // Refused: another field has that name in some letter case. Show the name kept.
            refresh("Field");
            showAlert(localizedError(), localizedFormat("There is already a field named \"%@\".", {text}));
            return;
        }
        // The title (and the Back button of pages pushed from here) names the field as it is now.
        setTitle(text);
        // The key, unique and collation rows follow the name.
        refresh("Primary Key");
        refresh("Unique");
    } else if (identifier == "Data Type") {
        f->type = text;
    } else {
        storeValueOfRow(identifier, *data);
    }
}

void AlterTableEditFieldTableViewController::switchButtonRowSwitchChanged(const std::string& identifier,
                                                                          QCheckBox* control) {
    CMAlterTable::FieldInfo* f = field();
    CMAlterTable* model = alterTable();
    if (!f || !model) return;
    if (identifier == "Not Null") {
        // Turning the switch off drops the constraint along with its conflict clause. Turning it
        // on again starts from a new constraint and doesn't bring the earlier choice back.
        f->notNull = control->isChecked() ? std::make_shared<CMAlterTable::ColumnNotNull>() : nullptr;
    } else if (identifier == "Unique") {
        if (control->isChecked()) {
            model->tableUnique->addSingleColumnUnique(f->name);
        } else if (auto unique = singleColumnUnique()) {
            auto& uniques = model->tableUnique->uniques;
            // The pointer came from this same list, so find is sure to hit and erase never gets
            // the end iterator. A UNIQUE over several columns isn't touched by this switch.
            uniques.erase(std::find(uniques.begin(), uniques.end(), unique));
        }
    } else {
        return;
    }
    // Besides the switch, this updates the conflict button, which is enabled only while the
    // constraint exists.
    refresh(identifier);
}

void AlterTableEditFieldTableViewController::presentOnConflictPicker(const std::string& identifier,
                                                                     const std::string& current) {
    // The choice arrives later, when the page may be closed or its cells rebuilt. The lambda
    // therefore keeps only a guarded pointer and the identifier, and looks up field, model and
    // cell again.
    QPointer<AlterTableEditFieldTableViewController> self(this);
    presentPicker(*this, localizedString("On Conflict"), conflictClauses(), current,
                  [self, identifier](const std::string& choice) {
                      if (!self) return;
                      CMAlterTable::FieldInfo* f = self->field();
                      CMAlterTable* model = self->alterTable();
                      if (!f || !model) return;
                      QWidget* cell = self->cellFor(identifier);
                      if (identifier == "Not Null") {
                          if (f->notNull) f->notNull->conflictClause = choice;
                          if (auto* c = dynamic_cast<AlterTableLabelSwitchButtonCell*>(cell)) c->setOnConflict(choice);
                      } else if (identifier == "Unique") {
                          if (auto unique = self->singleColumnUnique()) unique->conflictClause = choice;
                          if (auto* c = dynamic_cast<AlterTableLabelSwitchButtonCell*>(cell)) c->setOnConflict(choice);
                      } else if (identifier == "Primary Key" && !model->tablePrimaryKey->primaryKeys.empty()) {
                          // The clause belongs to the key as a whole, so choosing it on one
                          // field's page sets it for all columns of a composite key.
                          model->tablePrimaryKey->conflictClause = choice;
                          if (auto* c = dynamic_cast<AlterTablePrimaryKeyCell*>(cell)) c->setOnConflict(choice);
                      }
                  });
}

void AlterTableEditFieldTableViewController::presentDataTypePicker() {
    CMAlterTable::FieldInfo* f = field();
    if (!f) return;
    auto row = rowOf("Data Type");
    QPointer<AlterTableEditFieldTableViewController> self(this);
    pushPicker(*this, row ? editFieldItems_[static_cast<std::size_t>(*row)].title : std::string(),
               availableColumnDataTypes(), f->type, [self](const std::string& choice) {
                   // The field is fetched again here because the pointer above was only good for
                   // opening the picker.
                   if (!self || !self->field()) return;
                   self->field()->type = choice;
                   self->refresh("Data Type");
               });
}

void AlterTableEditFieldTableViewController::presentCollationPicker() {
    CMAlterTable::FieldInfo* f = field();
    auto row = rowOf("Collation");
    if (!f || !row) return;
    // Brings the stored collation into the form the list is searched with: "nocase" becomes
    // "NOCASE", and the localized default keyword becomes an empty choice.
    const std::string selected =
        f->collation == localizedDefaultKeyword() ? std::string() : upperCasedASCII(f->collation);
    QPointer<AlterTableEditFieldTableViewController> self(this);
    presentPicker(*this, editFieldItems_[static_cast<std::size_t>(*row)].title, collationNames(), selected,
                  [self](const std::string& choice) {
                      if (!self || !self->field()) return;
                      self->field()->collation = choice;
                      self->refresh("Collation");
                  });
}

void AlterTableEditFieldTableViewController::presentSortPicker(const std::string& current) {
    if (!primaryKeyColumn()) return;
    QPointer<AlterTableEditFieldTableViewController> self(this);
    // The caller passes the sort button's text, which is the default keyword when no order is set.
    // That has to become an empty choice, or the keyword would be taken for a stored order.
    presentPicker(*this, localizedString("Sort"), sortOrders(), emptyIfDefaultKeyword(current),
                  [self](const std::string& choice) {
                      if (!self) return;
                      // The column may have left the key while the picker was open; the choice is
                      // then dropped and the row simply refreshed.
                      if (auto column = self->primaryKeyColumn()) column->desc = choice;
                      self->refresh("Primary Key");
                  });
}

void AlterTableEditFieldTableViewController::presentStoreTypePicker() {
    CMAlterTable::FieldInfo* f = field();
    if (!f || !f->generatedColumn) return;
    QPointer<AlterTableEditFieldTableViewController> self(this);
    presentPicker(*this, {}, generatedColumnKinds(), emptyIfDefaultKeyword(f->generatedColumn->storeType),
                  [self](const std::string& choice) {
                      // The generated column may be gone by the time a choice is made, so it is
                      // tested again before the write.
                      if (!self || !self->field() || !self->field()->generatedColumn) return;
                      self->field()->generatedColumn->storeType = choice;
                      self->refresh("Generated Column");
                  });
}

// Adds this field to the key or takes it out, in the model only; callers refresh the row
// themselves. Taking out a field that isn't in the key does nothing.
void AlterTableEditFieldTableViewController::setPrimaryKeyMembership(bool on) {
    CMAlterTable::FieldInfo* f = field();
    CMAlterTable* model = alterTable();
    if (!f || !model) return;
    auto& key = *model->tablePrimaryKey;
    if (on) {
        key.addColumn(f->name);
    } else if (auto column = primaryKeyColumn()) {
        // Compares pointers, and the column was just found in this list, so erase gets a valid
        // position. Later columns move up: removing a from (a, b) makes b number 1.
        key.primaryKeys.erase(std::find(key.primaryKeys.begin(), key.primaryKeys.end(), column));
    }
}

void AlterTableEditFieldTableViewController::primaryKeySwitchChanged() {
    auto* cell = dynamic_cast<AlterTablePrimaryKeyCell*>(cellFor("Primary Key"));
    CMAlterTable* model = alterTable();
    if (!cell || !model) return;
    // The model changes first, since configurePrimaryKeyCell reads membership, position and key
    // size from it.
    setPrimaryKeyMembership(cell->primaryKeyEnableSwitch()->isChecked());
    configurePrimaryKeyCell(*cell);
    // Leaving the key, or a key of several columns, ends AUTOINCREMENT.
    model->tablePrimaryKey->autoIncrement = cell->autoIncrementEnableSwitch()->isChecked();
}

void AlterTableEditFieldTableViewController::generatedColumnSwitchChanged(bool on) {
    CMAlterTable::FieldInfo* f = field();
    CMAlterTable* model = alterTable();
    if (!f || !model) return;
    if (on) {
        // SQLite allows a generated column neither a DEFAULT nor a place in the primary key, so
        // both are removed with the switch. Turning it off later doesn't bring them back, and the
        // expression is discarded too.
        f->generatedColumn = std::make_shared<CMAlterTable::FieldInfo::GeneratedColumn>("", "");
        f->defaultValue.reset();
        setPrimaryKeyMembership(false);
    } else {
        f->generatedColumn.reset();
    }
    if (auto* cell = dynamic_cast<AlterTablePrimaryKeyCell*>(cellFor("Primary Key"))) {
        configurePrimaryKeyCell(*cell);
        model->tablePrimaryKey->autoIncrement = cell->autoIncrementEnableSwitch()->isChecked();
    }
    // The DEFAULT row is refreshed because its field is locked or freed by this switch, and its
    // value may just have been cleared.
    refresh("Default");
    refresh("Generated Column");
}

}  // namespace cobblemere
