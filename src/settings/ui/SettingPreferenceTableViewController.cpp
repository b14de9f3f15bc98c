/*
 * Shows stored preferences as a table of live cells and writes edits back. Subclasses call addRow
 * in their constructors, viewDidLoad then observes each key, and viewWillAppear puts the cell
 * widgets into the rows. An edit travels from the cell's delegate call to the row's setValue or
 * choose closure, and the resulting change notice returns through refresh, which fills the cell
 * again. The position in entries_ is also the table row and links cells, keys and closures, so
 * entries must not be reordered once cells exist.
 */
#include "settings/ui/SettingPreferenceTableViewController.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QThread>
#include <QTreeWidget>
#include <charconv>

#include "foundation/ui/CMLabelDetailTableViewCell.h"
#include "foundation/ui/CMPopoverTableViewController.h"
#include "foundation/ui/CMStepper.h"
#include "platform/DispatchQueue.h"
#include "platform/UserDefaults.h"
#include "platform/ui/NavigationController.h"

namespace cobblemere {

namespace {

// Without an application object this answers false, so the change notice takes the queued path.
bool onUIThread() {
    auto* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

}  // namespace

std::optional<std::int64_t> parseDecimalInteger(const std::string& text) {
    if (text.empty()) return std::nullopt;
    const char* begin = text.data();
    const char* end = begin + text.size();
    if (*begin == '+') ++begin;  // from_chars takes '-' but not '+'
    if (begin == end || *begin == '+') return std::nullopt;
    std::int64_t value = 0;
    // from_chars skips no blanks and stops at the first character that does not fit, so comparing
    // stop with end rejects "12a", and " 12" fails at once. A value such as 9223372036854775808,
    // one past the 64-bit maximum, comes back as an error instead of wrapping.
    auto [stop, error] = std::from_chars(begin, end, value);
    if (error != std::errc() || stop != end) return std::nullopt;
    return value;
}

SettingPreferenceTableViewController::SettingPreferenceTableViewController(QObject* parent)
    : TableViewController(parent) {}

// A number row's value is read here, so its closure must already work during construction. Rows
// have to be added before viewDidLoad, because that is where the keys get their observers.
void SettingPreferenceTableViewController::addRow(std::string key, Row row) {
    Entry entry{std::move(key), std::move(row), 0, {}};
    if (auto* number = std::get_if<NumberRow>(&entry.row)) entry.cachedNumber = number->value();
    entries_.push_back(std::move(entry));
}

void SettingPreferenceTableViewController::viewDidLoad() {
    TableViewController::viewDidLoad();
    // The callbacks hold a QPointer, which turns null when the screen is destroyed, so a block
    // still waiting in the main queue then does nothing.
    QPointer<SettingPreferenceTableViewController> self(this);
    for (const Entry& entry : entries_) {
        const bool isNumber = std::holds_alternative<NumberRow>(entry.row);
        observers_.push_back(UserDefaults::standard().observe(entry.key, [self, isNumber](const std::string& key) {
            // A number row's own writes are seen at once (the text field decides on them before
            // the write returns); everything else, and changes from other threads, hop to the UI.
            if (isNumber && onUIThread()) {
                // Running refresh inside the write means cachedNumber is already new when setValue
                // returns, and numericCellTextChanged can compare it with the old number.
                if (self) self->refresh(key);
                return;
            }
            DispatchQueue::main().async([self, key] {
                if (self) self->refresh(key);
            });
        }));
    }
}

// The table rebuilds its rows as it appears, so the cells go in afterwards (where missing).
void SettingPreferenceTableViewController::viewWillAppear() {
    TableViewController::viewWillAppear();
    installCells();
}

int SettingPreferenceTableViewController::numberOfSections(TableView&) { return 1; }

int SettingPreferenceTableViewController::numberOfRows(TableView&, int section) {
    return section == 0 ? static_cast<int>(entries_.size()) : 1;
}

TableViewCell SettingPreferenceTableViewController::cellForRow(TableView&, IndexPath) {
    return {};  // every row shows its cell widget instead
}

// Gives every row that lacks one its cell, so it can run on each appearance without disturbing
// cells already in place.
void SettingPreferenceTableViewController::installCells() {
    TableView* table = tableView();
    for (int row = 0; row < static_cast<int>(entries_.size()); ++row) {
        QTreeWidgetItem* item = table->item({0, row});
        // The item is missing when the table has not built that row; an existing widget is kept
        // along with its editing state.
        if (!item || table->treeWidget()->itemWidget(item, 0)) continue;
        Entry& entry = entries_[static_cast<std::size_t>(row)];
        QWidget* cell = nullptr;
        if (auto* choice = std::get_if<ChoiceRow>(&entry.row)) {
            cell = new CMLabelDetailTableViewCell();
            cell->setAccessibleName(QString::fromStdString(choice->title));
        } else if (auto* number = std::get_if<NumberRow>(&entry.row)) {
            auto* numeric = new CMLabelNumericTextFieldTableViewCell();
            numeric->setTitle(QString::fromStdString(number->title));
            cell = numeric;
        } else {
            auto* toggle = new CMLabelSwitchTableViewCell();
            toggle->switchButton()->setAccessibleName(QString::fromStdString(std::get<SwitchRow>(entry.row).title));
            cell = toggle;
        }
        item->setFirstColumnSpanned(true);
        // The tree widget takes ownership of the cell and deletes it with the item, which is why
        // Entry holds it through a QPointer.
        table->treeWidget()->setItemWidget(item, 0, cell);
        // This must precede configure, which returns early while the entry has no cell.
        entry.cell = cell;
        configure(row);
    }
}

QWidget* SettingPreferenceTableViewController::cellWidget(int row) const {
    if (row < 0 || row >= static_cast<int>(entries_.size())) return nullptr;
    return entries_[static_cast<std::size_t>(row)].cell.data();
}

std::int64_t SettingPreferenceTableViewController::cachedNumber(int row) const {
    if (row < 0 || row >= static_cast<int>(entries_.size())) return 0;
    return entries_[static_cast<std::size_t>(row)].cachedNumber;
}

// Fills one cell completely from the stored preference.
void SettingPreferenceTableViewController::configure(int row) {
    Entry& entry = entries_[static_cast<std::size_t>(row)];
    if (!entry.cell) return;
    if (auto* choice = std::get_if<ChoiceRow>(&entry.row)) {
        auto* cell = qobject_cast<CMLabelDetailTableViewCell*>(entry.cell.data());
        if (!cell) return;
        cell->titleLabel()->setText(QString::fromStdString(choice->title));
        // An index outside the items leaves the detail text blank instead of reading past the end.
        const std::size_t index = choice->selectedIndex();
        cell->detailLabel()->setText(
            QString::fromStdString(index < choice->items.size() ? choice->items[index] : std::string()));
    } else if (auto* number = std::get_if<NumberRow>(&entry.row)) {
        auto* cell = qobject_cast<CMLabelNumericTextFieldTableViewCell*>(entry.cell.data());
        if (!cell) return;
        cell->delegate = this;
        cell->setTitle(QString::fromStdString(number->title));
        cell->allowedRange = {1, number->maximum};
        cell->stepper()->setMinimumValue(1);
        cell->stepper()->setMaximumValue(number->maximum);
        // The shown number is clamped but cachedNumber is not: with a maximum of 8, a cached 12
        // shows as 8 and stays 12 in the entry. std::clamp requires the maximum to be at least 1.
        cell->setValue(std::clamp<std::int64_t>(entry.cachedNumber, 1, number->maximum));
    } else if (auto* toggle = std::get_if<SwitchRow>(&entry.row)) {
        auto* cell = qobject_cast<CMLabelSwitchTableViewCell*>(entry.cell.data());
        if (!cell) return;
        cell->delegate = this;
        cell->titleLabel()->setText(QString::fromStdString(toggle->title));
        const QSignalBlocker quiet(cell->switchButton());  // showing a value is not a change
        cell->switchButton()->setChecked(toggle->value());
    }
}

// The cached number is renewed before configure because the cell is filled from it. The loop does
// not stop at the first match, so rows sharing a key are all refreshed, and the subclass hook runs
// once after them.
void SettingPreferenceTableViewController::refresh(const std::string& key) {
    for (int row = 0; row < static_cast<int>(entries_.size()); ++row) {
        Entry& entry = entries_[static_cast<std::size_t>(row)];
        if (entry.key != key) continue;
        if (auto* number = std::get_if<NumberRow>(&entry.row)) entry.cachedNumber = number->value();
        configure(row);
    }
    preferenceDidChange(key);
}

// Cells are matched by address; one that no longer belongs to a row gives -1, and the delegate
// methods then ignore the event.
int SettingPreferenceTableViewController::rowOf(const QWidget& cell) const {
    for (int row = 0; row < static_cast<int>(entries_.size()); ++row)
        if (entries_[static_cast<std::size_t>(row)].cell == &cell) return row;
    return -1;
}

// Only the store is written here; the cell is brought in line later by the observer's refresh.
void SettingPreferenceTableViewController::labelSwitchTableViewCellValueChanged(CMLabelSwitchTableViewCell& cell,
                                                                                QCheckBox& switchButton) {
    const int row = rowOf(cell);
    if (row < 0) return;
    if (auto* toggle = std::get_if<SwitchRow>(&entries_[static_cast<std::size_t>(row)].row))
        toggle->setValue(switchButton.isChecked());
}

// The number field's rule: an empty text stores the default, a number the preference accepts is
// stored (one not above 0 stores the default), anything else (letters, a lone sign, a width above
// the maximum) stores nothing; when nothing changed, the field shows the stored value again,
// selected, so the next keystroke replaces it.
void SettingPreferenceTableViewController::numericCellTextChanged(CMLabelNumericTextFieldTableViewCell& cell,
                                                                  QLineEdit& textField) {
    const int row = rowOf(cell);
    if (row < 0) return;
    Entry& entry = entries_[static_cast<std::size_t>(row)];
    auto* number = std::get_if<NumberRow>(&entry.row);
    if (!number) return;
    // Taken before the write, since the observer may replace cachedNumber while setValue is still
    // running.
    const std::int64_t old = entry.cachedNumber;
    const std::string text = textField.text().toStdString();
    if (text.empty()) {
        number->setValue(0);  // stores the default
    } else if (auto value = parseDecimalInteger(text); value && *value <= number->maximum) {
        // With a maximum of 8, "6" is stored, "12" never gets here, and "-3" does get here and
        // makes the setter store the default.
        number->setValue(*value);
    }
    numberDidChange(row);
    // Typing "12" over a stored 4 with a maximum of 8 leaves the cache at 4, so configure puts 4
    // back. selectAll has to follow, because it must select the restored text.
    if (entry.cachedNumber == old) {
        configure(row);
        textField.selectAll();
    }
}

void SettingPreferenceTableViewController::numericCellStepperChanged(CMLabelNumericTextFieldTableViewCell& cell,
                                                                     CMStepper& stepper) {
    const int row = rowOf(cell);
    if (row < 0) return;
    if (auto* number = std::get_if<NumberRow>(&entries_[static_cast<std::size_t>(row)].row)) {
        // No range check is needed for the upper end, as configure has given the stepper the
        // limits 1 and maximum.
        number->setValue(stepper.value());
        numberDidChange(row);
    }
}

// The write has reached the observer already on the UI thread; this keeps the cached width
// right also where the store reported nothing (the same value written again).
void SettingPreferenceTableViewController::numberDidChange(int row) {
    Entry& entry = entries_[static_cast<std::size_t>(row)];
    if (auto* number = std::get_if<NumberRow>(&entry.row)) entry.cachedNumber = number->value();
}

// Switch and number rows take their input inside their cells, so selecting them does nothing but
// clear the highlight.
void SettingPreferenceTableViewController::didSelectRow(TableView& table, IndexPath indexPath) {
    if (indexPath.section == 0 && indexPath.row < static_cast<int>(entries_.size()) &&
        std::holds_alternative<ChoiceRow>(entries_[static_cast<std::size_t>(indexPath.row)].row)) {
        presentChoice(indexPath.row);
    }
    table.deselectRow(indexPath);
}

// The row must hold a ChoiceRow, otherwise std::get throws; didSelectRow checks this first. The
// picked index goes to the row's choose closure, and the new text reaches the detail label through
// the observer, not from here.
void SettingPreferenceTableViewController::presentChoice(int row) {
    const auto& choice = std::get<ChoiceRow>(entries_[static_cast<std::size_t>(row)].row);
    auto* picker = new CMPopoverTableViewController();
    picker->setTitle(choice.title);
    picker->setItems(choice.items);
    const std::size_t index = choice.selectedIndex();
    if (index < choice.items.size()) picker->setSelectedItem(choice.items[index]);
    // The picker holds the writer, not the screen.
    picker->didSelectedItem = [choose = choice.choose](const std::string&, std::size_t chosen) { choose(chosen); };
    picker->setEnableCancelItem(true);
    auto* navigation = new NavigationController(picker);
    navigation->setModalPresentationStyle(ModalPresentationStyle::popover);
    // The popover is anchored to the row's cell, which has to be set before present; without a
    // cell it keeps its default source.
    if (QWidget* cell = entries_[static_cast<std::size_t>(row)].cell)
        navigation->popoverPresentation().sourceView = cell;
    picker_ = picker;
    present(navigation, true);
}

}  // namespace cobblemere
