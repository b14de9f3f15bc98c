#pragma once

#include <QPlainTextEdit>

namespace cobblemere {

// The plain text view of the text screens. With coding-style tabs on, a tab advances the text by
// the preferred tab width in blanks of the view's font. A desktop has no on-screen keyboard, so
// the content-inset switch only records whether the owning screen is showing.
class CMTextView : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit CMTextView(QWidget* parent = nullptr);

    bool enableCodingStyleTab() const { return enableCodingStyleTab_; }
    void setEnableCodingStyleTab(bool enabled);
    bool enableAdjustContentInset() const { return enableAdjustContentInset_; }
    void setEnableAdjustContentInset(bool enabled) { enableAdjustContentInset_ = enabled; }

    // Tab stops of the preferred width for the current font (no-op unless coding-style tabs are on).
    void updateTabStops();

    // Selects the next match of `text` after the selection (before it when `backward`), wrapping
    // round the end. False when the text does not occur at all.
    bool findNext(const QString& text, bool backward = false, bool caseSensitive = false);

    std::string plainText() const { return toPlainText().toStdString(); }
    virtual void setPlainText(const std::string& text) { QPlainTextEdit::setPlainText(QString::fromStdString(text)); }
    bool isEditable() const { return !isReadOnly(); }
    void setEditable(bool editable) { setReadOnly(!editable); }

signals:
    // Editing ended: focus left the view.
    void editingEnded();

protected:
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    bool enableCodingStyleTab_ = false;
    bool enableAdjustContentInset_ = true;
};

}  // namespace cobblemere
