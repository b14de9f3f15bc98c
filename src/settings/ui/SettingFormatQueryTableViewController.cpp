/*
 * Lists the query formatting settings and shows a sample query below them, formatted with the
 * current values. The constructor ties each row to a preference key and to a getter and setter on
 * the shared format preferences. loadView() puts the preview under the base class's table, and
 * viewDidLoad() fills it for the first time. After that, each reported change comes through
 * preferenceDidChange() to refreshPreview().
 */
#include "settings/ui/SettingFormatQueryTableViewController.h"

#include <QLabel>
#include <QVBoxLayout>

#include "editor/ui/CMQueryTextView.h"
#include "editor/ui/CMQueryTextViewTableViewCell.h"
#include "database/SQLFormatPreferences.h"
#include "foundation/preferences/Preferences.h"
#include "platform/LocalizedString.h"
#include "sql/SQLFormatOptions.h"
#include "sql/SQLFormatter.h"

namespace cobblemere {

// The sample has keywords, indented columns, commas between them and a closing semicolon, so each
// of the settings has something to act on.
const std::string SettingFormatQueryTableViewController::previewSampleSQL =
    "SELECT\n"
    "    Student.StudentID\n"
    "  , Student.FirstName\n"
    "  , Student.LastName\n"
    "FROM Student\n"
    ";";

SettingFormatQueryTableViewController::SettingFormatQueryTableViewController(QObject* parent)
    : SettingPreferenceTableViewController(parent), previewSQL_(previewSampleSQL) {
    setTitle(localizedString("Format Query"));
    // The rows' lambdas capture this reference and use it long after the constructor has returned,
    // so the preferences object has to outlive the controller.
    const PreferencesFormatQuery& format = Preferences::formatQuery();
    using Indent = PreferencesFormatQueryPreferIndentStyle;
    addRow("PreferencesPreferIndentStyle",
           makeChoiceRow<Indent>(
               localizedString("Prefer Indent Using"), [&format] { return format.preferIndentStyle(); },
               [&format](Indent style) { format.setPreferIndentStyle(style); },
               // "Tabs" is the same word in every language.
               [](Indent style) { return style == Indent::tabs ? std::string("Tabs") : localizedString("Spaces"); }));
    addRow("PreferencesIndentWidth",
           NumberRow{localizedString("Indent Width"), PreferencesFormatQuery::maximumIndentWidth,
                     [&format] { return format.indentWidth(); },
                     [&format](std::int64_t width) { format.setIndentWidth(width); }});
    using Keyword = PreferencesFormatQueryKeywordStyle;
    addRow("PreferencesFormatQueryKeywordStyle",
           makeChoiceRow<Keyword>(
               localizedString("Keyword Style"), [&format] { return format.keywordStyle(); },
               [&format](Keyword style) { format.setKeywordStyle(style); },
               [](Keyword style) { return displayName(style); }));
    using Comma = PreferencesFormatQueryCommaThatSplitColumnDefinitionStyle;
    addRow("PreferencesFormatQueryCommaThatSplitColumnDefinitionStyle",
           makeChoiceRow<Comma>(
               localizedString("Comma(\u201C,\u201D) that Split Column Definition Style"),
               [&format] { return format.commaThatSplitColumnDefinitionStyle(); },
               [&format](Comma style) { format.setCommaThatSplitColumnDefinitionStyle(style); },
               [](Comma style) { return displayName(style); }));
    addRow("PreferencesSemicolonInASeparateLine",
           SwitchRow{localizedString("Semicolon(\u201C;\u201D) at the End of Query in a Separate Line"),
                     [&format] { return format.semicolonInASeparateLine(); },
                     [&format](bool on) { format.setSemicolonInASeparateLine(on); }});
}

void SettingFormatQueryTableViewController::viewDidLoad() {
    SettingPreferenceTableViewController::viewDidLoad();
    refreshPreview();
}

// The base class's table is wrapped in a container that becomes the view. The table alone has a
// stretch factor, so it takes the spare height while the preview stays 160 pixels high. The
// preview is still blank at this point.
QWidget* SettingFormatQueryTableViewController::loadView() {
    QWidget* table = SettingPreferenceTableViewController::loadView();
    auto* container = new QWidget();
    auto* layout = new QVBoxLayout(container);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(table, 1);
    auto* header = new QLabel(QString::fromStdString(localizedString("Preview")), container);
    QFont font = header->font();
    font.setBold(true);
    header->setFont(font);
    header->setContentsMargins(8, 6, 8, 2);
    layout->addWidget(header);
    auto* cell = new CMQueryTextViewTableViewCell(container);
    cell->setFixedHeight(160);
    auto* view = new CMQueryTextView();  // the cell lays it out
    view->setAccessibleName(QString::fromStdString(localizedString("Preview")));
    cell->setTextView(view);
    layout->addWidget(cell);
    previewCell_ = cell;
    return container;
}

void SettingFormatQueryTableViewController::preferenceDidChange(const std::string&) {
    // After the row: the formatter reads the values just stored.
    refreshPreview();
}

// Formats the fixed sample each time, not the previous result, so one setting's effect doesn't
// carry over into the next. previewSQL_ is updated even before there is a view; the cell is null
// until loadView() has run, and so is checked.
void SettingFormatQueryTableViewController::refreshPreview() {
    previewSQL_ = formatSQL(previewSampleSQL, formatOptionsFromPreferences());
    if (previewCell_ && previewCell_->textView()) previewCell_->textView()->setPlainText(previewSQL_);
}

}  // namespace cobblemere
