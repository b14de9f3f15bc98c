/*
 * Shows one cell value as text, and offers two functions that open a viewer suited to the value.
 * The text comes from presetText(), and the read-only flag governs the view and both buttons. Save
 * and Set NULL pass their result to the callback and then pop the screen. Set the flag before the
 * screen loads, since setReadOnly() by itself does not update the buttons or the view.
 */
#include "editor/ui/SpreadsheetTextEditor.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <cmath>

#include "database/SQLiteValue.h"
#include "editor/ui/CMTextView.h"
#include "foundation/ui/AppRoutes.h"
#include "platform/LocalizedString.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"

namespace cobblemere {

SpreadsheetTextEditor::SpreadsheetTextEditor(QObject* parent) : CMTextDocumentViewController(parent) {}

const QFont& SpreadsheetTextEditor::bodyFont() {
    // Created on the first call, which must come after the Qt application object exists, as font
    // lookup depends on it.
    static const QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    return font;
}

void SpreadsheetTextEditor::setEditorDelegate() {
    auto* textView = editorView();
    if (!textView) return;
    textView->setFont(bodyFont());
    setEditorText(presetText());
    textView->setEditable(!readOnly_);
}

void SpreadsheetTextEditor::viewDidLoad() {
    CMTextDocumentViewController::viewDidLoad();
    setTitle(localizedString("Text Editor"));
    saveButton_ = new BarButtonItem(
        BarButtonItem::SystemItem::save, [this] { savePressed(); }, this);
    saveButton_->setStyle(BarButtonItem::Style::done);
    setNullButton_ = new BarButtonItem(
        localizedString("Set NULL"), [this] { setNullPressed(); }, this);
    saveButton_->setEnabled(!readOnly_);
    setNullButton_->setEnabled(!readOnly_);
    navigationItem().setRightBarButtonItems({saveButton_, setNullButton_});
    if (editorView()) editorView()->setEditable(!readOnly_);
}

void SpreadsheetTextEditor::viewDidAppear() {
    CMTextDocumentViewController::viewDidAppear();
    if (!readOnly_ && editorView()) editorView()->setFocus();
}

QSize SpreadsheetTextEditor::preferredContentSize() {
    const QFontMetrics metrics(bodyFont());
    // The height of 1 << 24 leaves wrapped text practically unlimited room, so the result is its
    // full height. Three lines of 16 pixels with a margin of 4 give 4 + 48 + 4 = 56. The preset
    // text is measured, not later edits.
    const auto box =
        metrics.boundingRect(QRect(0, 0, 276, 1 << 24), Qt::TextWordWrap, QString::fromStdString(presetText()));
    const int margin = editorView() ? int(editorView()->document()->documentMargin()) : 4;
    return {300, margin + box.height() + margin};
}

void SpreadsheetTextEditor::savePressed() {
    // Checked here as well as on the button, since this method is public and can be called
    // directly.
    if (readOnly_) return;
    if (editorView()) editorView()->clearFocus();
    // An emptied editor hands over an empty string, which the callback can tell from the missing
    // value that Set NULL sends. The callback runs before the screen is popped.
    if (savePressedCallback_)
        savePressedCallback_(editorView() ? std::optional<std::string>(editorView()->plainText()) : std::nullopt);
    if (auto* navigation = navigationController()) navigation->popViewController(true);
}

void SpreadsheetTextEditor::setNullPressed() {
    if (readOnly_) return;
    if (savePressedCallback_) savePressedCallback_(std::nullopt);
    if (auto* navigation = navigationController()) navigation->popViewController(true);
}

SpreadsheetTextEditor* showTextEditor(NavigationController* navigationController, const SQLiteValue& value) {
    // NULL passes this check and is shown as empty text, whereas showHexEditor() shows it as empty
    // bytes, so the caller's choice of function decides.
    if (value.isBlob() || !navigationController) return nullptr;
    auto* editor = new SpreadsheetTextEditor;
    editor->setPresetText(value.isNull() ? std::string() : value.textValue());
    editor->setReadOnly(true);
    navigationController->pushViewController(editor, true);
    return editor;
}

bool showHexEditor(NavigationController* navigationController, const SQLiteValue& value) {
    if (!value.isBlob() && !value.isNull()) return false;
    // The route is an optional hook, so it is tested before the call, and false tells the caller
    // that nothing was opened.
    if (!navigationController || !appRoutes().cellHexEditor) return false;
    appRoutes().cellHexEditor(*navigationController, CellHexEditorRequest{value.blobValue(), true, {}});
    return true;
}

}  // namespace cobblemere
