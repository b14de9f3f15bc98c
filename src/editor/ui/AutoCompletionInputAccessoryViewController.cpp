/*
 * Shows word suggestions in a strip above the on-screen keyboard and puts the tapped one into the
 * text. The controller fills the words model, the list draws it through AutoCompletionWordCell,
 * and a click comes back to insertWord as a row number. Text changes go out through the delegate,
 * which may be unset; the controller does not edit text itself. The view starts without a parent
 * and passes to the host once it is given one.
 */
#include "editor/ui/AutoCompletionInputAccessoryViewController.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QTextBoundaryFinder>
#include <QToolButton>

#include "editor/ui/AutoCompletionPopView.h"
#include "foundation/preferences/CMTextAppearance.h"
#include "foundation/ui/TextAppearanceQt.h"

namespace cobblemere {

namespace {

// Counts characters as a reader sees them: an `e` followed by a combining accent is one. Empty
// text gives 0, since the finder returns -1 when there is no further boundary.
int graphemeCount(const QString& text) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (finder.toNextBoundary() > 0) ++count;
    return count;
}

}  // namespace

AutoCompletionWordCell::AutoCompletionWordCell(QObject* parent)
    : QStyledItemDelegate(parent), font_(toQFont(CMTextAppearance::defaultTextFont())) {}

void AutoCompletionWordCell::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                   const QModelIndex& index) const {
    painter->save();
    if (option.state & QStyle::State_MouseOver)
        painter->fillRect(option.rect, option.palette.color(QPalette::Midlight));
    painter->setFont(font_);
    painter->setPen(option.palette.color(QPalette::ButtonText));
    painter->drawText(option.rect, Qt::AlignCenter | Qt::TextSingleLine, index.data(Qt::DisplayRole).toString());
    painter->restore();
}

QSize AutoCompletionWordCell::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const {
    const QFontMetrics metrics(font_);
    // Leaves 12 px on either side of the centred word and 6 px above and below: a word 40 px wide
    // gets a cell of 64. It must measure with the font that paint sets.
    return {metrics.horizontalAdvance(index.data(Qt::DisplayRole).toString()) + 24, metrics.height() + 12};
}

AutoCompletionInputAccessoryView::AutoCompletionInputAccessoryView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("AutoCompletionInputAccessoryView"));
    // Neither the bar nor its children accept the focus, so a tap leaves it with the text view and
    // the keyboard stays up.
    setFocusPolicy(Qt::NoFocus);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Button);
    collectionView_ = new QListView(this);
    collectionView_->setFlow(QListView::LeftToRight);
    collectionView_->setWrapping(false);
    collectionView_->setFocusPolicy(Qt::NoFocus);
    collectionView_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    collectionView_->setSelectionMode(QAbstractItemView::NoSelection);
    collectionView_->setFrameShape(QFrame::NoFrame);
    collectionView_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    collectionView_->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    collectionView_->setSpacing(2);
    // A view does not own its delegate, so the list is made its parent to have it deleted along
    // with it.
    collectionView_->setItemDelegate(new AutoCompletionWordCell(collectionView_));
    dismissButton_ = new QToolButton(this);
    dismissButton_->setObjectName(QStringLiteral("AutoCompletionDismissButton"));
    dismissButton_->setFocusPolicy(Qt::NoFocus);
    dismissButton_->setText(QStringLiteral("\u2328"));
    dismissButton_->setToolTip(QStringLiteral("Hide Keyboard"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 0, 4, 0);
    layout->addWidget(collectionView_, 1);
    layout->addWidget(dismissButton_);
    setFixedHeight(int(preferredHeight));
}

QSize AutoCompletionInputAccessoryView::sizeHint() const { return {width(), int(preferredHeight)}; }

AutoCompletionInputAccessoryViewController::AutoCompletionInputAccessoryViewController(QObject* parent)
    : QObject(parent), view_(new AutoCompletionInputAccessoryView) {
    view_->setGeometry(0, 0, 0, int(view_->preferredHeight));
    view_->collectionView()->setModel(wordsModel());
    // Passing `this` as the context ends the connection when the controller goes, even if the host
    // keeps the view.
    connect(view_->collectionView(), &QListView::clicked, this,
            [this](const QModelIndex& index) { insertWord(index.row()); });
    connect(view_->dismissButton(), &QToolButton::clicked, this,
            &AutoCompletionInputAccessoryViewController::dismissPressed);
}

AutoCompletionInputAccessoryViewController::~AutoCompletionInputAccessoryViewController() {
    // view_ is a QPointer and reads null if the host has already deleted the bar. A bar that lives
    // on under its host must not keep the model obtained from this controller.
    if (view_) view_->collectionView()->setModel(nullptr);
    // A bar nobody placed is still ours.
    if (view_ && !view_->parent()) delete view_.data();
}

void AutoCompletionInputAccessoryViewController::refresh() { setWords(suggestions()); }

void AutoCompletionInputAccessoryViewController::textDidChange() {
    // Cleared before the refresh, so that suggestions are not worked out for a word that has since
    // changed.
    clearNearWord();
    refresh();
}

void AutoCompletionInputAccessoryViewController::insertWord(int item) {
    // The row comes from a click and may be out of date, so it is checked against the current
    // words.
    if (item < 0 || item >= static_cast<int>(words().size()) || !delegate_) return;
    // Copied first: deleting and typing change the text, which refreshes the list.
    const std::string text = words()[static_cast<std::size_t>(item)].wordElement->text();
    if (nearWord() && nearWord()->typingWord) {
        // deleteBackward counts user-perceived characters, not bytes: with `sel` typed and
        // `SELECT` tapped, 3 are removed before the word goes in.
        const int characters = graphemeCount(QString::fromStdString(*nearWord()->typingWord));
        if (characters > 0) delegate_->deleteBackward(characters);
    }
    // Tested again because the deletion runs the delegate's code, which may have unset it.
    if (delegate_) delegate_->insertText(text);
}

void AutoCompletionInputAccessoryViewController::dismissPressed() {
    if (delegate_) delegate_->endEditing();
}

}  // namespace cobblemere
