/*
 * Lists the indexes of the table being altered and edits one of them in the shared model. What a
 * row allows depends on the index: one made for a constraint cannot be removed here, and a partial
 * one opens as a script in a query screen instead of the editor. The editor keeps a position and
 * looks the entry up again in its callbacks, so a position past the end changes nothing. Name and
 * uniqueness are written straight to the entry, while the columns come back from a page of their
 * own.
 */
#include "designer/ui/IndexesTableViewController.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QTimer>

#include <QTreeWidget>

#include "database/CMLocalDatabaseTable.h"
#include "database/ToSQL.h"
#include "designer/CMAlterTable.h"
#include "designer/ui/AddIndexedColumnTableViewController.h"
#include "designer/ui/DesignerSupport.h"
#include "foundation/ui/AlterTableLabelDetailCell.h"
#include "foundation/ui/AlterTableLabelSubtitleCell.h"
#include "foundation/ui/AlterTableLabelSwitchCell.h"
#include "foundation/ui/AlterTableLabelTextFieldCell.h"
#include "grid/ui/DataInputTextField.h"
#include "platform/LocalizedString.h"
#include "database/SQLFormatPreferences.h"
#include "sql/SQLFormatter.h"

namespace cobblemere {

namespace {

using Origin = CMDatabaseIndexInfo::Origin;

// SQLite refuses to drop an index that belongs to a UNIQUE or PRIMARY KEY constraint, so these two
// origins are kept from removal.
bool madeForConstraint(const CMDatabaseIndexInfo& index) {
    return index.origin == Origin::createdByUniqueConstraint || index.origin == Origin::createdByPrimaryKeyConstraint;
}

}  // namespace

IndexesTableViewController::IndexesTableViewController(QObject* parent) : AlterTableContentTableViewController(parent) {
    setTitle(localizedString("Indexes"));
}

std::string IndexesTableViewController::partialIndexScript(const CMDatabaseIndexInfo& index) {
    // The DROP INDEX goes in as an SQL comment, and the newline after it keeps the index's own
    // statement out of that comment.
    return formatSQL("-- DROP INDEX " + sqlIdentifier(index.name) + "; \n" + index.partialSQL,
                     formatOptionsFromPreferences());
}

// Null without a model, for a negative row and past the end, so callers need one test. Otherwise
// the result is the model's own entry, not a copy.
std::shared_ptr<CMDatabaseIndexInfo> IndexesTableViewController::indexAt(int row) const {
    CMAlterTable* model = alterTable();
    if (!model || row < 0 || static_cast<std::size_t>(row) >= model->indexesInfo.size()) return nullptr;
    return model->indexesInfo[static_cast<std::size_t>(row)];
}

int IndexesTableViewController::numberOfRows(TableView&, int section) {
    CMAlterTable* model = alterTable();
    return section == 0 && model ? static_cast<int>(model->indexesInfo.size()) : 0;
}

TableViewCell IndexesTableViewController::cellForRow(TableView&, IndexPath indexPath) {
    TableViewCell cell;
    if (auto index = indexAt(indexPath.row)) {
        cell.text = index->name;
        cell.detailText = index->columnsSQL();
    }
    return cell;
}

bool IndexesTableViewController::canEditRow(TableView&, IndexPath indexPath) {
    auto index = indexAt(indexPath.row);
    return index && !madeForConstraint(*index);
}

bool IndexesTableViewController::removeItem(IndexPath indexPath) {
    // An index of a constraint goes with the constraint (Uniques page, field editor): the script
    // would leave it in place.
    auto index = indexAt(indexPath.row);
    if (!index || madeForConstraint(*index)) return false;
    // indexAt gave an entry, so there is a model and the row is in range.
    auto& indexes = alterTable()->indexesInfo;
    indexes.erase(indexes.begin() + indexPath.row);
    return true;
}

void IndexesTableViewController::addItem() {
    CMAlterTable* model = alterTable();
    if (!model) return;
    // The CREATE INDEX origin is what lets the new entry be removed from the list and edited. It
    // has to be in the model before the editor opens, because the editor finds it by its position,
    // the last one.
    model->indexesInfo.push_back(std::make_shared<CMDatabaseIndexInfo>(
        "", "", model->table->name(), std::vector<std::shared_ptr<CMDatabaseIndexFieldInfo>>{}, false,
        Origin::createdByCreateIndexStatement, false, ""));
    openEditor(model->indexesInfo.size() - 1);
}

void IndexesTableViewController::openRow(IndexPath indexPath) {
    auto index = indexAt(indexPath.row);
    if (!index) return;
    // The editor shows Partial as a disabled switch and has no row for the WHERE condition, so a
    // partial index is opened as SQL text.
    if (index->partial) {
        pushQueryScreen(*this, dataSource()->database(), partialIndexScript(*index));
    } else {
        openEditor(static_cast<std::size_t>(indexPath.row));
    }
}

void IndexesTableViewController::openEditor(std::size_t index) {
    auto* editor = new EditIndexTableViewController;
    editor->setDataSource(dataSource());
    // Set before the push, so that viewDidLoad finds the entry for its title.
    editor->indexInfoIndex = index;
    push(editor);
}

EditIndexTableViewController::EditIndexTableViewController(QObject* parent)
    : AlterTableContentEditTableViewController(parent) {}

std::shared_ptr<CMDatabaseIndexInfo> EditIndexTableViewController::index() const {
    CMAlterTable* model = alterTable();
    if (!model || indexInfoIndex >= model->indexesInfo.size()) return nullptr;
    return model->indexesInfo[indexInfoIndex];
}

bool EditIndexTableViewController::isEditableIndex() const {
    auto current = index();
    return current && CMDatabaseIndexInfo::rawValue(current->origin) == "c";
}

void EditIndexTableViewController::viewDidLoad() {
    AlterTableContentEditTableViewController::viewDidLoad();
    // The list is called after the index, or the kind of thing it edits while it has no name.
    tableView()->treeWidget()->setAccessibleName(QString::fromStdString(localizedString("Index")));
    if (auto current = index()) setTitle(current->name);
}

void EditIndexTableViewController::viewDidAppear() {
    AlterTableContentEditTableViewController::viewDidAppear();
    // Shown the first time (a new index, or one opened from the list), an index that can be
    // edited takes the keyboard into its name, one that cannot into its rows: the keyboard is not
    // left in the list or the sidebar behind it. Later appearances (back from its fields) leave
    // the keyboard where it comes back to.
    if (hasTakenKeyboard_) return;
    // Set before the timer fires, so another appearance in between does not start a second one.
    hasTakenKeyboard_ = true;
    QPointer<EditIndexTableViewController> self(this);
    // Runs on the next turn of the event loop, after the work of appearing is done. The page may
    // have gone or been covered by then, hence the tests.
    QTimer::singleShot(0, this, [self] {
        if (!self || !self->isAppeared()) return;
        QWidget* focused = QApplication::focusWidget();
        // A focus already inside the page is left where it is.
        if (focused && self->view()->isAncestorOf(focused)) return;
        // Row 0 is the name. The cast gives null when that row has no such cell, and the list then
        // takes the keyboard.
        auto* cell = dynamic_cast<AlterTableLabelTextFieldCell*>(self->cellWidgetAt({0, 0}));
        if (cell && self->isEditableIndex()) {
            cell->textField()->setFocus(Qt::OtherFocusReason);
        } else {
            self->tableView()->treeWidget()->setFocus(Qt::OtherFocusReason);
        }
    });
}

QWidget* EditIndexTableViewController::cellWidget(IndexPath indexPath) {
    auto current = index();
    if (!current) return nullptr;
    const bool editable = isEditableIndex();
    auto switchCell = [](const char* title, bool on, bool enabled) {
        auto* cell = new AlterTableLabelSwitchCell;
        cell->setObjectName("Label Switch Cell");
        cell->titleLabel()->setText(QString::fromStdString(localizedString(title)));
        cell->switchButton()->setAccessibleName(cell->titleLabel()->text());
        cell->switchButton()->setChecked(on);
        cell->switchButton()->setEnabled(enabled);
        return cell;
    };
    switch (indexPath.row) {
    case 0: {
        auto* field = new DataInputTextField;
        auto* cell = new AlterTableLabelTextFieldCell(field);
        cell->setObjectName("Label TextField Cell");
        cell->setTitle(localizedString("Name"));
        field->setElement(SQLiteValue::text(current->name));
        // A name is text and not a nullable value, so the field does not offer to set NULL.
        field->enableSetNullMenuItem = false;
        cell->setEnabled(editable);
        QPointer<EditIndexTableViewController> self(this);
        connect(cell, &AlterTableLabelTextFieldCell::textFieldDidEndEditing, this, [self, field] {
            // An end of editing caused by a reload stores nothing, as the text would come from a
            // field that is being replaced.
            if (!self || self->isReloadingUI() || !self->index()) return;
            self->index()->name = field->element().displayText();
        });
        return cell;
    }
    case 1: {
        auto* cell = new AlterTableLabelSubtitleCell;
        cell->setObjectName("Fields Cell");
        cell->titleLabel()->setText(QString::fromStdString(localizedString("Fields")));
        cell->detailLabel()->setText(QString::fromStdString(current->columnsSQL()));
        cell->detailLabel()->setAccessibleName(cell->titleLabel()->text());
        return cell;
    }
    case 2: {
        auto* cell = switchCell("Unique", current->unique, editable);
        QPointer<EditIndexTableViewController> self(this);
        // Only a user's click writes to the entry; the setChecked in switchCell does not emit
        // clicked.
        connect(cell->switchButton(), &QCheckBox::clicked, this, [self](bool on) {
            if (self && self->index()) self->index()->unique = on;
        });
        return cell;
    }
    case 3: {
        auto* cell = new AlterTableLabelDetailCell;
        cell->setObjectName("Data Cell");
        cell->titleLabel()->setText(QString::fromStdString(localizedString("Origin")));
        cell->detailLabel()->setText(QString::fromStdString(CMDatabaseIndexInfo::localizedTitle(current->origin)));
        cell->detailLabel()->setAccessibleName(cell->titleLabel()->text());
        return cell;
    }
    case 4:
        // Always disabled and connected to nothing: this row only reports.
        return switchCell("Partial", current->partial, false);
    default:
        return nullptr;
    }
}

void EditIndexTableViewController::didSelectRow(TableView& table, IndexPath indexPath) {
    // Ends the typing first, so the name is stored before the column page opens.
    endEditing();
    table.deselectRow(indexPath);
    // The columns of a constraint's index are shown but open no page.
    if (indexPath.row == 1 && isEditableIndex()) showColumnPage();
}

void EditIndexTableViewController::showColumnPage() {
    auto current = index();
    CMAlterTable* model = alterTable();
    if (!current || !model) return;
    auto* page = new AddIndexedColumnTableViewController;
    page->setTitle(localizedString("Fields"));
    page->tableFields = model->fieldNamesOfTable(model->table->name());
    // The page edits its own form of the columns, and setIndexedColumnsOfIndex below turns it
    // back. A change to one conversion needs the matching change in the other.
    page->indexedColumns = indexedColumnsOfIndex(*current);
    QPointer<EditIndexTableViewController> self(this);
    page->applyNewIndexedColumnsCallback = [self](const CMAlterTable::IndexedColumns& columns) {
        if (!self || !self->index()) return;
        setIndexedColumnsOfIndex(*self->index(), columns);
        // The Fields row holds text made earlier by columnsSQL, so the rows are rebuilt to show
        // the new columns.
        self->reloadUI();
    };
    push(page);
}

}  // namespace cobblemere
