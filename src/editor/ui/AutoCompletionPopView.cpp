/*
 * Shows the suggestions in a small floating list beside the word being typed and replaces that
 * word with the chosen one. refresh takes in new suggestions and placeUnderCaret then measures,
 * fills, places and selects in one pass. The data source supplies the text length and the
 * rectangles, and carries out the replacement; the near word's range is checked against the
 * current text each time it is used. The row count remembered from one placement to the next keeps
 * the list on one side of the word while it shrinks.
 */
#include "editor/ui/AutoCompletionPopView.h"

#include <QFontMetricsF>
#include <QGraphicsDropShadowEffect>
#include <QListView>
#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>

#include "editor/AutoCompletionPopupPlacement.h"
#include "platform/ui/Appearance.h"
#include "platform/ui/PopupPlacement.h"

namespace cobblemere {

namespace {
// Only this many suggestions are measured for the list's width.
constexpr int measuredSuggestions = 51;

// Where the list of the size goes on the screen beside the word (both in global coordinates):
// under it, or above it with a small gap when the tallest list since the list was last empty
// would not fit under it (so that a shrinking list does not jump from above to below), and
// always inside the screen.
QRect placeBesideWord(QSize size, int tallestHeight, const QRect& word, const QRect& screen) {
    const int gap = static_cast<int>(autoCompletionPopupGapAbove);
    // Only the top edge is moved, so the gap shows when the list stands above the word and not
    // when it hangs below.
    const QRect anchor = word.adjusted(0, -gap, 0, 0);
    const QRect tallest = placePopup(QSize(size.width(), std::max(size.height(), tallestHeight)), anchor, screen);
    QRect place = placePopup(size, anchor, screen);
    // The tallest list had to go above but this shorter one fits below, so it is moved up to its
    // sibling's side. With the anchor's top at 500 and a height of 80 it starts at 420, or at the
    // screen's top if that is lower down.
    if (tallest.y() < anchor.y() && place.y() > anchor.y())
        place.moveTop(std::max(screen.y(), anchor.y() - size.height()));
    return place;
}

}  // namespace

void AutoCompletionPopupViewCell::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                        const QModelIndex& index) const {
    painter->save();
    const bool dark = Appearance::styleOf(option.palette) == InterfaceStyle::dark;
    const QColor background = option.palette.color(QPalette::Base);
    painter->fillRect(option.rect, background);
    if (option.state & QStyle::State_Selected)
        painter->fillRect(option.rect, dark ? QColor(0x2C, 0x2C, 0x2E) : QColor(0xE5, 0xE5, 0xEA));
    painter->setFont(option.font);
    painter->setPen(option.palette.color(QPalette::Text));
    // The insets of 16 and 8 add up to the 24 that sizeHint allows beyond the text; change them
    // together.
    const QRect textRect = option.rect.adjusted(16, 0, -8, 0);
    painter->drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                      index.data(Qt::DisplayRole).toString());
    painter->restore();
}

QSize AutoCompletionPopupViewCell::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const int width = QFontMetrics(option.font).horizontalAdvance(index.data(Qt::DisplayRole).toString());
    // The height is the same for every row, which setUniformItemSizes and the height sums in
    // placeUnderCaret count on.
    return {width + 24, rowHeight};
}

AutoCompletionPopView::AutoCompletionPopView(QWidget* parent) : QFrame(parent) {
    // A window of its own, so that a short editor does not clip it; it never takes the focus
    // from the editor, which keeps the keys.
    setWindowFlags(Qt::ToolTip | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setObjectName(QStringLiteral("AutoCompletionPopView"));
    setFocusPolicy(Qt::NoFocus);
    setFrameShape(QFrame::NoFrame);
    setAutoFillBackground(true);
    setStyleSheet(QStringLiteral("#AutoCompletionPopView { border: 1px solid #8E8E93; border-radius: 5px; }"));
    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setOffset(0, 3);
    shadow->setColor(QColor(0, 0, 0, 26));
    shadow->setBlurRadius(6);
    setGraphicsEffect(shadow);

    tableView_ = new QListView(this);
    tableView_->setObjectName(QStringLiteral("AutoCompletionPopViewTable"));
    tableView_->setModel(wordsModel());
    tableView_->setItemDelegate(new AutoCompletionPopupViewCell(tableView_));
    tableView_->setUniformItemSizes(true);
    tableView_->setFocusPolicy(Qt::NoFocus);
    tableView_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tableView_->setSelectionMode(QAbstractItemView::SingleSelection);
    tableView_->setAutoScroll(false);
    tableView_->setFrameShape(QFrame::NoFrame);
    tableView_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    tableView_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);
    // As a window the list would otherwise keep its list view's minimum height (about three
    // rows) and stand taller than its suggestions.
    layout->setSizeConstraint(QLayout::SetNoConstraint);
    layout->addWidget(tableView_);
    connect(tableView_, &QListView::clicked, this, [this](const QModelIndex& index) { didSelectRow(index.row()); });
    // A provisional size; placeUnderCaret sets the real one.
    setGeometry(0, 0, 100, 200);
}

AutoCompletionPopView::~AutoCompletionPopView() {
    // The list goes before the model it shows.
    delete tableView_;
}

void AutoCompletionPopView::setRowFont(const QFont& font) {
    // Kept for measuring as well as given to the list: if the two differed, the width worked out
    // in placeUnderCaret would not suit the drawn text.
    font_ = font;
    tableView_->setFont(font);
}

void AutoCompletionPopView::refresh() {
    setWords(suggestions());
    placeUnderCaret();
}

// Gives the start and length of the word to replace, or nothing when there is no word, no data
// source, or a range that no longer fits the text.
std::optional<std::pair<int, int>> AutoCompletionPopView::nearWordRange() const {
    if (!nearWord() || !dataSource_ || nearWord()->location == CMNearWord::notFound) return std::nullopt;
    const auto length = static_cast<std::size_t>(dataSource_->documentLength());
    // The location is tested first so that the unsigned subtraction cannot wrap. In a text of 10,
    // a word at 8 with length 3 is refused because 3 is more than the 2 left.
    if (nearWord()->location > length || nearWord()->length > length - nearWord()->location) return std::nullopt;
    return std::make_pair(static_cast<int>(nearWord()->location), static_cast<int>(nearWord()->length));
}

// Brings the list in line with the current words: measures them, hands them to the model, works
// out size and visibility, then moves, selects and shows or hides. The order matters, as selectRow
// needs the model filled and the tallest height needs the old row count.
void AutoCompletionPopView::placeUnderCaret() {
    AutoCompletionPopupPlacementInput input;
    const QFontMetricsF metrics(font_.value_or(font()));
    // Capping the count keeps the cost of each keystroke bounded for long lists; a wider word
    // further down does not widen the list.
    const std::size_t measured = std::min<std::size_t>(words().size(), measuredSuggestions);
    input.textWidths.reserve(measured);
    for (std::size_t i = 0; i < measured; ++i)
        input.textWidths.push_back(metrics.horizontalAdvance(QString::fromStdString(words()[i].wordElement->text())));

    // The model must hold the new words before selectRow(0) asks it for an index.
    wordsModel()->setWords(&words());
    tableView_->verticalScrollBar()->setValue(0);

    const QSize visible = dataSource_ ? dataSource_->visibleTextSize() : QSize();
    // Without a data source the size is an invalid QSize, so width and height go in as -1.
    input.viewWidth = visible.width();
    input.viewHeight = visible.height();
    input.rowCount = static_cast<int>(words().size());
    input.rowHeight = AutoCompletionPopupViewCell::rowHeight;
    input.maxWordsCountWhenNotZero = maxWordsCountWhenNotZero_;
    const std::optional<QRect> word = nearWordRect();
    if (word) {
        const QRect r = *word;
        input.wordRect = AutoCompletionPopupRect{double(r.x()), double(r.y()), double(r.width()), double(r.height())};
        input.wordDistanceFromVisibleTop = r.y();
    }
    // The size (and the tallest list to allow for) as in the text area; the place on the screen.
    const AutoCompletionPopupPlacement placement = placeAutoCompletionPopup(input);
    const QSize size(int(placement.frame.width), int(placement.frame.height));
    // Uses the row count remembered from before this call: if it was 5 and 2 words remain, room
    // for 5 rows is still asked for, up to the visible maximum.
    const int tallest = AutoCompletionPopupViewCell::rowHeight *
                        std::min(std::max(maxWordsCountWhenNotZero_, input.rowCount), autoCompletionPopupVisibleRows);
    if (word && parentWidget()) {
        // The word's rectangle is relative to the parent, while this widget is a window of its own
        // and is placed in screen coordinates.
        const QRect anchor(parentWidget()->mapToGlobal(word->topLeft()), word->size());
        setGeometry(placeBesideWord(size, tallest, anchor, availableScreenArea(anchor)));
    } else {
        resize(size);  // no word to stand by: it stays where it is
    }
    // Stored after the tallest height has been worked out, for the next call to start from.
    maxWordsCountWhenNotZero_ = placement.maxWordsCountWhenNotZero;
    // Starts each new list at its first word, so insertSelectedWord has a row to work with without
    // any arrow key.
    if (!words().empty()) selectRow(0);
    setHidden(placement.hidden);
    if (!placement.hidden) raise();
}

std::optional<QRect> AutoCompletionPopView::nearWordRect() const {
    const auto range = nearWordRange();
    if (!range) return std::nullopt;
    // With nothing typed the range is empty and has no text to enclose, so the caret's rectangle
    // stands in. dataSource_ is set here, since nearWordRange gives no range without it.
    return range->second == 0 ? dataSource_->caretRectAt(range->first)
                              : dataSource_->firstRectForRange(range->first, range->second);
}

// Returns -1 when nothing is selected, which the callers treat as no row.
int AutoCompletionPopView::selectedIndex() const {
    const QModelIndexList rows = tableView_->selectionModel()->selectedIndexes();
    return rows.isEmpty() ? -1 : rows.front().row();
}

void AutoCompletionPopView::selectRow(int index) {
    const int count = static_cast<int>(words().size());
    if (count == 0) return;
    // Out-of-range rows are clamped, not refused: among 4 words, -2 selects row 0 and 9 selects
    // row 3.
    const int target = index < 0 ? 0 : std::min(index, count - 1);
    if (target == selectedIndex()) return;
    const QModelIndex modelIndex = wordsModel()->index(target);
    tableView_->selectionModel()->select(modelIndex, QItemSelectionModel::ClearAndSelect);
    // NoUpdate moves the current index without touching the selection made just above.
    tableView_->selectionModel()->setCurrentIndex(modelIndex, QItemSelectionModel::NoUpdate);
    // A hidden list needs no scrolling, since placeUnderCaret puts it back to the top before
    // showing it.
    if (!isHidden()) tableView_->scrollTo(modelIndex, QAbstractItemView::EnsureVisible);
}

void AutoCompletionPopView::insertSelectedWord() {
    const int row = selectedIndex();
    if (row < 0 || row >= static_cast<int>(words().size())) return;
    // Copied before the replacement, because changing the text may refresh the words and leave a
    // reference dangling.
    const std::string text = words()[static_cast<std::size_t>(row)].wordElement->text();
    // If the range no longer fits, the text is left alone, but the list is still put away.
    if (const auto range = nearWordRange()) dataSource_->replaceRange(range->first, range->second, text);
    hide();
}

// The first tap on a row selects it and a second tap on the same row inserts its word.
void AutoCompletionPopView::didSelectRow(int row) {
    if (row < 0 || row >= static_cast<int>(words().size())) return;
    if (row == previousSelectedRow_) {
        // previousSelectedRow_ is the last row tapped, not the one selected. After a tap on row 2
        // and a move to row 3 by other means, another tap on 2 has to select it again, or row 3
        // would be inserted.
        if (selectedIndex() != row) selectRow(row);
        insertSelectedWord();
        return;
    }
    previousSelectedRow_ = row;
    selectRow(row);
}

}  // namespace cobblemere
