/*
 * Turns a plain text widget into an SQL editor that colours its text and suggests completions for
 * the word before the caret. User edits run inside a UserEdit, which tells the textChanged handler
 * to find the near word and pass it to one of two views: a floating list for a hardware keyboard,
 * or a bar along the bottom edge. Key presses and the on-screen keyboard's height choose between
 * them. Caret moves, clicks, lost focus and window moves close the list. Theme and preference
 * changes arrive through observers and end in applyTextAppearance.
 */
#include "editor/ui/CMQueryTextView.h"

#include <QGuiApplication>
#include <QInputMethod>
#include <QKeyEvent>
#include <QMimeData>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTimer>

#include "editor/CMInsertNewLineWithIndent.h"
#include "editor/ui/SQLSyntaxHighlighter.h"
#include "foundation/preferences/PreferencesFontAndColor.h"
#include "foundation/preferences/PreferencesTextEditing.h"
#include "foundation/ui/TextAppearanceQt.h"
#include "platform/UserDefaults.h"
#include "platform/ui/Appearance.h"

namespace cobblemere {

namespace {

// Keeps the count of running user edits for as long as it lives.
class UserEdit {
public:
    // A count rather than a flag, because edits nest: a paste by shortcut goes through
    // keyPressEvent and then insertFromMimeData, taking the depth to 2. Leaving the inner one must
    // not end the outer one.
    explicit UserEdit(int& depth) : depth_(depth) { ++depth_; }
    ~UserEdit() { --depth_; }
    UserEdit(const UserEdit&) = delete;
    UserEdit& operator=(const UserEdit&) = delete;

private:
    int& depth_;
};

// The text a key types, as the editor's text rules see it; empty for keys that type nothing.
std::string typedText(const QKeyEvent* event) {
    // Shift is not in the set, since it takes part in typing capitals and symbols.
    const auto commandModifiers = Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
    if (event->modifiers() & commandModifiers) return {};
    // Return and Tab are mapped before the text is looked at, because their own text is a control
    // character and the loop below would reject it, as it does for Backspace or Escape.
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return "\n";
    case Qt::Key_Tab:
        return "\t";
    default:
        break;
    }
    const QString text = event->text();
    if (text.isEmpty()) return {};
    for (const QChar c : text)
        if (c.category() == QChar::Other_Control) return {};
    return text.toStdString();
}

bool isHidingDeletionKey(int key) { return key == Qt::Key_Backspace || key == Qt::Key_Delete; }

}  // namespace

CMQueryTextView::CMQueryTextView(QWidget* parent)
    : CMTextView(parent),
      accessoryController_(std::make_unique<AutoCompletionInputAccessoryViewController>()),
      autoCompletionWords_(std::make_shared<AutoCompletionWords>()),
      appearance_(CMTextAppearance::currentAppearance()) {
    // The list is a child of the viewport, so the rectangles from caretRectAt and
    // firstRectForRange, which are in viewport coordinates, can place it without conversion.
    popView_ = new AutoCompletionPopView(viewport());
    popView_->hide();

    highlighter_ = new SQLSyntaxHighlighter(document(), appearance_);
    setFont(toQFont(appearance_.textFont));
    setEnableCodingStyleTab(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Base, toQColor(appearance_.backgroundColor));
    colours.setColor(QPalette::Text, toQColor(appearance_.textColor));
    colours.setColor(QPalette::Highlight, toQColor(appearance_.selectionColor));
    setPalette(colours);
    darkStyle_ = Appearance::isDark();

    accessoryController_->setDelegate(this);
    accessoryController_->view()->setParent(this);
    accessoryController_->view()->hide();
    popView_->setRowFont(font());
    popView_->setDataSource(this);

    // Text set by the program, outside a UserEdit, brings up no suggestions.
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        if (userEditDepth_ > 0) textDidChange();
    });
    // Typing moves the caret too. Without the depth test, that move could close the list the same
    // edit had just refreshed.
    connect(this, &QPlainTextEdit::cursorPositionChanged, this, [this] {
        if (userEditDepth_ == 0) selectionDidChange();
    });
    if (QInputMethod* inputMethod = QGuiApplication::inputMethod()) {
        const auto follow = [this, inputMethod] {
            const QRect frame = inputMethod->keyboardRectangle().toRect();
            if (inputMethod->isVisible())
                keyboardWillShow(frame);
            else
                keyboardWillBeHidden(frame);
        };
        connect(inputMethod, &QInputMethod::keyboardRectangleChanged, this, follow);
        connect(inputMethod, &QInputMethod::visibleChanged, this, follow);
    }

    auto& center = NotificationCenter::defaultCenter();
    didUpdateObserver_ = center.addObserver(CMTextAppearance::CMTextAppearanceDidUpdateNotification,
                                            [this](const Notification& n) { textAppearanceDidUpdate(n); });
    nameDidChangeObserver_ = center.addObserver(CMTextAppearance::CMTextAppearanceNameDidChangeNotification,
                                                [this](const Notification& n) { textAppearanceNameDidChange(n); });
    // Defaults may be written on any thread; the theme is applied later on the view's own.
    const auto scheduleApply = [this](const std::string&) {
        // The queued call is tied to this view as its context, so Qt drops it if the view is
        // destroyed before it runs.
        QMetaObject::invokeMethod(
            this, [this] { applyCurrentAppearance(); }, Qt::QueuedConnection);
    };
    auto& defaults = UserDefaults::standard();
    lightThemeObserver_ = defaults.observe("PreferencesFontAndColorLightModeThemeName", scheduleApply);
    darkThemeObserver_ = defaults.observe("PreferencesFontAndColorDarkModeThemeName", scheduleApply);
    tabWidthObserver_ = defaults.observe(PreferencesTextEditingKey::tabWidth, scheduleApply);
    // Queues one forced application for the start, so that the stored theme and tab width take
    // effect once the event loop runs. The lambda ignores the key it is given.
    scheduleApply(PreferencesTextEditingKey::tabWidth);
}

CMQueryTextView::~CMQueryTextView() {
    // The observers' callbacks hold a pointer to this view, so they go before anything they could
    // touch.
    didUpdateObserver_.remove();
    nameDidChangeObserver_.remove();
    lightThemeObserver_.remove();
    darkThemeObserver_.remove();
    tabWidthObserver_.remove();
    accessoryController_->setDelegate(nullptr);
    // The list is a child widget, deleted by the base class destructor after this class's own
    // members are gone. Clearing its data source keeps it from calling back into a half-destroyed
    // view.
    popView_->setDataSource(nullptr);
}

void CMQueryTextView::setAutoCompletionWords(std::shared_ptr<AutoCompletionWords> words) {
    // Both completion views get the same shared object, so a switch of keyboard mode keeps the
    // same words. Null becomes one empty set shared by all three.
    autoCompletionWords_ = words ? std::move(words) : std::make_shared<AutoCompletionWords>();
    popView_->setAutoCompletionWords(autoCompletionWords_);
    accessoryController_->setAutoCompletionWords(autoCompletionWords_);
}

const CMTextAppearance& CMQueryTextView::textAppearance() const { return appearance_; }

int CMQueryTextView::newLineIndentWidth() const {
    const QTextCursor cursor = textCursor();
    const CMInsertNewLineWithIndent indent(*highlighter_);
    return indent.newLineIndentWidth(static_cast<std::size_t>(cursor.selectionStart()),
                                     static_cast<std::size_t>(cursor.selectionEnd() - cursor.selectionStart()));
}

std::optional<CMNearWord> CMQueryTextView::nearWord() const {
    // Only the line before the caret is read: the word never spans lines, and a long script
    // must not be copied on every keystroke. At a line's start the word comes from the line
    // before, as it ends with its line break.
    const int caret = textCursor().selectionEnd();
    const QTextBlock block = document()->findBlock(caret);
    if (!block.isValid()) return std::nullopt;
    QString line;
    int lineStart = block.position();
    if (caret == block.position()) {
        const QTextBlock previous = block.previous();
        if (!previous.isValid()) return std::nullopt;
        line = previous.text() + QLatin1Char('\n');
        lineStart = previous.position();
    } else {
        line = block.text().left(caret - block.position());
    }
    const QByteArray utf8 = line.toUtf8();
    auto word = nearWordInRange(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())),
                                static_cast<std::size_t>(utf8.size()));
    if (!word) return std::nullopt;
    // The search works on UTF-8 bytes, but the document counts UTF-16 units, so the text before
    // the word is decoded and measured. In a line "é SEL" starting at position 10, a word found at
    // byte 3 has "é " before it, which is 2 units, so its location becomes 12 and its length 3.
    // The clamp keeps the decoding inside the buffer.
    const auto before = QString::fromUtf8(
        utf8.constData(),
        static_cast<qsizetype>(std::min<std::size_t>(word->location, static_cast<std::size_t>(utf8.size()))));
    word->location = static_cast<std::size_t>(lineStart) + static_cast<std::size_t>(before.size());
    word->length = static_cast<std::size_t>(QString::fromStdString(word->typingWord.value_or("")).size());
    return word;
}

void CMQueryTextView::updateAutoCompletion() {
    // A read-only view offers no completion: picking a word would change text that must not
    // change.
    const std::optional<CMNearWord> word = isEditable() ? nearWord() : std::nullopt;
    // A missing word is passed on as well, so the view in use refreshes instead of keeping
    // suggestions for an earlier word. The other view is not touched.
    if (hardwareKeyboardMode_)
        popView_->setNearWord(word);
    else
        accessoryController_->setNearWord(word);
}

void CMQueryTextView::textDidChange() {
    if (!hardwareKeyboardMode_) accessoryController_->textDidChange();
    updateAutoCompletion();
}

void CMQueryTextView::selectionDidChange() { hidePopupIfHardwareMode(); }

void CMQueryTextView::hidePopupIfHardwareMode() {
    if (hardwareKeyboardMode_ && !popView_->isHidden()) popView_->hide();
}

void CMQueryTextView::setPlainText(const std::string& text) {
    // The slicing is asked for before the text goes in and continued once it is there, so the two
    // calls must stay around the base call.
    highlighter_->beginColouringInSlices();
    CMTextView::setPlainText(text);
    highlighter_->continueColouring();
}

void CMQueryTextView::insertText(const std::string& text) {
    UserEdit edit(userEditDepth_);
    QTextCursor cursor = textCursor();
    cursor.insertText(QString::fromStdString(text));
    // The edit is still open here, so the caret move this causes is not taken for the user moving
    // away.
    setTextCursor(cursor);
}

void CMQueryTextView::replaceRange(int start, int length, const std::string& text) {
    UserEdit edit(userEditDepth_);
    const int total = documentLength();
    // The start is clamped first, because the length's upper bound depends on it and must not be
    // negative. In a document of 10 units, start 8 and length 5 become 8 and 2.
    start = std::clamp(start, 0, total);
    length = std::clamp(length, 0, total - start);
    QTextCursor cursor(document());
    cursor.setPosition(start);
    cursor.setPosition(start + length, QTextCursor::KeepAnchor);
    // Inserting over the selection removes the old text and adds the new as a single undo step.
    // The caret ends up after the inserted text.
    cursor.insertText(QString::fromStdString(text));
    setTextCursor(cursor);
}

void CMQueryTextView::deleteBackward(int characters) {
    UserEdit edit(userEditDepth_);
    QTextCursor cursor = textCursor();
    // The edit block makes the whole deletion one undo step.
    cursor.beginEditBlock();
    for (int i = 0; i < characters; ++i) {
        // A selection counts as the first character: with "cd" selected in "abcd", deleting 2
        // removes "cd" and then "b", leaving "a". At the start of the document the move fails and
        // the loop ends early.
        if (!cursor.hasSelection() && !cursor.movePosition(QTextCursor::PreviousCharacter, QTextCursor::KeepAnchor))
            break;
        cursor.removeSelectedText();
    }
    cursor.endEditBlock();
    setTextCursor(cursor);
}

void CMQueryTextView::endEditing() { clearFocus(); }

// Qt counts the final paragraph separator as a character, so an empty document reports 1 and has
// length 0 here.
int CMQueryTextView::documentLength() const { return std::max(0, document()->characterCount() - 1); }

QRect CMQueryTextView::caretRectAt(int position) const {
    QTextCursor cursor(document());
    // QTextCursor refuses a position outside the document and stays where it was, so the position
    // is held in range first.
    cursor.setPosition(std::clamp(position, 0, documentLength()));
    return cursorRect(cursor);
}

QRect CMQueryTextView::firstRectForRange(int start, int length) const {
    const QRect first = caretRectAt(start);
    const QRect last = caretRectAt(start + length);
    // When the range ends on another line, the first line's part is taken to reach the viewport's
    // right edge. From x 40 to x 90 on one line the width is 50; if the range wraps in a viewport
    // 300 wide, it is 260.
    const int right = last.top() == first.top() ? last.left() : viewport()->width();
    return QRect(first.left(), first.top(), std::max(0, right - first.left()), first.height());
}

QSize CMQueryTextView::visibleTextSize() const { return viewport()->size(); }

void CMQueryTextView::keyboardWillShow(const QRect& endFrame) {
    lastKeyboardFrame_ = endFrame;
    // A visible input panel lower than the threshold is taken as a sign of a hardware keyboard.
    // The frame is recorded even when the mode stays the same, as keyPressEvent makes the same
    // height test.
    const bool hardware = endFrame.height() < hardwareKeyboardThreshold;
    if (hardware != hardwareKeyboardMode_) setHardwareKeyboardMode(hardware);
}

// The mode stays as it is; the next key press reads this height and switches if needed.
void CMQueryTextView::keyboardWillBeHidden(const QRect& endFrame) { lastKeyboardFrame_ = endFrame; }

void CMQueryTextView::setHardwareKeyboardMode(bool on) {
    // The list is hidden while the old mode still holds, since hidePopupIfHardwareMode does
    // nothing once the flag is off.
    if (hardwareKeyboardMode_) popView_->hide();
    hardwareKeyboardMode_ = on;
    reloadInputViews();
}

bool CMQueryTextView::isShowingKeyboardBar() const {
    const auto* bar = accessoryController_->view();
    // isHidden tells whether the bar itself was hidden, so the answer is right even while the
    // window is not on screen, where isVisible would be false.
    return bar && !bar->isHidden();
}

void CMQueryTextView::reloadInputViews() {
    auto* bar = accessoryController_->view();
    if (!bar) return;
    const bool show = !hardwareKeyboardMode_ && isEditable();
    // Nothing to do when the bar is already in the wanted state, which spares a new layout of the
    // text.
    if (show == !bar->isHidden()) return;
    // The bottom margin shrinks the viewport by the bar's height, so the bar does not cover the
    // last lines.
    setViewportMargins(0, 0, 0, show ? int(bar->preferredHeight) : 0);
    bar->setVisible(show);
    if (show) placeKeyboardBar();
}

void CMQueryTextView::placeKeyboardBar() {
    auto* bar = accessoryController_->view();
    if (!bar) return;
    const int frame = frameWidth();
    const int height = int(bar->preferredHeight);
    const int scrollBar = horizontalScrollBar()->isVisible() ? horizontalScrollBar()->height() : 0;
    // The bar sits inside the frame and above a visible horizontal scroll bar. In a view 400 by
    // 300 with a frame of 1, no scroll bar and a bar 40 high, it gets y 259 and width 398.
    bar->setGeometry(frame, this->height() - frame - height - scrollBar, width() - 2 * frame, height);
    bar->raise();
}

void CMQueryTextView::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    // Key events without a real key code do not count as coming from a hardware keyboard, even
    // when no tall panel is on screen.
    const bool hardwareKey =
        lastKeyboardFrame_.height() < hardwareKeyboardThreshold && key != 0 && key != Qt::Key_unknown;
    bool consumed = false;
    if (hardwareKey) {
        // While the list is open it takes these keys before the text does. Return and Tab are
        // consumed even if no row is highlighted, and Left and Right close the list without moving
        // the caret.
        if (!popView_->isHidden()) {
            switch (key) {
            case Qt::Key_Return:
            case Qt::Key_Enter:
            case Qt::Key_Tab:
                popView_->insertSelectedWord();
                consumed = true;
                break;
            case Qt::Key_Escape:
            case Qt::Key_Left:
            case Qt::Key_Right:
                popView_->hide();
                consumed = true;
                break;
            case Qt::Key_Down:
                // With no highlight the index is -1, so Down gives row 0. Up gives -2, which
                // selectRow turns into row 0 as well.
                popView_->selectRow(popView_->selectedIndex() + 1);
                consumed = true;
                break;
            case Qt::Key_Up:
                popView_->selectRow(popView_->selectedIndex() - 1);
                consumed = true;
                break;
            default:
                break;
            }
        } else if (key == Qt::Key_Escape) {
            // Escape with the list closed asks for suggestions at the caret without any edit.
            updateAutoCompletion();
            consumed = true;
        }
    }
    if (consumed) {
        event->accept();
    } else {
        const std::string text = typedText(event);
        // A refusal from shouldChangeText swallows the key. Keys that type nothing, such as arrows
        // and shortcuts, skip the question and go straight to the base class.
        if (!text.empty() && isEditable() && shouldChangeText && !shouldChangeText(text)) {
            event->accept();
        } else {
            UserEdit edit(userEditDepth_);
            CMTextView::keyPressEvent(event);
        }
    }
    if (isHidingDeletionKey(key)) {
        // The deletion is a user edit and so refreshes the suggestions, which may show the list
        // again. Hiding it a moment later makes sure that it ends up closed.
        QTimer::singleShot(10, this, [this] {
            if (!popView_->isHidden()) popView_->hide();
        });
    }
    // The mode changes only after the key is handled, so the first hardware key's edit still
    // updates the bar, and the floating list takes over from the next one.
    if (hardwareKey != hardwareKeyboardMode_) setHardwareKeyboardMode(hardwareKey);
}

void CMQueryTextView::mousePressEvent(QMouseEvent* event) {
    CMTextView::mousePressEvent(event);
    // A click at the caret's present position moves nothing and sends no cursor signal, so the
    // list is closed here too.
    hidePopupIfHardwareMode();
}

void CMQueryTextView::focusOutEvent(QFocusEvent* event) {
    hidePopupIfHardwareMode();
    CMTextView::focusOutEvent(event);
}

void CMQueryTextView::contextMenuEvent(QContextMenuEvent* event) {
    hidePopupIfHardwareMode();
    CMTextView::contextMenuEvent(event);
}

void CMQueryTextView::resizeEvent(QResizeEvent* event) {
    CMTextView::resizeEvent(event);
    // No layout manages the bar, so each new size needs its position worked out again.
    if (isShowingKeyboardBar()) placeKeyboardBar();
}

void CMQueryTextView::scrollContentsBy(int dx, int dy) {
    // The text scrolls by whole lines, whatever dy says: the caret tells how far it moved.
    const QPoint before = cursorRect().topLeft();
    CMTextView::scrollContentsBy(dx, dy);
    // If the caret goes from y 100 to y 52 as the text scrolls, the list moves up by the same 48
    // and stays beside its word.
    if (!popView_->isHidden()) popView_->move(popView_->pos() + cursorRect().topLeft() - before);
}

void CMQueryTextView::showEvent(QShowEvent* event) {
    CMTextView::showEvent(event);
    // A child widget gets no event when its window moves, so the window is watched. This waits for
    // the show event, when the view is in its window; installing the same filter again on later
    // shows does not double it.
    if (QWidget* top = window(); top != this) top->installEventFilter(this);
}

void CMQueryTextView::hideEvent(QHideEvent* event) {
    popView_->hide();
    CMTextView::hideEvent(event);
}

bool CMQueryTextView::eventFilter(QObject* watched, QEvent* event) {
    // The comparison with window() ignores a former window that still has the filter after the
    // view was moved to another one.
    if (watched == window() && (event->type() == QEvent::Move || event->type() == QEvent::Resize))
        hidePopupIfHardwareMode();
    return CMTextView::eventFilter(watched, event);
}

void CMQueryTextView::inputMethodEvent(QInputMethodEvent* event) {
    // Text composed by an input method does not pass through keyPressEvent, so it needs its own
    // mark as a user edit.
    UserEdit edit(userEditDepth_);
    CMTextView::inputMethodEvent(event);
}

void CMQueryTextView::insertFromMimeData(const QMimeData* source) {
    // Drops and pastes from the context menu come here without a key press.
    UserEdit edit(userEditDepth_);
    CMTextView::insertFromMimeData(source);
}

void CMQueryTextView::changeEvent(QEvent* event) {
    CMTextView::changeEvent(event);
    switch (event->type()) {
    case QEvent::ReadOnlyChange:
        if (!isEditable()) popView_->hide();
        // Turning read-only takes the bar away, and turning editable brings it back unless the
        // hardware mode is on.
        reloadInputViews();
        break;
    case QEvent::PaletteChange:
    case QEvent::ApplicationPaletteChange: {
        // Our own colours change the widget's palette too; only a change of the application's
        // light or dark look applies a theme.
        const bool dark = Appearance::isDark();
        if (dark != darkStyle_) {
            // Stored before the theme is applied, because applying it sets the palette and sends
            // another palette change here. With the old value still in place, that event would
            // start the same work again.
            darkStyle_ = dark;
            PreferencesFontAndColor::setCurrentInterfaceStyle(dark ? UserInterfaceStyle::dark
                                                                   : UserInterfaceStyle::light);
            applyCurrentAppearance();
        }
        break;
    }
    default:
        break;
    }
}

void CMQueryTextView::textAppearanceDidUpdate(const Notification& notification) {
    const auto appearance = CMTextAppearance::updatedAppearance(notification);
    // Only an update of the theme this view shows matters. It is not forced, so parts that did not
    // change are left alone.
    if (appearance && appearance->textAppearanceName == appearance_.textAppearanceName)
        applyTextAppearance(*appearance, false);
}

void CMQueryTextView::textAppearanceNameDidChange(const Notification& notification) {
    const auto names = CMTextAppearance::changedNames(notification);
    // A rename changes no colours, so only the name is stored. Without it, later updates under the
    // new name would fail the comparison in textAppearanceDidUpdate.
    if (names && appearance_.textAppearanceName == names->first) appearance_.textAppearanceName = names->second;
}

void CMQueryTextView::applyCurrentAppearance() {
    CMTextAppearance appearance;
    appearance.update();
    // Forced, because the tab width is not among the values compared and would otherwise not be
    // applied.
    applyTextAppearance(appearance, true);
}

void CMQueryTextView::applyTextAppearance(const CMTextAppearance& appearance, bool force) {
    // The differences are worked out before setTextAppearanceTo overwrites the old values;
    // afterwards nothing would differ.
    const bool fontDiffers = appearance_.textFont != appearance.textFont;
    const bool colourDiffers =
        appearance_.textColor != appearance.textColor || appearance_.keywordColor != appearance.keywordColor ||
        appearance_.numberColor != appearance.numberColor || appearance_.stringColor != appearance.stringColor ||
        appearance_.commentColor != appearance.commentColor;
    const bool backgroundDiffers = appearance_.backgroundColor != appearance.backgroundColor;
    appearance_.setTextAppearanceTo(appearance);
    if (backgroundDiffers || force) {
        QPalette colours = palette();
        colours.setColor(QPalette::Base, toQColor(appearance_.backgroundColor));
        colours.setColor(QPalette::Text, toQColor(appearance_.textColor));
        colours.setColor(QPalette::Highlight, toQColor(appearance_.selectionColor));
        setPalette(colours);
    }
    if (fontDiffers || colourDiffers || force) {
        setFont(toQFont(appearance_.textFont));
        // Tab stops follow the tab width even when the font stayed the same.
        updateTabStops();
        // Colours are laid on the text; a forced application with the same colours and font
        // (a tab width change, say) need not colour a long script again.
        if (fontDiffers) {
            highlighter_->setTextAppearance(appearance_);
        } else if (colourDiffers) {
            // Only colours changed (a theme being edited): the lines in sight first.
            const QTextBlock first = firstVisibleBlock();
            // The block at the viewport's bottom right corner is the last one in sight. If there
            // is none, the range shrinks to the first visible line.
            const QTextBlock last = cursorForPosition(viewport()->rect().bottomRight()).block();
            highlighter_->recolour(appearance_, first.blockNumber(),
                                   last.isValid() ? last.blockNumber() : first.blockNumber());
        }
    }
}

}  // namespace cobblemere
