#pragma once

#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "foundation/preferences/UserDefaultsBacked.h"
#include "foundation/ui/CMLabelNumericTextFieldTableViewCell.h"
#include "foundation/ui/CMLabelSwitchTableViewCell.h"
#include "foundation/ui/CMPopoverTableViewController.h"
#include "platform/NotificationCenter.h"
#include "platform/ui/TableViewController.h"

namespace cobblemere {

class CMLabelDetailTableViewCell;

// The common form of the preference screens: one section of rows, each showing one stored
// preference and writing it back through its preference group. The screen keeps no copy of a
// value (a number row remembers only the width last seen, to tell whether a write changed it): it
// observes each row's key and refreshes only that row on the UI thread, whoever changed the key
// (this screen, another one, or the cloud mirror).
class SettingPreferenceTableViewController : public TableViewController,
                                             public CMLabelSwitchTableViewCellDelegate,
                                             public CMLabelNumericTextFieldTableViewCellDelegate {
    Q_OBJECT
public:
    struct SwitchRow {
        std::string title;
        std::function<bool()> value;
        std::function<void(bool)> setValue;
    };
    // A choice among an enumeration's cases, made in the popover picker.
    struct ChoiceRow {
        std::string title;
        std::vector<std::string> items;              // display texts in declaration order
        std::function<std::size_t()> selectedIndex;  // the stored value's item
        std::function<void(std::size_t)> choose;     // stores the case at that index
    };
    // A positive integer typed or stepped, at most `maximum`.
    struct NumberRow {
        std::string title;
        std::int64_t maximum = 0;
        std::function<std::int64_t()> value;
        std::function<void(std::int64_t)> setValue;  // values not greater than 0 store the default
    };
    using Row = std::variant<SwitchRow, ChoiceRow, NumberRow>;

    explicit SettingPreferenceTableViewController(QObject* parent = nullptr);

    // The row's cell once the view is loaded (a CMLabelSwitchTableViewCell,
    // CMLabelDetailTableViewCell or CMLabelNumericTextFieldTableViewCell).
    QWidget* cellWidget(int row) const;
    // The picker of the last choice popover, while it is up.
    CMPopoverTableViewController* presentedPicker() const { return picker_; }
    // The width last seen by a number row.
    std::int64_t cachedNumber(int row) const;

    int numberOfSections(TableView&) override;
    int numberOfRows(TableView&, int section) override;
    TableViewCell cellForRow(TableView&, IndexPath indexPath) override;
    void didSelectRow(TableView& tableView, IndexPath indexPath) override;

    void labelSwitchTableViewCellValueChanged(CMLabelSwitchTableViewCell& cell, QCheckBox& switchButton) override;
    void numericCellTextChanged(CMLabelNumericTextFieldTableViewCell& cell, QLineEdit& textField) override;
    void numericCellStepperChanged(CMLabelNumericTextFieldTableViewCell& cell, CMStepper& stepper) override;

protected:
    // Adds a row of section 0 for the preference stored under the key.
    void addRow(std::string key, Row row);
    // Called on the UI thread after the row of a key was refreshed.
    virtual void preferenceDidChange(const std::string& /*key*/) {}

    void viewDidLoad() override;
    void viewWillAppear() override;

private:
    struct Entry {
        std::string key;
        Row row;
        std::int64_t cachedNumber = 0;
        QPointer<QWidget> cell;
    };

    void installCells();
    void configure(int row);
    void refresh(const std::string& key);
    void numberDidChange(int row);
    void presentChoice(int row);
    int rowOf(const QWidget& cell) const;

    std::vector<Entry> entries_;
    std::vector<ObserverToken> observers_;
    QPointer<CMPopoverTableViewController> picker_;
};

// A choice row over every case of a stored enumeration, in declaration order.
template <typename Enum, typename Get, typename Set, typename Name>
SettingPreferenceTableViewController::ChoiceRow makeChoiceRow(std::string title, Get get, Set set, Name name) {
    constexpr auto cases = UserDefaultsEnumTraits<Enum>::allCases;
    SettingPreferenceTableViewController::ChoiceRow row;
    row.title = std::move(title);
    for (Enum value : cases) row.items.push_back(name(value));
    row.selectedIndex = [get, cases] {
        const Enum current = get();
        for (std::size_t i = 0; i < cases.size(); ++i)
            if (cases[i] == current) return i;
        return std::size_t{0};
    };
    row.choose = [set, cases](std::size_t index) {
        if (index < cases.size()) set(cases[index]);
    };
    return row;
}

// Reads a whole text as a decimal integer: an optional sign and digits, nothing else; nothing
// for blanks, letters or a value beyond the 64-bit range.
std::optional<std::int64_t> parseDecimalInteger(const std::string& text);

}  // namespace cobblemere
