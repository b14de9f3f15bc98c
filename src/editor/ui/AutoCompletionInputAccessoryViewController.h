#pragma once

#include <QListView>
#include <QObject>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QWidget>
#include <string>

#include "editor/ui/AutoCompletionPopupProtocol.h"

class QToolButton;

namespace cobblemere {

// What the keyboard bar asks of the text view it serves.
class AutoCompletionInputAccessoryViewControllerDelegate {
public:
    virtual ~AutoCompletionInputAccessoryViewControllerDelegate() = default;
    // Removes `characters` user-perceived characters before the caret.
    virtual void deleteBackward(int characters) = 0;
    // Types the text at the caret.
    virtual void insertText(const std::string& text) = 0;
    // Ends editing, which puts the on-screen keyboard away.
    virtual void endEditing() = 0;
};

// A word cell of the bar: the word in the editor's default font, as wide as the word.
class AutoCompletionWordCell : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit AutoCompletionWordCell(QObject* parent = nullptr);
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    const QFont& titleFont() const { return font_; }

private:
    QFont font_;
};

// The 50-px strip of word cells and a dismiss button shown with an on-screen keyboard.
class AutoCompletionInputAccessoryView : public QWidget {
    Q_OBJECT
public:
    explicit AutoCompletionInputAccessoryView(QWidget* parent = nullptr);
    double preferredHeight = 50;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    QListView* collectionView() const { return collectionView_; }
    QToolButton* dismissButton() const { return dismissButton_; }

private:
    QListView* collectionView_ = nullptr;
    QToolButton* dismissButton_ = nullptr;
};

// Drives the keyboard bar: a tap on a word replaces the characters typed so far with it.
class AutoCompletionInputAccessoryViewController : public QObject, public AutoCompletionPopupProtocol {
    Q_OBJECT
public:
    explicit AutoCompletionInputAccessoryViewController(QObject* parent = nullptr);
    ~AutoCompletionInputAccessoryViewController() override;

    // The bar; the host places it and owns it once it is given a parent.
    AutoCompletionInputAccessoryView* view() const { return view_; }

    AutoCompletionInputAccessoryViewControllerDelegate* delegate() const { return delegate_; }
    void setDelegate(AutoCompletionInputAccessoryViewControllerDelegate* delegate) { delegate_ = delegate; }

    void refresh() override;
    // The text changed: the bar empties until it is given the new word at the caret.
    void textDidChange();
    // A tap on word `item`.
    void insertWord(int item);
    void dismissPressed();

private:
    QPointer<AutoCompletionInputAccessoryView> view_;
    AutoCompletionInputAccessoryViewControllerDelegate* delegate_ = nullptr;
};

}  // namespace cobblemere
