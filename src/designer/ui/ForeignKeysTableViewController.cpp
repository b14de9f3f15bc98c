/*
 * Lists the foreign keys of the table being altered and edits them in place in the shared model.
 * The list opens an editor by index, and the editor looks the key up again in each callback, so it
 * does nothing when the index no longer fits the list. Pickers and pages report through callbacks
 * that hold guarded pointers, because the editor may be destroyed before they run. The column page
 * works on its own copy of the names and hands the whole list back when it leaves the navigation
 * stack.
 */
#include "designer/ui/ForeignKeysTableViewController.h"

#include <QCheckBox>
#include <QLabel>
#include <algorithm>

#include "database/CMDatabaseProtocol.h"
#include "database/CMDatabaseTablesKindProtocol.h"
#include "database/CMLocalDatabaseTable.h"
#include "database/ToSQL.h"
#include "designer/CMAlterTable.h"
#include "designer/ui/DesignerSupport.h"
#include "foundation/ui/CMNavigationController.h"
#include "foundation/ui/CMPopoverTableViewController.h"
#include "foundation/ui/AlterTableLabelButtonCell.h"
#include "foundation/ui/AlterTableLabelDetailCell.h"
#include "foundation/ui/AlterTableLabelSwitchCell.h"
#include "platform/LocalizedString.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "sql/SQLKeywordLists.h"

namespace cobblemere {

namespace {

// The separator goes in front of a name once there is text before it: {"a", "b"} gives "a, b", one
// name stands alone, and no names give an empty text.
std::string joined(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
    return text;
}

bool contains(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// The list the referenced-columns page starts from: the columns the key names when its table
// has them all, else the table's first column.
std::vector<std::string> referencedFieldsFor(const std::vector<std::string>& columns,
                                             const std::vector<std::string>& current) {
    // With no columns to offer, the page starts empty whatever the key named before.
    if (columns.empty()) return {};
    const bool allFound =
        std::all_of(current.begin(), current.end(), [&](const std::string& f) { return contains(columns, f); });
    // all_of is true for an empty list, so that case is tested apart. With columns {id, code}, a
    // current {code} is kept, while {code, old} becomes {id}: one unknown name replaces the whole
    // list.
    if (current.empty() || !allFound) return {columns.front()};
    return current;
}

// A field picker that marks every name the list already holds, not only the row's own.
class FieldNamesPicker : public CMPopoverTableViewController {
public:
    // Must be filled before the picker is shown, since cellForRow compares each row's text with
    // it, letter case included.
    std::vector<std::string> listedNames;

    TableViewCell cellForRow(TableView& table, IndexPath indexPath) override {
        // The base class's cell is taken as it is and a mark is only ever added, so what the base
        // marks stays marked.
        TableViewCell cell = CMPopoverTableViewController::cellForRow(table, indexPath);
        if (contains(listedNames, cell.text)) cell.accessory = TableViewCell::Accessory::checkmark;
        return cell;
    }
};

void presentFieldNamesPicker(ViewController& page, const std::vector<std::string>& items,
                             const std::vector<std::string>& listed, const std::string& selected,
                             std::function<void(const std::string&)> chosen) {
    // Set up like presentPicker does it, but with the subclass, because the list of marks has to
    // be in place before the picker is presented.
    auto* picker = new FieldNamesPicker;
    picker->setTitle(localizedString("Field"));
    picker->setItems(items);
    picker->setSelectedItem(selected);
    picker->listedNames = listed;
    picker->didSelectedItem = [chosen = std::move(chosen)](const std::string& item, std::size_t) {
        if (chosen) chosen(item);
    };
    picker->setEnableCancelItem(true);
    page.present(new CMNavigationController(picker), true);
}

}  // namespace

ForeignKeysTableViewController::ForeignKeysTableViewController(QObject* parent)
    : AlterTableContentTableViewController(parent) {
    setTitle(localizedString("Foreign Keys"));
}

int ForeignKeysTableViewController::numberOfRows(TableView&, int section) {
    CMAlterTable* model = alterTable();
    return section == 0 && model ? static_cast<int>(model->foreignKeysInfo.size()) : 0;
}

TableViewCell ForeignKeysTableViewController::cellForRow(TableView&, IndexPath indexPath) {
    TableViewCell cell;
    CMAlterTable* model = alterTable();
    // Past this line the model is not null and the row is in range; a refused row gives an empty
    // cell.
    if (!canOpenRow(indexPath)) return cell;
    const auto& key = *model->foreignKeysInfo[static_cast<std::size_t>(indexPath.row)];
    cell.text = joined(key.fields);
    cell.detailText = localizedString("Referenced Table") + ": " + key.referencedTable + "\n" +
                      localizedString("Referenced Fields") + ": " + joined(key.referencedFields) + "\n" +
                      localizedString("On Update") + ": " + key.onUpdate + "\n" + localizedString("On Delete") + ": " +
                      key.onDelete;
    // Deferral and constraint name take a line only when they are set, so the detail runs from
    // four lines to six.
    if (key.deferred) cell.detailText += "\n" + localizedString("Deferred");
    if (!key.constraintName.empty()) cell.detailText += "\nCONSTRAINT " + sqlIdentifier(key.constraintName);
    return cell;
}

// The one test of model and range that showing, opening and removing a row share. A change here
// changes all three.
bool ForeignKeysTableViewController::canOpenRow(IndexPath indexPath) {
    CMAlterTable* model = alterTable();
    return model && indexPath.row >= 0 && static_cast<std::size_t>(indexPath.row) < model->foreignKeysInfo.size();
}

void ForeignKeysTableViewController::openRow(IndexPath indexPath) {
    if (canOpenRow(indexPath)) openEditor(static_cast<std::size_t>(indexPath.row));
}

// The editor gets a position, not the key itself, and reaches the model through the data source.
// Both are set before the push, so that they are there when viewDidLoad looks the key up for its
// title.
void ForeignKeysTableViewController::openEditor(std::size_t index) {
    auto* editor = new EditForeignKeyTableViewController;
    editor->setDataSource(dataSource());
    editor->foreignKeyInfoIndex = index;
    push(editor);
}

void ForeignKeysTableViewController::addItem() {
    CMAlterTable* model = alterTable();
    if (!model) return;
    // The key joins the model before its editor opens, because the editor can find it only by
    // index. It starts with no columns and no table, with NO ACTION for both events and not
    // deferred. With two keys already listed, the new one is at 3 - 1 = 2.
    model->foreignKeysInfo.push_back(std::make_shared<CMDatabaseForeignKeyInfo>(
        std::vector<std::string>{}, std::string(), std::vector<std::string>{}, "NO ACTION", "NO ACTION", false));
    openEditor(model->foreignKeysInfo.size() - 1);
}

bool ForeignKeysTableViewController::removeItem(IndexPath indexPath) {
    if (!canOpenRow(indexPath)) return false;
    // canOpenRow has already shown that there is a model, so the pointer is used without another
    // test. Erasing moves the later keys up: with three keys, removing row 0 makes the old row 1
    // the new row 0, so an index kept from before no longer names the same key.
    auto& keys = alterTable()->foreignKeysInfo;
    keys.erase(keys.begin() + indexPath.row);
    return true;
}

EditForeignKeyTableViewController::EditForeignKeyTableViewController(QObject* parent)
    : AlterTableContentEditTableViewController(parent) {}

// Null without a model or when the index is past the end, which callers test. Otherwise the
// pointer shares the model's own object: writing through it changes the model at once, with no
// separate step to save.
std::shared_ptr<CMDatabaseForeignKeyInfo> EditForeignKeyTableViewController::foreignKey() const {
    CMAlterTable* model = alterTable();
    if (!model || foreignKeyInfoIndex >= model->foreignKeysInfo.size()) return nullptr;
    return model->foreignKeysInfo[foreignKeyInfoIndex];
}

void EditForeignKeyTableViewController::viewDidLoad() {
    AlterTableContentEditTableViewController::viewDidLoad();
    // The title is taken from the columns the key has on loading, so a new key has an empty one.
    // Columns chosen later do not change it here.
    if (auto key = foreignKey()) setTitle(joined(key->fields));
}

QWidget* EditForeignKeyTableViewController::cellWidget(IndexPath indexPath) {
    auto key = foreignKey();
    if (!key) return nullptr;
    // The title is a key for localization, while the detail is a name from the schema and is shown
    // as it stands.
    auto detailCell = [](const char* title, const std::string& detail) {
        auto* cell = new AlterTableLabelDetailCell;
        cell->setObjectName("Label Detail Cell");
        cell->titleLabel()->setText(QString::fromStdString(localizedString(title)));
        // The value label reads as the value it shows; the row reads its title and value.
        cell->detailLabel()->setText(QString::fromStdString(detail));
        return cell;
    };
    // These row numbers are a contract with the other methods: didSelectRow acts on 0 to 2,
    // presentActionPicker tells 3 from 4, and numberOfRows counts six. Moving a row means changing
    // them together.
    switch (indexPath.row) {
    case 0:
        return detailCell("Fields", joined(key->fields));
    case 1:
        return detailCell("Referenced Table", key->referencedTable);
    case 2:
        return detailCell("Referenced Fields", joined(key->referencedFields));
    case 3:
    case 4: {
        auto* cell = new AlterTableLabelButtonCell;
        cell->setObjectName("Label Button Cell");
        const bool update = indexPath.row == 3;
        cell->setTitle(localizedString(update ? "On Update" : "On Delete"));
        cell->detailButton()->setText(QString::fromStdString(update ? key->onUpdate : key->onDelete));
        // Copied for the lambda, since indexPath is gone by the time the button is pressed.
        const int row = indexPath.row;
        connect(cell, &AlterTableLabelButtonCell::detailButtonPressed, this, [this, row] { presentActionPicker(row); });
        return cell;
    }
    case 5: {
        auto* cell = new AlterTableLabelSwitchCell;
        cell->setObjectName("Label Switch Cell");
        cell->titleLabel()->setText(QString::fromStdString(localizedString("Deferred")));
        cell->switchButton()->setAccessibleName(cell->titleLabel()->text());
        cell->switchButton()->setChecked(key->deferred);
        QPointer<EditForeignKeyTableViewController> self(this);
        // clicked comes from the user's press and not from setChecked above, so filling the row
        // writes nothing to the model. The key is looked up at the press, not held from when the
        // cell was made.
        connect(cell->switchButton(), &QCheckBox::clicked, this, [self](bool on) {
            if (self && self->foreignKey()) self->foreignKey()->deferred = on;
        });
        return cell;
    }
    default:
        return nullptr;
    }
}

void EditForeignKeyTableViewController::didSelectRow(TableView& table, IndexPath indexPath) {
    table.deselectRow(indexPath);
    auto key = foreignKey();
    CMAlterTable* model = alterTable();
    if (!key || !model) return;
    // Both column lists share one page, and row 2 is the referenced side. Rows 3 to 5 are left out
    // because their own button or switch does the work.
    if (indexPath.row == 0 || indexPath.row == 2) {
        showFieldsPage(indexPath.row == 2);
    } else if (indexPath.row == 1) {
        std::vector<std::string> names;
        // Without a database the picker still opens, with no names in it.
        if (const CMDatabaseProtocol* database = model->table->database()) {
            for (const auto& table : database->tables()->tables()) names.push_back(table->name());
        }
        QPointer<EditForeignKeyTableViewController> self(this);
        pushPicker(*this, localizedString("Referenced Table"), names, key->referencedTable,
                   [self](const std::string& choice) {
                       // Only the table: the referenced columns stay until their page is opened
                       // (none name the parent's primary key).
                       if (self && self->foreignKey()) self->foreignKey()->referencedTable = choice;
                   });
    }
}

void EditForeignKeyTableViewController::showFieldsPage(bool referenced) {
    auto key = foreignKey();
    CMAlterTable* model = alterTable();
    if (!key || !model) return;
    auto* page = new EditForeignKeyFieldsTableViewController;
    QPointer<EditForeignKeyTableViewController> self(this);
    if (!referenced) {
        page->setTitle(localizedString("Fields"));
        // The page gets a copy, so the key keeps its columns until the callback brings the edited
        // list.
        page->fields = key->fields;
        page->tableFields = model->fieldNamesOfTable(model->table->name());
        page->applyNewFieldsCallback = [self](const std::vector<std::string>& fields) {
            if (self && self->foreignKey()) self->foreignKey()->fields = fields;
        };
    } else {
        page->setTitle(localizedString("Referenced Fields"));
        const std::vector<std::string> columns = model->fieldNamesOfTable(key->referencedTable);
        // The start may differ from what the key holds: after the referenced table was changed,
        // names the new table lacks give way to its first column. Because the page hands its list
        // back on leaving, opening it and going back is enough to store that start.
        page->fields = referencedFieldsFor(columns, key->referencedFields);
        page->tableFields = columns;
        page->applyNewFieldsCallback = [self](const std::vector<std::string>& fields) {
            if (self && self->foreignKey()) self->foreignKey()->referencedFields = fields;
        };
    }
    push(page);
}

void EditForeignKeyTableViewController::presentActionPicker(int row) {
    auto key = foreignKey();
    if (!key) return;
    // Row 3 means ON UPDATE and any other row ON DELETE. The same test picks the value, the title
    // and the field written, so the three must stay alike. The reference remains valid because key
    // shares ownership of the object.
    const std::string& current = row == 3 ? key->onUpdate : key->onDelete;
    QPointer<EditForeignKeyTableViewController> self(this);
    // The current action is looked for in upper case, so a stored "cascade" is matched as
    // "CASCADE". The key itself keeps its spelling until a choice is made.
    presentPicker(*this, localizedString(row == 3 ? "On Update" : "On Delete"), foreignKeyActions(),
                  upperCasedASCII(current), [self, row](const std::string& choice) {
                      if (!self || !self->foreignKey()) return;
                      (row == 3 ? self->foreignKey()->onUpdate : self->foreignKey()->onDelete) = choice;
                      // The button's text was read when its cell was made, so the rows are rebuilt
                      // to show the choice.
                      self->reloadUI();
                  });
}

EditForeignKeyFieldsTableViewController::EditForeignKeyFieldsTableViewController(QObject* parent)
    : TableViewController(parent) {
    navigationItem().setRightBarButtonItem(new BarButtonItem(
        BarButtonItem::SystemItem::add, [this] { addPressed(); }, this));
}

void EditForeignKeyFieldsTableViewController::viewDidLoad() {
    TableViewController::viewDidLoad();
    setEditing(true);  // Delete and the context menu's Delete take a name off
}

int EditForeignKeyFieldsTableViewController::numberOfRows(TableView&, int section) {
    return section == 0 ? static_cast<int>(fields.size()) : 0;
}

TableViewCell EditForeignKeyFieldsTableViewController::cellForRow(TableView&, IndexPath indexPath) {
    TableViewCell cell;
    // A row outside the list gives an empty cell instead of reading past the end.
    if (indexPath.row >= 0 && static_cast<std::size_t>(indexPath.row) < fields.size())
        cell.text = fields[static_cast<std::size_t>(indexPath.row)];
    return cell;
}

void EditForeignKeyFieldsTableViewController::didActivateRow(TableView&, IndexPath indexPath) {
    if (indexPath.row < 0 || static_cast<std::size_t>(indexPath.row) >= fields.size()) return;
    QPointer<EditForeignKeyFieldsTableViewController> self(this);
    const std::size_t row = static_cast<std::size_t>(indexPath.row);
    // A name another row holds is refused: a column named twice makes a key SQLite rejects.
    presentFieldNamesPicker(*this, tableFields, fields, fields[row], [self, row](const std::string& choice) {
        // The list may have changed or the page may be gone since the picker opened, so both are
        // tested again before the row is written.
        if (!self || row >= self->fields.size()) return;
        // Choosing the row's own name again passes and changes nothing. With fields {a, b} and row
        // 0, a is accepted and b is refused.
        if (choice != self->fields[row] && contains(self->fields, choice)) return;
        self->fields[row] = choice;
        self->tableView()->reloadData();
    });
}

void EditForeignKeyFieldsTableViewController::addPressed() {
    QPointer<EditForeignKeyFieldsTableViewController> self(this);
    presentFieldNamesPicker(*this, tableFields, fields, {}, [self](const std::string& choice) {
        if (!self || contains(self->fields, choice)) return;
        // New names go to the end, and the order matters: a foreign key pairs its columns with the
        // referenced ones by position.
        self->fields.push_back(choice);
        self->tableView()->reloadData();
    });
}

void EditForeignKeyFieldsTableViewController::commitDelete(TableView&, IndexPath indexPath) {
    // Takes the name off the page's copy only; the key changes when the page hands its list back.
    if (indexPath.row >= 0 && static_cast<std::size_t>(indexPath.row) < fields.size())
        fields.erase(fields.begin() + indexPath.row);
}

void EditForeignKeyFieldsTableViewController::viewWillDisappear() {
    // Disappearing is not enough, since a page can be covered while it is still on its stack. Only
    // a page that has left the stack hands its list back, and an empty list is handed back like
    // any other.
    if (isLeavingNavigationStack(*this) && applyNewFieldsCallback) applyNewFieldsCallback(fields);
    TableViewController::viewWillDisappear();
}

}  // namespace cobblemere
