/*
 * Fills three preference screens by giving each constructor a title and a list of rows; the base
 * class does the rest. A row pairs a storage key with closures that read and write one property of
 * a preference group. The key tells the base class what to observe, while the closures fetch and
 * store the value, so both must refer to the same preference or the row will not follow changes.
 * Rows appear in the order of the addRow calls.
 */
#include "settings/ui/SettingGeneralTableViewController.h"

#include "foundation/preferences/Preferences.h"
#include "platform/LocalizedString.h"

namespace cobblemere {

SettingGeneralTableViewController::SettingGeneralTableViewController(QObject* parent)
    : SettingPreferenceTableViewController(parent) {
    setTitle(localizedString("General"));
    // The closures below capture the object this reference names and run long after the
    // constructor returns, so Preferences::general() has to return a reference to an object that
    // outlives the screen.
    const PreferencesGeneral& general = Preferences::general();
    addRow("PreferencesEnableRegexpOperator",
           SwitchRow{localizedString("REGEXP Operator"), [&general] { return general.enableRegexpOperator(); },
                     [&general](bool on) { general.setEnableRegexpOperator(on); }});
    using State = CMDatabaseConstants::ForeignKeyConstraintsState;
    // State is given explicitly because makeChoiceRow cannot deduce it from closures; it selects
    // the case list whose order fixes the item indices.
    addRow("PreferencesForeignKeyConstraintsState",
           makeChoiceRow<State>(
               localizedString("Enable Foreign Key Constraints"),
               [&general] { return general.foreignKeyConstraintsState(); },
               [&general](State state) { general.setForeignKeyConstraintsState(state); },
               [](State state) { return CMDatabaseConstants::localizedTitle(state); }));
    addRow("PreferencesShowTableRecordCountsWhenOpenDatabase",
           SwitchRow{localizedString("Show Table Record Counts When Open Database"),
                     [&general] { return general.showTableRecordCountsWhenOpenDatabase(); },
                     [&general](bool on) { general.setShowTableRecordCountsWhenOpenDatabase(on); }});
}

SettingDataEditorTableViewController::SettingDataEditorTableViewController(QObject* parent)
    : SettingPreferenceTableViewController(parent) {
    setTitle(localizedString("Data Editor"));
    const PreferencesDataEditor& dataEditor = Preferences::dataEditor();
    addRow("PreferencesLimitRowsStyle",
           makeChoiceRow<PreferencesLimitRowsStyle>(
               localizedString("Select Rows"), [&dataEditor] { return dataEditor.limitRowsStyle(); },
               [&dataEditor](PreferencesLimitRowsStyle style) { dataEditor.setLimitRowsStyle(style); },
               [](PreferencesLimitRowsStyle style) { return displayName(style); }));
}

SettingTextEditingTableViewController::SettingTextEditingTableViewController(QObject* parent)
    : SettingPreferenceTableViewController(parent) {
    setTitle(localizedString("Text Editing"));
    const PreferencesTextEditing& textEditing = Preferences::textEditing();
    // The maximum passed here limits both the stepper and typed text. A typed width above it is
    // not stored, while 0 or less goes through setTabWidth, which stores the default.
    addRow(PreferencesTextEditingKey::tabWidth,
           NumberRow{localizedString("Tab Width (spaces)"), PreferencesTextEditing::maximumTabWidth,
                     [&textEditing] { return textEditing.tabWidth(); },
                     [&textEditing](std::int64_t width) { textEditing.setTabWidth(width); }});
    using Behavior = PreferencesTextEditingTabKeyBehavior;
    addRow("PreferencesTabKeyBehaviorKey",
           makeChoiceRow<Behavior>(
               localizedString("Tab Key Behavior"), [&textEditing] { return textEditing.tabKeyBehavior(); },
               [&textEditing](Behavior behavior) { textEditing.setTabKeyBehavior(behavior); },
               [](Behavior behavior) { return displayName(behavior); }));
    addRow("PreferencesIndentWhenTypingReturnKey",
           SwitchRow{localizedString("Indent when typing Return"),
                     [&textEditing] { return textEditing.indentWhenTypingReturn(); },
                     [&textEditing](bool on) { textEditing.setIndentWhenTypingReturn(on); }});
}

}  // namespace cobblemere
