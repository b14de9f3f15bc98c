/*
 * Drives the form cells of a table designer through their child widgets and checks what they show
 * and which signals they send. Each QSignalSpy is connected before the action it counts, since it
 * records only what is sent afterwards. The keyboard test also needs a shown and active window,
 * and the link test replaces the shared URL opener while it runs.
 */
#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include "foundation/ui/AlterTableGeneratedColumnCell.h"
#include "foundation/ui/AlterTableLabelButtonCell.h"
#include "foundation/ui/AlterTableLabelSwitchButtonCell.h"
#include "foundation/ui/AlterTableLabelTextFieldCell.h"
#include "foundation/ui/AlterTableLabelTextFieldDisclosureCell.h"
#include "foundation/ui/AlterTablePrimaryKeyCell.h"
#include "foundation/ui/OpenExternalURL.h"

namespace cobblemere {
namespace {

TEST(DesignerFormCells, AnEmptyConflictClauseReadsAndShowsDefault) {
    AlterTableLabelSwitchButtonCell switchCell;
    AlterTablePrimaryKeyCell keyCell;
    EXPECT_EQ(switchCell.onConflict(), "DEFAULT");
    EXPECT_EQ(keyCell.onConflict(), "DEFAULT");
    // The real clause comes first so that the empty one has something to replace: a setter that
    // ignored "" would leave ON CONFLICT FAIL showing.
    for (const std::string clause : {"ON CONFLICT FAIL", ""}) {
        switchCell.setOnConflict(clause);
        keyCell.setOnConflict(clause);
        const std::string shown = clause.empty() ? "DEFAULT" : clause;
        // The getter returns the word shown on the button, not the empty text that was set, so a
        // caller cannot tell an empty clause from DEFAULT.
        EXPECT_EQ(switchCell.onConflict(), shown);
        EXPECT_EQ(switchCell.onConflictButton()->text().toStdString(), shown);
        EXPECT_EQ(keyCell.onConflict(), shown);
        EXPECT_EQ(keyCell.onConflictButton()->text().toStdString(), shown);
    }
}

// Typing then Return ends editing once, with the cell's own field; leaving the field after it
// reports nothing more. The same for the disclosure cell and the generated-column expression.
TEST(DesignerFormCells, ReturnEndsEditingOnce) {
    QWidget window;
    // The window is the parent of the three cells and deletes them when it goes out of scope.
    auto* textCell = new AlterTableLabelTextFieldCell(nullptr, &window);
    auto* typeCell = new AlterTableLabelTextFieldDisclosureCell(nullptr, &window);
    auto* generatedCell = new AlterTableGeneratedColumnCell(&window);
    window.resize(400, 300);
    window.show();
    QApplication::setActiveWindow(&window);
    QSignalSpy textEnded(textCell, &AlterTableLabelTextFieldCell::textFieldDidEndEditing);
    QSignalSpy typeEnded(typeCell, &AlterTableLabelTextFieldDisclosureCell::textFieldDidEndEditing);
    QSignalSpy expressionEnded(generatedCell, &AlterTableGeneratedColumnCell::textFieldDidEndEditing);
    const std::vector<std::pair<QLineEdit*, QSignalSpy*>> fields = {
        {textCell->textField(), &textEnded},
        {typeCell->textField(), &typeEnded},
        {generatedCell->expressionTextField(), &expressionEnded}};
    for (const auto& [field, spy] : fields) {
        field->setFocus();
        QTest::keyClicks(field, "abc");
        // A QLineEdit emits editingFinished on Return and can do so again when it loses focus.
        // Return also takes the focus away here, so a cell that passed on both would report twice.
        QTest::keyClick(field, Qt::Key_Return);
        EXPECT_FALSE(field->hasFocus());
        ASSERT_EQ(spy->count(), 1);
        // The signal carries the line edit itself, which lets one receiver serve several cells and
        // still know which field was edited.
        EXPECT_EQ(spy->at(0).at(0).value<QLineEdit*>(), field);
        window.setFocus();
        EXPECT_EQ(spy->count(), 1);
    }
}

TEST(DesignerFormCells, ControlsCarryTheirRowsNamesAndReportTheirActions) {
    AlterTableLabelSwitchButtonCell notNull;
    notNull.setTitle("Not Null");
    // The switch takes the row's title as its accessible name, and the button adds "On Conflict",
    // so the two controls of one row can be told apart.
    EXPECT_EQ(notNull.enableSwitch()->accessibleName(), "Not Null");
    EXPECT_EQ(notNull.onConflictButton()->accessibleName(), "Not Null On Conflict");
    QSignalSpy toggled(&notNull, &AlterTableLabelSwitchButtonCell::enableSwitchValueChanged);
    notNull.enableSwitch()->setChecked(true);  // from code: not reported
    // The switch is already on, so this click turns it off; the single report is for that change.
    notNull.enableSwitch()->click();
    EXPECT_EQ(toggled.count(), 1);

    AlterTableLabelButtonCell collation;
    collation.setTitle("Collation");
    QSignalSpy pressed(&collation, &AlterTableLabelButtonCell::detailButtonPressed);
    collation.detailButton()->click();
    EXPECT_EQ(pressed.count(), 1);
    EXPECT_EQ(collation.detailButton()->accessibleName(), "Collation");

    AlterTablePrimaryKeyCell key;
    QSignalSpy keyToggled(&key, &AlterTablePrimaryKeyCell::primaryKeySwitchValueChanged);
    QSignalSpy sortPressed(&key, &AlterTablePrimaryKeyCell::sortButtonPressed);
    key.primaryKeyEnableSwitch()->click();
    key.sortButton()->click();
    EXPECT_EQ(keyToggled.count(), 1);
    EXPECT_EQ(sortPressed.count(), 1);
    // Pressing the button only reports the press: with nothing connected that picks an order, the
    // text stays DEFAULT.
    EXPECT_EQ(key.sortButton()->text(), "DEFAULT");
}

TEST(DesignerFormCells, TheInformationButtonOpensSQLitesPageOnGeneratedColumns) {
    std::vector<std::string> opened;
    setExternalURLOpener([&](const std::string& url) { opened.push_back(url); });
    AlterTableGeneratedColumnCell cell;
    EXPECT_EQ(cell.expressionTextField()->placeholderText(), "Expression");
    cell.infoButton()->click();
    // Removes the opener while the vector it writes to still exists.
    setExternalURLOpener({});
    // Comparing the whole list checks at once that exactly one page was opened and which one.
    EXPECT_EQ(opened, std::vector<std::string>{"https://www.sqlite.org/gencol.html"});
}

}  // namespace
}  // namespace cobblemere
