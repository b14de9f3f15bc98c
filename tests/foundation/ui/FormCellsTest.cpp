/*
 * Exercises form cells built around a switch, a segmented control or a numeric field with a
 * stepper, and cells that only show text. The reporting tests follow one path: a change made in
 * code must stay silent, then an action like the user's must reach the cell's delegate together
 * with the cell and the control that sent it. Recorder is the delegate they share; it logs the
 * senders in order.
 */
#include <QApplication>
#include <QCoreApplication>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include "foundation/ui/AboutInfoCell.h"
#include "foundation/ui/AlterTableLabelSwitchCell.h"
#include "foundation/ui/CMLabelNumericTextFieldTableViewCell.h"
#include "foundation/ui/CMLabelSwitchCell.h"
#include "foundation/ui/CMLabelSwitchTableViewCell.h"
#include "foundation/ui/LabelSegmentedControlCell.h"
#include "foundation/ui/RightDetailTableViewCell.h"

namespace cobblemere {
namespace {

// Hears every form-cell message and notes who sent it.
struct Recorder : CMLabelSwitchTableViewCellDelegate,
                  CMLabelSwitchCellDelegate,
                  AlterTableLabelSwitchCellDelegate,
                  LabelSegmentedControlCellDelegate,
                  CMLabelNumericTextFieldTableViewCellDelegate {
    // Cell and control of each message, in order of arrival. The pointers serve only for comparing
    // identity.
    std::vector<std::pair<const QWidget*, const QObject*>> calls;
    // Filled only by the numeric cell's two messages: the field's text at the time of the call, or
    // the stepper's value written as decimal text, so that typing and stepping can be compared in
    // the same form.
    std::vector<std::string> texts;

    void labelSwitchTableViewCellValueChanged(CMLabelSwitchTableViewCell& cell, QCheckBox& control) override {
        calls.emplace_back(&cell, &control);
    }
    void labelSwitchCellValueChanged(CMLabelSwitchCell& cell, QCheckBox& control) override {
        calls.emplace_back(&cell, &control);
    }
    void alterTableLabelSwitchCellEnableSwitchValueChanged(AlterTableLabelSwitchCell& cell,
                                                           QCheckBox& control) override {
        calls.emplace_back(&cell, &control);
    }
    void labelSegmentedControlCellSegmentedControlValueDidChange(LabelSegmentedControlCell& cell,
                                                                 CMSegmentedControl& control) override {
        calls.emplace_back(&cell, &control);
    }
    void numericCellTextChanged(CMLabelNumericTextFieldTableViewCell& cell, QLineEdit& field) override {
        calls.emplace_back(&cell, &field);
        texts.push_back(field.text().toStdString());
    }
    void numericCellStepperChanged(CMLabelNumericTextFieldTableViewCell& cell, CMStepper& stepper) override {
        calls.emplace_back(&cell, &stepper);
        texts.push_back(std::to_string(stepper.value()));
    }
};

// Clicks the switch of a cell, first without a delegate, then with one; setting the switch
// from code is never reported.
template <typename Cell>
void checkSwitchCell() {
    Cell cell;
    cell.switchButton()->click();                   // as the user clicks it
    EXPECT_TRUE(cell.switchButton()->isChecked());  // without a delegate only the switch changes

    Recorder recorder;
    cell.delegate = &recorder;
    // The click above left the switch on, so this is a real change of state. Qt emits toggled()
    // for it just as for a click, but not clicked(), and that difference separates code from user.
    cell.switchButton()->setChecked(false);
    EXPECT_TRUE(recorder.calls.empty());
    cell.switchButton()->click();  // as the user clicks it
    ASSERT_EQ(recorder.calls.size(), 1u);
    EXPECT_EQ(recorder.calls[0].first, &cell);
    EXPECT_EQ(recorder.calls[0].second, cell.switchButton());
    EXPECT_TRUE(cell.switchButton()->isChecked());
}

TEST(FormCells, SwitchCellsReportTheUsersToggles) {
    // Recorder derives from all three delegate interfaces, so its address converts to whichever
    // one the cell expects.
    checkSwitchCell<CMLabelSwitchTableViewCell>();
    checkSwitchCell<CMLabelSwitchCell>();
    checkSwitchCell<AlterTableLabelSwitchCell>();
    EXPECT_STREQ(CMLabelSwitchTableViewCell::reuseIdentifier, "Label Switch Cell");
}

TEST(FormCells, OptionalDelegateMethodsMayBeLeftOut) {
    // Silent overrides nothing, so this compiles only while every method of both interfaces has a
    // default body; a pure virtual one would make Silent abstract.
    struct Silent : AlterTableLabelSwitchCellDelegate, LabelSegmentedControlCellDelegate {};
    Silent silent;
    AlterTableLabelSwitchCell switchCell;
    switchCell.delegate = &silent;
    switchCell.switchButton()->click();
    EXPECT_TRUE(switchCell.switchButton()->isChecked());
    LabelSegmentedControlCell segmentCell;
    segmentCell.delegate = &silent;
    segmentCell.segmentedControl()->insertSegment("A", 0);
    segmentCell.segmentedControl()->insertSegment("B", 1);
    segmentCell.segmentedControl()->userSelect(1);
    EXPECT_EQ(segmentCell.segmentedControl()->selectedSegmentIndex(), 1);
}

TEST(FormCells, SegmentedControlCellReportsOnlyRealChanges) {
    LabelSegmentedControlCell cell;
    Recorder recorder;
    cell.delegate = &recorder;
    CMSegmentedControl& control = *cell.segmentedControl();
    control.insertSegment("Leading", 0);
    control.insertSegment("Trailing", 1);
    // Puts the control on segment 0 silently, which makes userSelect(0) below a repeat and not a
    // change.
    control.setSelectedSegmentIndex(0);
    EXPECT_TRUE(recorder.calls.empty());
    control.userSelect(0);  // the selected one again
    EXPECT_TRUE(recorder.calls.empty());
    // The second button found belongs to Trailing, as the index and title checked below confirm.
    // The mouse click goes through the widget's own event handling, which userSelect() would
    // bypass.
    auto* trailing = cell.findChildren<QAbstractButton*>().at(1);
    QTest::mouseClick(trailing, Qt::LeftButton);
    ASSERT_EQ(recorder.calls.size(), 1u);
    EXPECT_EQ(recorder.calls[0], (std::pair<const QWidget*, const QObject*>{&cell, &control}));
    EXPECT_EQ(control.selectedSegmentIndex(), 1);
    EXPECT_EQ(control.titleForSegment(1), "Trailing");
}

TEST(FormCells, NumericCellShowsItsValueAndForwardsEdits) {
    QWidget window;
    // The window is the Qt parent and deletes the cell.
    auto* cell = new CMLabelNumericTextFieldTableViewCell(&window);
    Recorder recorder;
    cell->delegate = &recorder;
    // The limits go in before the value; 4 lies within 1 to 16 and is therefore kept as it is.
    cell->stepper()->setMinimumValue(1);
    cell->stepper()->setMaximumValue(16);
    cell->setValue(4);
    EXPECT_EQ(cell->numberTextField()->text(), "4");
    EXPECT_EQ(cell->stepper()->value(), 4);
    EXPECT_TRUE(recorder.calls.empty());  // setting the value is not an edit

    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    cell->numberTextField()->setFocus();
    // Beginning to edit selects the whole text, so typing replaces it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return cell->numberTextField()->selectedText() == "4"; }));
    QTest::keyClicks(cell->numberTextField(), "12");
    EXPECT_EQ(cell->numberTextField()->text(), "12");
    // One report per key: the first replaces the selected 4 with 1, the second appends 2. Without
    // the selection the first text would be 41 or 14.
    EXPECT_EQ(recorder.texts, (std::vector<std::string>{"1", "12"}));

    recorder.texts.clear();
    // Typing 12 did not move the stepper, which still stands at 4, so one step reports 5 and not
    // 13.
    QTest::mouseClick(cell->stepper()->incrementButton(), Qt::LeftButton);
    ASSERT_EQ(recorder.texts, (std::vector<std::string>{"5"}));
    EXPECT_EQ(recorder.calls.back().second, cell->stepper());
    // The cell stores nothing itself: the owner decides what the value becomes.
    EXPECT_EQ(cell->value(), 4);
    // The default range of the cell is separate from the stepper's limits: setting a maximum of 16
    // above did not narrow it.
    EXPECT_EQ(cell->allowedRange.second, std::numeric_limits<std::int64_t>::max());
}

TEST(FormCells, StepperStaysWithinItsLimits) {
    CMStepper stepper;
    stepper.setMinimumValue(1);
    stepper.setMaximumValue(std::numeric_limits<std::int64_t>::max());
    // Starts at the largest 64-bit value, where adding 1 before comparing with the limit would be
    // signed overflow, which is undefined in C++.
    stepper.setValue(std::numeric_limits<std::int64_t>::max());
    int changes = 0;
    QObject::connect(&stepper, &CMStepper::valueChanged, [&] { ++changes; });
    stepper.increment();  // at the top: no overflow, no change
    EXPECT_EQ(stepper.value(), std::numeric_limits<std::int64_t>::max());
    EXPECT_FALSE(stepper.incrementButton()->isEnabled());
    stepper.setValue(1);
    stepper.decrement();
    EXPECT_EQ(stepper.value(), 1);
    // No signal so far from an increment blocked at the top, a value set in code and a decrement
    // blocked at the minimum of 1. Only a step that moves the value counts.
    EXPECT_EQ(changes, 0);
    stepper.increment();
    EXPECT_EQ(stepper.value(), 2);
    EXPECT_EQ(changes, 1);
}

TEST(FormCells, RightDetailTrailFollowsTheAccessory) {
    RightDetailTableViewCell cell;
    EXPECT_EQ(cell.textDetailLabelTrailConstraint(), 16);
    cell.setAccessoryType(TableViewCell::Accessory::disclosureIndicator);
    EXPECT_EQ(cell.textDetailLabelTrailConstraint(), 2);
    EXPECT_EQ(cell.accessoryType(), TableViewCell::Accessory::disclosureIndicator);
    // Taking the accessory away must bring back 16, so the trail depends on the current accessory
    // and not on the one before.
    cell.setAccessoryType(TableViewCell::Accessory::none);
    EXPECT_EQ(cell.textDetailLabelTrailConstraint(), 16);
}

TEST(FormCells, SubtitleSpacingAndAboutTexts) {
    CMLabelSwitchCell cell;
    EXPECT_EQ(cell.stackView()->spacing(), CMLabelSwitchCell::defaultSpacing);
    cell.setSubtitle("Treat the first row as column names");
    EXPECT_EQ(cell.stackView()->spacing(), CMLabelSwitchCell::systemSpacing);
    EXPECT_EQ(cell.subTitleLabel()->text(), "Treat the first row as column names");
    // An empty subtitle counts as none, so the wider arrangement made for the text above has to be
    // undone.
    cell.setSubtitle("");
    EXPECT_EQ(cell.stackView()->spacing(), CMLabelSwitchCell::defaultSpacing);

    // Set before the cell is built, because its labels are read below without any refresh. These
    // values belong to the whole process and stay set for later tests.
    QCoreApplication::setApplicationName("Cobblemere");
    QCoreApplication::setApplicationVersion("1.4");
    AboutInfoCell about;
    EXPECT_EQ(about.titleLabel()->text(), "Cobblemere");
    EXPECT_EQ(about.versionLabel()->text(), "Version 1.4");
    EXPECT_EQ(about.iconImageView()->cornerRadius(), 10);
}

}  // namespace
}  // namespace cobblemere
