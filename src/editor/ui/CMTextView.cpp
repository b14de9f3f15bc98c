/*
 * Adds tab stops measured in blanks, a wrapping search and an end-of-editing signal to the plain
 * text widget. Tab stops depend on both the font and the preference, so they are recomputed when
 * either the switch or the font changes.
 */
#include "editor/ui/CMTextView.h"

#include <QFontMetricsF>
#include <QTextDocument>

#include "foundation/preferences/Preferences.h"
#include "platform/LocalizedString.h"
#include "foundation/preferences/PreferencesTextEditing.h"

namespace cobblemere {

CMTextView::CMTextView(QWidget* parent) : QPlainTextEdit(parent) {
    setAccessibleName(QString::fromStdString(localizedString("Text")));  // screens name it after their document
}

void CMTextView::setEnableCodingStyleTab(bool enabled) {
    enableCodingStyleTab_ = enabled;
    updateTabStops();
}

void CMTextView::updateTabStops() {
    if (!enableCodingStyleTab_) return;
    // At least one blank: a preference of 0 counts as 1. With a width of 4 and blanks 8 pixels
    // wide, stops are 32 pixels apart.
    const auto width = std::max<std::int64_t>(1, Preferences::textEditing().tabWidth());
    setTabStopDistance(QFontMetricsF(font()).horizontalAdvance(QLatin1Char(' ')) * double(width));
}

void CMTextView::changeEvent(QEvent* event) {
    QPlainTextEdit::changeEvent(event);
    if (event->type() == QEvent::FontChange) updateTabStops();
}

bool CMTextView::findNext(const QString& text, bool backward, bool caseSensitive) {
    if (text.isEmpty()) return false;
    QTextDocument::FindFlags flags;
    if (backward) flags |= QTextDocument::FindBackward;
    if (caseSensitive) flags |= QTextDocument::FindCaseSensitively;
    auto found = document()->find(text, textCursor(), flags);
    if (found.isNull()) {
        // Second try from the far end: the start for a forward search, the end for a backward one.
        // A sole match that is already selected is therefore found again.
        QTextCursor start(document());
        if (backward) start.movePosition(QTextCursor::End);
        found = document()->find(text, start, flags);
    }
    if (found.isNull()) return false;
    setTextCursor(found);
    return true;
}

void CMTextView::focusOutEvent(QFocusEvent* event) {
    QPlainTextEdit::focusOutEvent(event);
    emit editingEnded();
}

}  // namespace cobblemere
