#pragma once

#include <QRect>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "editor/AutoCompletionWords.h"
#include "editor/CMNearWord.h"
#include "editor/ui/AutoCompletionInputAccessoryViewController.h"
#include "editor/ui/AutoCompletionPopView.h"
#include "editor/ui/CMTextView.h"
#include "foundation/preferences/CMTextAppearance.h"
#include "platform/NotificationCenter.h"

namespace cobblemere {

class SQLSyntaxHighlighter;

// The SQL editor view: coloured text, completion in a pop-up under the word while a hardware
// keyboard is in use (always, on a desktop, unless a tall on-screen keyboard is up) or in a
// keyboard bar docked under the view otherwise, and the editor theme and tab width followed
// live.
class CMQueryTextView : public CMTextView,
                        public AutoCompletionPopViewDataSource,
                        public AutoCompletionInputAccessoryViewControllerDelegate {
    Q_OBJECT
public:
    // A keyboard at least this high is an on-screen keyboard.
    static constexpr int hardwareKeyboardThreshold = 160;

    explicit CMQueryTextView(QWidget* parent = nullptr);
    ~CMQueryTextView() override;

    // Shares the word lists with the pop-up and the keyboard bar.
    void setAutoCompletionWords(std::shared_ptr<AutoCompletionWords> words);
    const std::shared_ptr<AutoCompletionWords>& autoCompletionWords() const { return autoCompletionWords_; }
    AutoCompletionPopView* autoCompletionPopupView() const { return popView_; }
    AutoCompletionInputAccessoryViewController* autoCompletionInputAccessoryViewController() const {
        return accessoryController_.get();
    }
    bool isHardwareKeyboardMode() const { return hardwareKeyboardMode_; }
    // The keyboard frame from the last keyboard show or hide.
    QRect lastKeyboardFrame() const { return lastKeyboardFrame_; }
    // The colouring adapter on this view's document.
    SQLSyntaxHighlighter* highlighter() const { return highlighter_; }
    // The theme the colouring uses now.
    const CMTextAppearance& textAppearance() const;

    // Indentation width for a Return at the current selection (over the colouring's tokens,
    // steps and tab width from the preferences).
    int newLineIndentWidth() const;

    // The word being typed before the caret. Its location and length are the document's
    // UTF-16 positions (as QTextCursor counts), not bytes.
    std::optional<CMNearWord> nearWord() const;

    // Hands the word at the caret to the completion view in use.
    void updateAutoCompletion();
    // Copies the theme into the colouring; re-colours and re-fonts when something differs or
    // when forced.
    void applyTextAppearance(const CMTextAppearance& appearance, bool force);

    // Asked before typed text goes in, after the pop-up had its turn (a key the pop-up consumed
    // never reaches it). Return false when the handler inserted the text itself (then the key
    // is consumed).
    std::function<bool(const std::string& replacement)> shouldChangeText;
    // Replaces the whole text; it is coloured from its start a slice per turn of the event loop,
    // so a long script shows its first lines at once and the window keeps answering.
    void setPlainText(const std::string& text) override;
    // Inserts text at the selection as an ordinary (undoable, coloured) edit.
    void insertText(const std::string& text) override;
    // Replaces the UTF-16 range [start, start + length) as one ordinary edit and leaves the
    // caret after the new text.
    void replaceRange(int start, int length, const std::string& text) override;

    // Geometry for the pop-up, in viewport coordinates.
    int documentLength() const override;
    QRect caretRectAt(int position) const override;
    QRect firstRectForRange(int start, int length) const override;
    QSize visibleTextSize() const override;

    // Keyboard bar requests.
    void deleteBackward(int characters) override;
    void endEditing() override;

    // The on-screen keyboard is about to show or hide with this frame (from the input method;
    // tests call them directly).
    void keyboardWillShow(const QRect& endFrame);
    void keyboardWillBeHidden(const QRect& endFrame);

    // Whether the keyboard bar is docked under the view now: exactly while the mode is off and
    // the view is editable.
    bool isShowingKeyboardBar() const;
    // Attaches or detaches the keyboard bar after a change of mode or of editability.
    void reloadInputViews();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // The completion list follows its word as the text scrolls.
    void scrollContentsBy(int dx, int dy) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    // The completion list is a window of its own: it goes when the editor's window moves.
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;
    void inputMethodEvent(QInputMethodEvent* event) override;

private:
    void textDidChange();
    void selectionDidChange();
    void setHardwareKeyboardMode(bool on);
    void placeKeyboardBar();
    void textAppearanceDidUpdate(const Notification& notification);
    void textAppearanceNameDidChange(const Notification& notification);
    void applyCurrentAppearance();
    void hidePopupIfHardwareMode();

    AutoCompletionPopView* popView_ = nullptr;
    std::unique_ptr<AutoCompletionInputAccessoryViewController> accessoryController_;
    SQLSyntaxHighlighter* highlighter_ = nullptr;
    std::shared_ptr<AutoCompletionWords> autoCompletionWords_;
    bool hardwareKeyboardMode_ = true;
    QRect lastKeyboardFrame_;
    int userEditDepth_ = 0;  // > 0 while an edit of the user's runs
    bool darkStyle_ = false;
    CMTextAppearance appearance_;
    ObserverToken didUpdateObserver_;
    ObserverToken nameDidChangeObserver_;
    ObserverToken lightThemeObserver_;
    ObserverToken darkThemeObserver_;
    ObserverToken tabWidthObserver_;
};

}  // namespace cobblemere
