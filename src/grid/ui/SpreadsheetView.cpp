/*
 * Turns mouse, wheel and keyboard input into selecting, scrolling, editing and menu commands on a
 * grid whose geometry and selection live in layout_. Item 0 is the leading column and item n
 * stands for data column n - 1, while sections are data rows. Input reaches the selection methods
 * through hitTest or the key handler; selectionDidChange then reconfigures the one shared cell and
 * field and tells the delegate in data coordinates. Geometry is prepared with ensureLayout before
 * it is read, and the offset is clamped again when the content size may have changed.
 */
#include "grid/ui/SpreadsheetView.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QWheelEvent>
#include <QWidgetAction>
#include <algorithm>
#include <cmath>

#include "foundation/CMFormat.h"
#include "grid/SpreadsheetCopyText.h"
#include "grid/SpreadsheetKeyboardNavigation.h"
#include "grid/ui/DataInputTextField.h"
#include "grid/ui/SpreadsheetCell.h"
#include "grid/ui/SpreadsheetViewAccessible.h"
#include "platform/LocalizedString.h"
#include "platform/ui/Appearance.h"
#include "platform/ui/Clipboard.h"
#include "platform/ui/PopupPlacement.h"
#include "platform/ui/ShareSheet.h"
#include "foundation/ByteCountText.h"
#include "grid/ui/SpreadsheetViewSupport.h"

namespace cobblemere {

using namespace spreadsheetview;

void presentDefaultCellShareSheet(SpreadsheetCell& cell) {
    ShareItem item = spreadsheetValueShareItem(cell.element());
    // The callback may run after the grid is gone. The guarded pointer then reads as null and the
    // error is dropped.
    QPointer<SpreadsheetView> view(&cell.view());
    ShareSheet::present(view, view->cellGlobalPosition(cell), std::move(item),
                        [view](std::optional<std::string> error) {
                            if (error && view) view->showMessage(*error);
                        });
}

SpreadsheetView::SpreadsheetView(QWidget* parent)
    : QAbstractScrollArea(parent),
      layout_([this](std::string_view text, SpreadsheetTextFont font) {
          // The fonts are read at each call, not captured, so widths measured after measureFonts
          // has run again use the new fonts.
          return QFontMetricsF(font == SpreadsheetTextFont::columnTitle ? titleFont_ : cellFont_)
              .horizontalAdvance(qText(text));
      }),
      selectionTextMaker_(makeSpreadsheetCSVText),
      dragSession_(layout_) {
    layout_.dataSource = this;
    layout_.delegate = this;
    setFrameShape(QFrame::NoFrame);
    // Clicks give focus through mousePressEvent, after it has seen whether a cell was editing.
    setFocusPolicy(Qt::TabFocus);
    SpreadsheetViewAccessible::install();
    setAccessibleName(QString::fromStdString(localizedString("Grid")));  // screens name it after what it shows
    viewport()->setMouseTracking(false);
    measureFonts();

    textField_ = new DataInputTextField(viewport());
    textField_->hide();
    cell_ = std::make_unique<SpreadsheetCell>(*this, *textField_);
    textField_->delegate = cell_.get();
    textField_->nextResponder = cell_.get();
    // The filter lets the grid see Return, Escape, Tab and focus loss before the field handles
    // them.
    textField_->installEventFilter(this);

    // The interval constant is in seconds, QTimer wants milliseconds: 0.05 would become 50.
    dragTimer_.setInterval(static_cast<int>(SpreadsheetSelectionDragSession::autoScrollInterval * 1000));
    connect(&dragTimer_, &QTimer::timeout, this, &SpreadsheetView::dragTimerFired);
}

SpreadsheetView::~SpreadsheetView() {
    // The field outlives the cell otherwise (children go last); cut it loose first.
    layout_.delegate = nullptr;
    // The filter goes before the field does, so a focus-out sent while the field is being deleted
    // cannot start endEditing on a half-destroyed grid.
    textField_->removeEventFilter(this);
    textField_->delegate = nullptr;
    textField_->nextResponder = nullptr;
    delete textField_;
    textField_ = nullptr;
}

void SpreadsheetView::measureFonts() {
    cellFont_ = font();
    titleFont_ = font();
    titleFont_.setWeight(QFont::Medium);
}

// MARK: - Properties

void SpreadsheetView::setDataSource(SpreadsheetViewDataSource* dataSource) {
    dataSource_ = dataSource;
    // Sizes cached for the previous source say nothing about the new one, so the cache is dropped
    // before the layout is prepared again. The scroll bars come last because their ranges need the
    // new content size.
    layout_.invalidateLayoutCache = true;
    ensureLayout();
    updateScrollBars();
    viewport()->update();
}

void SpreadsheetView::setDelegate(SpreadsheetViewDelegate* delegate) {
    delegate_ = delegate;
    viewport()->update();
}

void SpreadsheetView::setEnableSelectedHighlighting(bool enable) {
    enableSelectedHighlighting_ = enable;
    viewport()->update();
}

void SpreadsheetView::setSortDescriptor(std::optional<SortDescriptor> descriptor) {
    // The new descriptor is in place before the delegate is called, so the delegate can read the
    // current order from the grid and the former one from the argument. It is called even when
    // both are equal.
    std::optional<SortDescriptor> previous = std::exchange(sortDescriptor_, std::move(descriptor));
    viewport()->update();  // the header icons follow
    if (delegate_) delegate_->sortDescriptorDidChange(*this, previous);
}

void SpreadsheetView::setContentInset(GridInsets inset) {
    contentInset_ = inset;
    updateScrollBars();
    // A smaller inset can leave the current offset past the new end. Passing it through
    // setContentOffset clamps it.
    setContentOffset(contentOffset());
}

void SpreadsheetView::setSelectionTextMaker(SelectionTextMaker maker) {
    // An empty maker selects the CSV default, so selectionText can call selectionTextMaker_
    // without testing it.
    selectionTextMaker_ = maker ? std::move(maker) : SelectionTextMaker(makeSpreadsheetCSVText);
}

void SpreadsheetView::setMessageHandler(MessageHandler handler) { messageHandler_ = std::move(handler); }

std::optional<SpreadsheetSelection> SpreadsheetView::selection() const {
    return toDataCoordinates(layout_.selection());
}

// MARK: - Counts and values

std::int64_t SpreadsheetView::dataRowCount() const {
    if (!dataSource_) return 0;
    // A negative count from the source is treated as no rows. The cast is needed because the
    // source takes a mutable grid.
    return std::max<std::int64_t>(0, dataSource_->numberOfRows(const_cast<SpreadsheetView&>(*this)));
}

std::int64_t SpreadsheetView::dataColumnCount() const {
    if (!dataSource_) return 0;
    return std::max<std::int64_t>(0, dataSource_->numberOfColumns(const_cast<SpreadsheetView&>(*this)));
}

// Takes layout coordinates and asks the source in data coordinates: item 3 in section 7 reads
// column 2 of row 7. Callers must not pass item 0, which would ask for column -1.
SQLiteValue SpreadsheetView::valueAt(const SpreadsheetIndexPath& indexPath) const {
    if (!dataSource_) return SQLiteValue::text("");
    return dataSource_->value(const_cast<SpreadsheetView&>(*this), indexPath.item - 1, indexPath.section);
}

std::int64_t SpreadsheetView::numberOfItemColumns() {
    std::int64_t columns = dataColumnCount();
    // One more item than data columns, for the leading column: three data columns give items 0 to
    // 3. With no data columns the leading one goes as well.
    return columns >= 1 ? columns + 1 : 0;
}

std::int64_t SpreadsheetView::numberOfSections() {
    if (!dataSource_) return 0;
    std::int64_t rows = dataRowCount();
    // An empty table still reports one section to the layout. That section has no data behind it,
    // which is why cellText, cellAccessoryWidth and configureCell compare the section with
    // dataRowCount before asking the source.
    return rows == 0 ? 1 : rows;
}

std::string SpreadsheetView::titleForColumn(std::int64_t item) {
    return dataSource_ ? dataSource_->columnTitle(*this, item - 1) : std::string();
}

std::optional<std::string> SpreadsheetView::cellText(const SpreadsheetIndexPath& indexPath) {
    // The empty string means nothing to show, while nullopt below means NULL, so the layout can
    // tell the two apart.
    if (!dataSource_ || indexPath.item == 0 || indexPath.section >= dataRowCount()) return std::string();
    SQLiteValue value = valueAt(indexPath);
    if (value.isNull()) return std::nullopt;
    return value.displayText();
}

double SpreadsheetView::cellAccessoryWidth(const SpreadsheetIndexPath& indexPath) {
    if (!dataSource_ || indexPath.item == 0 || indexPath.section >= dataRowCount()) return 0;
    return dataSource_->showsRightArrowIcon(*this, indexPath.item - 1, indexPath.section)
               ? SpreadsheetLayout::cellArrowWidth
               : 0;
}

// MARK: - Layout and scrolling

void SpreadsheetView::ensureLayout() {
    // The viewport size is handed over before preparing, because the layout works from the bounds
    // it was last given.
    layout_.setBoundsSize({static_cast<double>(viewport()->width()), static_cast<double>(viewport()->height())});
    layout_.prepareLayout();
}

namespace {

// The largest offset along one axis, never negative. Content of 500 with an inset of 20 in a 400
// point viewport gives 120; content of 300 fits and gives 0.
double maximumOffset(double content, double inset, double visible) { return std::max(0.0, content + inset - visible); }

// Sets one bar from a floating point offset. QScrollBar counts in int, so up to kScrollBarLimit a
// unit is a point, and beyond it the offset is scaled. Were the limit 1,000,000 and maxOffset
// 4,000,000, the scale would be 0.25 and offset 2,000,000 would land on 500,000. offsetFromBar is
// the inverse and must switch at the same limit.
void syncBar(QScrollBar* bar, double offset, double maxOffset, double step, double page) {
    if (maxOffset <= kScrollBarLimit) {
        // Rounded up so that a fractional end stays reachable: a maximum of 100.4 gives a range up
        // to 101.
        bar->setRange(0, static_cast<int>(std::ceil(maxOffset)));
        bar->setSingleStep(static_cast<int>(step));
        bar->setPageStep(std::max(1, static_cast<int>(page)));
        bar->setValue(static_cast<int>(std::lround(offset)));
    } else {
        // Proportional: the whole range stays reachable, one bar unit spans several points.
        const double scale = kScrollBarLimit / maxOffset;
        bar->setRange(0, static_cast<int>(kScrollBarLimit));
        // At a small scale the step would truncate to 0 and the arrows would do nothing, hence the
        // minimum of one unit.
        bar->setSingleStep(std::max(1, static_cast<int>(step * scale)));
        bar->setPageStep(std::max(1, static_cast<int>(page * scale)));
        bar->setValue(static_cast<int>(std::lround(offset * scale)));
    }
}

double offsetFromBar(const QScrollBar* bar, double maxOffset) {
    if (maxOffset <= kScrollBarLimit) return bar->value();
    return static_cast<double>(bar->value()) / kScrollBarLimit * maxOffset;
}

}  // namespace

void SpreadsheetView::updateScrollBars() {
    GridSize content = layout_.collectionViewContentSize();
    const double w = viewport()->width();
    const double h = viewport()->height();
    // Setting ranges and values makes Qt call scrollContentsBy. The flag makes that call return at
    // once; otherwise a mere synchronisation would count as user scrolling, end the edit and
    // replace the exact offset with the rounded one from the bar.
    syncingScrollBars_ = true;
    GridPoint offset = layout_.contentOffset();
    syncBar(horizontalScrollBar(), offset.x, maximumOffset(content.width, contentInset_.right, w), 20, w);
    syncBar(verticalScrollBar(), offset.y, maximumOffset(content.height, contentInset_.bottom, h), kRowHeight,
            h - kRowHeight);
    syncingScrollBars_ = false;
}

// The way to scroll from code: clamps the offset, stores it in the layout, then brings the bars,
// the open input field and the painting in line. Calling it with the current offset is how other
// methods repair the offset after a size change. Unlike scrollContentsBy it does not end an edit.
void SpreadsheetView::setContentOffset(GridPoint offset) {
    GridSize content = layout_.collectionViewContentSize();
    const double maxX = maximumOffset(content.width, contentInset_.right, viewport()->width());
    const double maxY = maximumOffset(content.height, contentInset_.bottom, viewport()->height());
    // The finite test comes first because std::clamp would let NaN through. NaN and the infinities
    // become 0.
    offset.x = std::clamp(std::isfinite(offset.x) ? offset.x : 0.0, 0.0, maxX);
    offset.y = std::clamp(std::isfinite(offset.y) ? offset.y : 0.0, 0.0, maxY);
    layout_.setContentOffset(offset);
    updateScrollBars();
    placeTextField();
    viewport()->update();
}

// Reached when a bar is moved by the user. The deltas Qt passes are ignored, since in the scaled
// case they are bar units and not points; the offset is read back from both bars instead.
void SpreadsheetView::scrollContentsBy(int, int) {
    if (syncingScrollBars_) return;
    GridSize content = layout_.collectionViewContentSize();
    // Ends the edit before the cells move under the field.
    userWillScroll();
    GridPoint offset{
        offsetFromBar(horizontalScrollBar(), maximumOffset(content.width, contentInset_.right, viewport()->width())),
        offsetFromBar(verticalScrollBar(), maximumOffset(content.height, contentInset_.bottom, viewport()->height()))};
    layout_.setContentOffset(offset);
    placeTextField();
    viewport()->update();
}

void SpreadsheetView::wheelEvent(QWheelEvent* event) {
    QPoint pixels = event->pixelDelta();
    // Devices that report pixels are followed exactly. Otherwise angleDelta counts 120 for a usual
    // wheel notch and a notch moves three rows, so 240 moves six.
    QPointF delta = !pixels.isNull() ? QPointF(pixels) : QPointF(event->angleDelta()) / 120.0 * (3 * kRowHeight);
    // Shift swaps the axes, which lets a plain vertical wheel scroll sideways.
    if (event->modifiers() & Qt::ShiftModifier) delta = QPointF(delta.y(), delta.x());
    if (delta.isNull()) return;
    userWillScroll();
    GridPoint offset = contentOffset();
    // Subtracted because a positive delta means moving towards the start of the content.
    setContentOffset({offset.x - delta.x(), offset.y - delta.y()});
    event->accept();
}

void SpreadsheetView::userWillScroll() { endCellEditing(); }

void SpreadsheetView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    ensureLayout();
    // A larger viewport lowers the maximum offset, so the old offset may now lie past the end.
    setContentOffset(contentOffset());
}

// Scrolls by the least amount that shows the cell and does nothing when it has no frame. The far
// edges are handled first and the near edges last, so the near edge wins when a cell does not fit.
// A column from x 100 to 700 in a 400 wide viewport at offset 0 first gives 300, then 100.
void SpreadsheetView::scrollToShow(const SpreadsheetIndexPath& indexPath) {
    ensureLayout();
    std::optional<GridRect> frame = layout_.cellFrame(indexPath);
    if (!frame) return;
    GridPoint offset = contentOffset();
    const double w = viewport()->width();
    const double h = viewport()->height();
    if (frame->maxY() > offset.y + h) offset.y = frame->maxY() - h;
    // The header covers the top row of the viewport, so a cell has to start one row height below
    // the offset to be visible.
    if (frame->minY() < offset.y + kRowHeight) offset.y = frame->minY() - kRowHeight;
    if (frame->maxX() > offset.x + w) offset.x = frame->maxX() - w;
    if (frame->minX() < offset.x) offset.x = frame->minX();
    setContentOffset(offset);
}

QRect SpreadsheetView::cellRect(const SpreadsheetIndexPath& indexPath) const {
    std::optional<GridRect> frame = layout_.cellFrame(indexPath);
    if (!frame) return {};
    GridPoint offset = contentOffset();
    // Content coordinates become viewport coordinates by subtracting the offset. The aligned
    // rectangle is the smallest whole-pixel one that contains the cell, so repaints cover partly
    // touched pixels.
    return QRectF(frame->x - offset.x, frame->y - offset.y, frame->width, frame->height).toAlignedRect();
}

QRect SpreadsheetView::headerRect(std::int64_t item) const {
    GridRect frame = layout_.headerFrame({item, 0});
    if (frame.isZero()) return {};
    GridPoint offset = contentOffset();
    return QRectF(frame.x - offset.x, frame.y - offset.y, frame.width, frame.height).toAlignedRect();
}

QRect SpreadsheetView::dragHandleRect(SpreadsheetDecorationKind handle) const {
    std::optional<SpreadsheetLayoutAttributes> attributes = layout_.layoutAttributesForDecorationView(handle);
    // A hidden or unplaced handle gives a null rectangle, like a cell without a frame in cellRect.
    if (!attributes || attributes->hidden || attributes->frame.isZero()) return {};
    GridPoint offset = contentOffset();
    const GridRect& f = attributes->frame;
    return QRectF(f.x - offset.x, f.y - offset.y, f.width, f.height).toAlignedRect();
}

void SpreadsheetView::placeTextField() {
    if (!editingIndexPath_) return;
    // One pixel is left free on each side so the field does not cover the edge of its cell.
    textField_->setGeometry(cellRect(*editingIndexPath_).adjusted(1, 1, -1, -1));
}

// MARK: - Reloading

void SpreadsheetView::reloadData(bool resetLayoutCache) {
    // The edit is closed while its cell still has its old position, and the selection is dropped
    // because its indexes may not fit the reloaded data.
    endEditing(true);
    layout_.setSelection(std::nullopt, SpreadsheetSelectionChangeCause::touch);
    layout_.invalidateLayoutCache = resetLayoutCache;
    ensureLayout();
    // Fewer rows can leave the offset past the end. This clamps it, updates the bars and repaints.
    setContentOffset(contentOffset());
}

void SpreadsheetView::invalidateLayout() {
    // Unlike reloadData this keeps the selection and an open edit. The field is moved to the new
    // cell frame by setContentOffset.
    layout_.invalidateLayoutCache = true;
    ensureLayout();
    setContentOffset(contentOffset());
}

void SpreadsheetView::configureDataCell(const SpreadsheetIndexPath& indexPath) { configureCell(indexPath); }

void SpreadsheetView::configureCell(const SpreadsheetIndexPath& indexPath) {
    // Repaints two pixels beyond the cell, and does so before the early returns, so the leading
    // column and cells other than the one being edited are redrawn too.
    viewport()->update(cellRect(indexPath).adjusted(-2, -2, 2, 2));
    if (indexPath.item < 1) return;
    // One input field serves the grid: while it edits a cell, other cells are only redrawn.
    if (editingIndexPath_ && *editingIndexPath_ != indexPath) return;
    SpreadsheetCell& cell = *cell_;
    // Compared before the path is overwritten. The refusal flag belongs to a position: it survives
    // a refresh of the same cell and is cleared when the shared cell moves to another.
    const bool sameCell = cell.collectionViewIndexPath == indexPath;
    cell.enableContextMenuInteraction = delegate_ ? delegate_->allowsCellContextMenu(*this) : true;
    cell.collectionViewIndexPath = indexPath;
    cell.dataIndexPath = {indexPath.item - 1, indexPath.section};
    if (!sameCell) cell.overrideToRefuseTextFieldBecomeFirstResponder = false;
    if (dataSource_ && indexPath.section < dataRowCount()) {
        const std::int64_t column = indexPath.item - 1;
        cell.hidden = false;
        textField_->setElement(valueAt(indexPath));
        cell.isTheOnlyCellSelected = enableSelectedHighlighting_ && layout_.selection() &&
                                     layout_.selection()->singleCellIndexPath() == indexPath;
        cell.isEdited = dataSource_->isCellEdited(*this, column, indexPath.section);
        cell.showRightArrowIcon = dataSource_->showsRightArrowIcon(*this, column, indexPath.section);
    } else {
        // The section an empty table reports has no data, so the cell is hidden and the source is
        // not asked for a value. The field keeps its former element.
        cell.hidden = true;
        cell.showRightArrowIcon = false;
    }
}

void SpreadsheetView::reloadDataAndScroll(std::int64_t row) {
    const std::int64_t rows = dataRowCount();
    // Accepts an existing row, or row 0 of an empty table, for which the layout has its one
    // section.
    if (dataColumnCount() < 1 || row < 0 || !(row < rows || (rows == 0 && row == 0))) return;
    endEditing(true);
    ensureLayout();
    updateScrollBars();
    if (std::optional<GridRect> frame = layout_.cellFrame({1, row})) {
        // Aligns the bottom of the row with the bottom of the viewport. For rows near the top the
        // result is negative and is clamped to 0.
        setContentOffset({frame->minX(), frame->maxY() - viewport()->height()});
    }
    // Selecting and editing wait until control is back in the event loop. With the grid as context
    // object the call is dropped if the grid is destroyed first.
    QTimer::singleShot(0, this, [this, row] {
        selectCell({1, row}, SpreadsheetSelectionChangeCause::touch);
        beginEditingSelectedCell();
    });
}

// MARK: - Selection

void SpreadsheetView::selectCell(const SpreadsheetIndexPath& indexPath, SpreadsheetSelectionChangeCause cause) {
    if (indexPath.item < 1) return;
    if (enableSelectedHighlighting_ && indexPath.section < dataRowCount()) {
        // Configured before the flags are set, because moving the shared cell to a new position
        // clears the refusal flag. selectionDidChange configures the same cell again later, and
        // the flag then survives since the position is equal.
        configureCell(indexPath);
        if (!editingIndexPath_ || *editingIndexPath_ == indexPath) {
            cell_->overrideToRefuseTextFieldBecomeFirstResponder = !SpreadsheetCell::canEditInline(valueAt(indexPath));
            cell_->isTheOnlyCellSelected = true;
        }
    }
    // A touch selection during an edit leaves the focus in the field. Keyboard and context menu
    // selections take it to the grid.
    if (!editingIndexPath_ || cause != SpreadsheetSelectionChangeCause::touch) setFocus();
    layout_.setSelection(SpreadsheetSelection::cell(indexPath), cause);
}

void SpreadsheetView::selectColumn(std::int64_t item, bool showMenu) {
    ensureLayout();
    // Item 0 is the leading column and cannot be selected as a column; an empty table has nothing
    // to select either.
    if (!dataSource_ || dataRowCount() < 1 || item < 1 || item >= layout_.columnCount()) return;
    endEditing(true);
    setFocus();
    // A column selection spans the sections from 0 to the last, so code that walks its rows and
    // columns needs no special case for it.
    layout_.setSelection(SpreadsheetSelection{{item, 0}, {item, layout_.rowCount() - 1}, SelectionType::columns},
                         SpreadsheetSelectionChangeCause::touch);
    if (showMenu) showEditMenu(selectionMenuRect());
}

void SpreadsheetView::selectRow(std::int64_t section, bool showMenu) {
    ensureLayout();
    endEditing(true);
    setFocus();
    if (section >= 0) {
        layout_.setSelection(
            SpreadsheetSelection{{1, section}, {layout_.columnCount() - 1, section}, SelectionType::rows},
            SpreadsheetSelectionChangeCause::touch);
    }
    if (showMenu) showEditMenu(selectionMenuRect());
}

// Shift-click: stretches the selection from its anchor to the clicked position. Without a
// selection of the same type there is nothing to stretch, so the click selects the single cell,
// column or row instead.
void SpreadsheetView::extendSelection(const SpreadsheetIndexPath& indexPath, SelectionType type) {
    ensureLayout();
    const std::optional<SpreadsheetSelection>& current = layout_.selection();
    if (!current || current->selectionType != type) {
        switch (type) {
        case SelectionType::items:
            selectCell(indexPath, SpreadsheetSelectionChangeCause::touch);
            break;
        case SelectionType::columns:
            selectColumn(indexPath.item);
            break;
        case SelectionType::rows:
            selectRow(indexPath.section);
            break;
        }
        return;
    }
    // The anchor stays fixed while the other corner follows the clicks; without a stored one the
    // first corner serves. It is copied, as the selection it comes from is about to be replaced.
    // Anchor item 2, section 5 and a click on item 4, section 3 give items 2 to 4 and sections 3
    // to 5.
    const SpreadsheetIndexPath anchor = layout_.selectionAnchorForArrowKeyIndexPath().value_or(current->beginIndexPath);
    SpreadsheetSelection extended{{std::min(anchor.item, indexPath.item), std::min(anchor.section, indexPath.section)},
                                  {std::max(anchor.item, indexPath.item), std::max(anchor.section, indexPath.section)},
                                  type};
    // Whole columns cover all sections and whole rows all data items, whatever the clicked
    // position held on the other axis.
    if (type == SelectionType::columns) {
        extended.beginIndexPath.section = 0;
        extended.endIndexPath.section = layout_.rowCount() - 1;
    } else if (type == SelectionType::rows) {
        extended.beginIndexPath.item = 1;
        extended.endIndexPath.item = layout_.columnCount() - 1;
    }
    endEditing(true);
    setFocus();
    layout_.setSelection(extended, SpreadsheetSelectionChangeCause::touch);
}

void SpreadsheetView::selectionDidChange(const std::optional<SpreadsheetSelection>& previous,
                                         const std::optional<SpreadsheetSelection>& current,
                                         SpreadsheetSelectionChangeCause cause) {
    hideEditMenu();
    std::optional<SpreadsheetIndexPath> oldCell = previous ? previous->singleCellIndexPath() : std::nullopt;
    std::optional<SpreadsheetIndexPath> newCell = current ? current->singleCellIndexPath() : std::nullopt;
    // The old cell is configured before the new one, so the shared cell ends up at the new
    // position unless an edit holds it elsewhere.
    if (oldCell) configureCell(*oldCell);
    if (newCell) configureCell(*newCell);
    // The shared cell still stands at the cell that lost the selection, for example when a column
    // was selected instead. Its refusal to edit must not outlast that selection.
    if (oldCell && oldCell != newCell && cell_->collectionViewIndexPath == *oldCell) {
        cell_->overrideToRefuseTextFieldBecomeFirstResponder = false;
    }
    viewport()->update();
    SpreadsheetViewAccessible::selectionChanged(this);
    if (delegate_) delegate_->didChangeSelection(*this, toDataCoordinates(previous), toDataCoordinates(current), cause);
}

std::optional<SpreadsheetSelection> SpreadsheetView::singleColumnSelection() const {
    const std::optional<SpreadsheetSelection>& s = layout_.selection();
    if (s && s->selectionType == SelectionType::columns && s->beginIndexPath.item == s->endIndexPath.item) return s;
    return std::nullopt;
}

// MARK: - Actions

bool SpreadsheetView::canPerformAction(SpreadsheetViewAction action) const {
    const std::optional<SpreadsheetSelection>& s = layout_.selection();
    // With no source, no rows or no selection, no action is available.
    if (!dataSource_ || dataRowCount() <= 0 || !s) return false;
    auto& self = const_cast<SpreadsheetView&>(*this);
    // Deleting applies to whole rows only and the source decides. For other selections the action
    // ends in false below.
    if (s->selectionType == SelectionType::rows && action == SpreadsheetViewAction::delete_) {
        return dataSource_->canDeleteRows(self);
    }
    // A single column under a delegate that allows sorting has its own set: copy and the sort
    // actions, with removal only while this column is the sorted one. Sharing is not offered for
    // it.
    if (singleColumnSelection() && delegate_ && delegate_->allowsSorting(self)) {
        switch (action) {
        case SpreadsheetViewAction::copy:
        case SpreadsheetViewAction::sortColumnAscPressed:
        case SpreadsheetViewAction::sortColumnDescPressed:
            return true;
        case SpreadsheetViewAction::removeSortColumnPressed:
            return isSortedColumnSelected();
        default:
            return false;
        }
    }
    return action == SpreadsheetViewAction::copy || action == SpreadsheetViewAction::openShareSheet;
}

void SpreadsheetView::performAction(SpreadsheetViewAction action) {
    switch (action) {
    case SpreadsheetViewAction::copy:
    case SpreadsheetViewAction::dummyCopy:
        copySelection();
        break;
    case SpreadsheetViewAction::delete_:
        deleteSelectedRows();
        break;
    case SpreadsheetViewAction::sortColumnAscPressed:
        sortSelectedColumn(true);
        break;
    case SpreadsheetViewAction::sortColumnDescPressed:
        sortSelectedColumn(false);
        break;
    case SpreadsheetViewAction::removeSortColumnPressed:
        removeSort();
        break;
    case SpreadsheetViewAction::openShareSheet:
        shareSelection();
        break;
    }
}

namespace {

// Translates shared menu actions into grid actions. nullopt marks the ones the grid does not
// answer, and both edit action methods then do nothing with them.
std::optional<SpreadsheetViewAction> viewAction(EditMenuAction action) {
    switch (action) {
    case EditMenuAction::dummyCopy:
        return SpreadsheetViewAction::dummyCopy;
    case EditMenuAction::sortColumnAscPressed:
        return SpreadsheetViewAction::sortColumnAscPressed;
    case EditMenuAction::sortColumnDescPressed:
        return SpreadsheetViewAction::sortColumnDescPressed;
    case EditMenuAction::removeSortColumnPressed:
        return SpreadsheetViewAction::removeSortColumnPressed;
    case EditMenuAction::openShareSheet:
        return SpreadsheetViewAction::openShareSheet;
    default:
        return std::nullopt;
    }
}

}  // namespace

bool SpreadsheetView::canPerformEditAction(EditMenuAction action) const {
    std::optional<SpreadsheetViewAction> mapped = viewAction(action);
    return mapped && canPerformAction(*mapped);
}

void SpreadsheetView::performEditAction(EditMenuAction action) {
    if (std::optional<SpreadsheetViewAction> mapped = viewAction(action)) performAction(*mapped);
}

std::string SpreadsheetView::sortKeyForItem(std::int64_t item) {
    // Without a delegate the data column number serves as key, so item 3 gives "2".
    return delegate_ ? delegate_->sortKey(*this, item - 1) : std::to_string(item - 1);
}

bool SpreadsheetView::isSortedColumnSelected() const {
    std::optional<SpreadsheetSelection> column = singleColumnSelection();
    // A descriptor may exist without a key, and then no column counts as sorted.
    if (!column || !sortDescriptor_ || !sortDescriptor_->key) return false;
    return *sortDescriptor_->key == const_cast<SpreadsheetView&>(*this).sortKeyForItem(column->beginIndexPath.item);
}

// Gathers the selected values and lets selectionTextMaker_ turn them into text. No selection gives
// the empty text without an error; nullopt means a limit was exceeded and error holds the message.
// The limits are checked in three stages, from cheap to costly: cell count, running byte count,
// finished text.
std::optional<std::string> SpreadsheetView::selectionText(std::string& error) const {
    const std::optional<SpreadsheetSelection>& s = layout_.selection();
    if (!s) return std::string();
    const SpreadsheetIndexPath b = s->beginIndexPath;
    const SpreadsheetIndexPath e = s->endIndexPath;
    const std::int64_t rowCount = e.section - b.section + 1;
    const std::int64_t columnCount = e.item - b.item + 1;
    if (rowCount <= 0 || columnCount <= 0) return std::string();
    // Dividing the limit avoids the product of rows and columns, which could overflow. With 10
    // columns and a limit of 1,000,000, row counts above 100,000 are refused. columnCount is at
    // least 1 after the test above.
    if (rowCount > kCopyCellLimit / columnCount) {
        error =
            localizedFormat("The selection is too large to copy: %@ rows of %@ columns (at most %@ cells).",
                            {std::to_string(rowCount), std::to_string(columnCount), std::to_string(kCopyCellLimit)});
        return std::nullopt;
    }
    const std::string tooLarge =
        localizedFormat("The selection is too large to copy (more than %@).",
                        {byteCountText(spreadsheetClipboardByteLimit, ByteCountStyle::memory)});
    std::vector<std::vector<SQLiteValue>> rows;
    rows.reserve(static_cast<std::size_t>(rowCount));
    std::size_t bytes = 0;
    for (std::int64_t section = b.section; section <= e.section; ++section) {
        std::vector<SQLiteValue> row;
        row.reserve(static_cast<std::size_t>(columnCount));
        for (std::int64_t item = b.item; item <= e.item; ++item) {
            SQLiteValue value = valueAt({item, section});
            // One byte per value stands for its separator, so three texts of 4 bytes count 15.
            // Stopping inside the loop keeps an oversized selection from being read into memory in
            // full.
            bytes += value.textValue().size() + 1;
            if (bytes > spreadsheetClipboardByteLimit) {
                error = tooLarge;
                return std::nullopt;
            }
            row.push_back(std::move(value));
        }
        rows.push_back(std::move(row));
    }
    std::string text = selectionTextMaker_(rows);
    // Measured again because the maker may add characters, such as quotes, that the running count
    // does not include.
    if (text.size() > spreadsheetClipboardByteLimit) {
        error = tooLarge;
        return std::nullopt;
    }
    return text;
}

void SpreadsheetView::copySelection() {
    if (!layout_.selection()) return;
    std::string error;
    std::optional<std::string> text = selectionText(error);
    if (!text) {
        showMessage(error);
        return;
    }
    Clipboard::setString(*text);
}

void SpreadsheetView::shareSelection() {
    if (!layout_.selection()) return;
    std::string error;
    std::optional<std::string> text = selectionText(error);
    if (!text) {
        showMessage(error);
        return;
    }
    ShareItem item;
    item.text = std::move(*text);
    item.mimeType = "text/csv";
    item.suggestedFileName = "Selection.csv";
    // As with sharing a cell, the callback can come after the grid is destroyed, so it holds a
    // guarded pointer.
    QPointer<SpreadsheetView> self(this);
    ShareSheet::present(this, mapToGlobal(selectionMenuRect().center()), std::move(item),
                        [self](std::optional<std::string> failure) {
                            if (failure && self) self->showMessage(*failure);
                        });
}

void SpreadsheetView::deleteSelectedRows() {
    const std::optional<SpreadsheetSelection>& s = layout_.selection();
    if (!s || s->selectionType != SelectionType::rows || !delegate_) return;
    // The grid removes nothing itself. The delegate gets the first and last row, both included,
    // and has to reload the grid afterwards if the rows go.
    delegate_->deleteRows(*this, SpreadsheetRowRange{s->beginIndexPath.section, s->endIndexPath.section});
}

void SpreadsheetView::sortSelectedColumn(bool ascending) {
    endEditing(true);
    setFocus();
    std::optional<SpreadsheetSelection> column = singleColumnSelection();
    if (!column) return;
    // Replaces an earlier sort, since the grid holds a single descriptor. The delegate is told
    // inside setSortDescriptor.
    setSortDescriptor(SortDescriptor{sortKeyForItem(column->beginIndexPath.item), ascending});
}

void SpreadsheetView::removeSort() {
    endEditing(true);
    setFocus();
    setSortDescriptor(std::nullopt);
}

// MARK: - Events

SpreadsheetView::HitTarget SpreadsheetView::hitTest(const QPoint& point) const {
    HitTarget target;
    const GridPoint offset = contentOffset();
    const GridPoint p{point.x() + offset.x, point.y() + offset.y};
    if (layout_.selection()) {
        // Handles are tested before headers and cells because they lie on top of them. Where both
        // are in reach, selectionDragButton2 wins.
        for (SpreadsheetDecorationKind kind :
             {SpreadsheetDecorationKind::selectionDragButton2, SpreadsheetDecorationKind::selectionDragButton1}) {
            std::optional<SpreadsheetLayoutAttributes> a = layout_.layoutAttributesForDecorationView(kind);
            if (!a || a->hidden || a->frame.isZero()) continue;
            // The target is a square around the middle of the handle, reaching kHandleHitRadius to
            // each side, whatever the size of the drawn handle.
            if (std::abs(p.x - a->frame.midX()) <= kHandleHitRadius &&
                std::abs(p.y - a->frame.midY()) <= kHandleHitRadius) {
                target.kind = HitTarget::Kind::handle;
                target.handle = kind;
                return target;
            }
        }
    }
    const auto& positions = layout_.columnsPosition();
    const auto& widths = layout_.columnsWidth();
    if (layout_.columnCount() < 1 || positions.empty() || widths.empty()) return target;
    const auto lastItem = static_cast<std::size_t>(layout_.columnCount() - 1);
    // Points left of the first column or past the right edge of the last one hit nothing. The
    // index test keeps the lookup inside the position list.
    if (lastItem >= positions.size() || p.x < positions[0] || p.x >= positions[lastItem] + widths[lastItem])
        return target;
    const std::int64_t item = layout_.columnIndexAtX(p.x);
    if (item < 0) return target;
    // Tested on the viewport point, not the content point: the header strip stays at the top while
    // rows scroll beneath it.
    if (point.y() < kRowHeight) {
        target.kind = HitTarget::Kind::header;
        target.indexPath = {item, 0};
        return target;
    }
    // The header takes the first row height of the content. Were kRowHeight 30, content y 95 would
    // give 65 / 30 = 2.17 and so section 2. Below the last data row nothing is hit, so the single
    // section of an empty table cannot be clicked.
    const std::int64_t section = spreadsheetTruncatedIndex((p.y - kRowHeight) / kRowHeight);
    if (section < 0 || section >= dataRowCount()) return target;
    target.kind = item == 0 ? HitTarget::Kind::leading : HitTarget::Kind::cell;
    target.indexPath = {item, section};
    return target;
}

void SpreadsheetView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    ensureLayout();
    const HitTarget hit = hitTest(event->position().toPoint());
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    switch (hit.kind) {
    case HitTarget::Kind::none:
        endCellEditing();
        break;
    case HitTarget::Kind::handle:
        // A press on a handle is only remembered. Moving far enough turns it into a drag, and
        // releasing before that makes it a tap.
        pressedHandle_ = hit.handle;
        pressPoint_ = event->position().toPoint();
        break;
    case HitTarget::Kind::header:
        if (shift) {
            extendSelection(hit.indexPath, SelectionType::columns);
        } else {
            selectColumn(hit.indexPath.item);
        }
        break;
    case HitTarget::Kind::leading:
        if (shift) {
            extendSelection(hit.indexPath, SelectionType::rows);
        } else {
            selectRow(hit.indexPath.section);
        }
        break;
    case HitTarget::Kind::cell: {
        if (shift) {
            extendSelection(hit.indexPath, SelectionType::items);
            break;
        }
        // Both facts are read before endEditing and selectCell below change them.
        const bool wasEditing = editingIndexPath_.has_value();
        const std::optional<SpreadsheetSelection>& s = layout_.selection();
        const bool wasOnlySelected = enableSelectedHighlighting_ && s && s->singleCellIndexPath() == hit.indexPath;
        // The field leaves a one pixel edge of its cell free. A click there must not end the edit.
        if (editingIndexPath_ == hit.indexPath) break;
        hideEditMenu();
        // The edit ends before the selection moves, because configureCell and selectCell leave the
        // shared cell alone while another cell is being edited.
        endEditing(true);
        selectCell(hit.indexPath, SpreadsheetSelectionChangeCause::touch);
        // A second click on the selected cell edits it; while editing, editing follows the clicks.
        // A value not edited in one line was already handed on by the selection above (the
        // screen opens its editor), so it is not selected a second time.
        if (enableSelectedHighlighting_ && (wasEditing || wasOnlySelected) &&
            SpreadsheetCell::canEditInline(valueAt(hit.indexPath)))
            beginEditingSelectedCell();
        break;
    }
    }
    event->accept();
}

void SpreadsheetView::mouseMoveEvent(QMouseEvent* event) {
    if (!pressedHandle_) return;
    const QPoint point = event->position().toPoint();
    if (!dragSession_.isActive()) {
        // Small movements during a click stay below the platform's drag distance and do not start
        // a drag.
        if ((point - pressPoint_).manhattanLength() < QApplication::startDragDistance()) return;
        // When the session refuses to start, the press is forgotten, so the rest of this movement
        // and the release are ignored.
        if (!dragSession_.begin(*pressedHandle_)) {
            pressedHandle_.reset();
            return;
        }
    }
    // Kept for dragTimerFired, which has to go on scrolling while the pointer rests and no move
    // events arrive.
    lastDragPoint_ = point;
    dragSession_.dragChanged({static_cast<double>(point.x()), static_cast<double>(point.y())});
    if (!dragTimer_.isActive()) dragTimer_.start();
    viewport()->update();
}

void SpreadsheetView::mouseReleaseEvent(QMouseEvent* event) {
    if (!pressedHandle_) return;
    // The press and the timer are cleared first, so no further timer tick can scroll once the
    // session has ended.
    pressedHandle_.reset();
    dragTimer_.stop();
    if (dragSession_.isActive()) {
        dragSession_.end();
    } else {
        dragSession_.tap();
    }
    event->accept();
}

void SpreadsheetView::mouseDoubleClickEvent(QMouseEvent* event) {
    // The second press of a double click is a second tap.
    mousePressEvent(event);
}

void SpreadsheetView::dragTimerFired() {
    // An offset comes back only when this tick should scroll. It goes through setContentOffset and
    // so stops at the ends of the content.
    if (std::optional<GridPoint> offset = dragSession_.timerFired(
            {static_cast<double>(lastDragPoint_.x()), static_cast<double>(lastDragPoint_.y())})) {
        setContentOffset(*offset);
    }
}

void SpreadsheetView::contextMenuEvent(QContextMenuEvent* event) {
    ensureLayout();
    QPoint point = event->pos();
    // The menu key has no meaningful pointer position, so the menu is placed by the selection
    // instead.
    if (event->reason() == QContextMenuEvent::Keyboard) {
        showKeyboardContextMenu();
        return;
    }
    const HitTarget hit = hitTest(point);
    const std::optional<SpreadsheetSelection>& s = layout_.selection();
    // Both ends of the selection count as inside. The s test comes first, so the function can be
    // called without a selection.
    const auto inSelection = [&s](const SpreadsheetIndexPath& ip) {
        return s && ip.item >= s->beginIndexPath.item && ip.item <= s->endIndexPath.item &&
               ip.section >= s->beginIndexPath.section && ip.section <= s->endIndexPath.section;
    };
    // The event position is relative to the viewport, while the menu is placed in coordinates of
    // the grid widget.
    const QRect at(viewport()->mapTo(this, point), QSize(1, 1));
    switch (hit.kind) {
    case HitTarget::Kind::cell:
        // Inside a selection of several cells the menu acts on the whole selection, which stays as
        // it is. A single cell gets its own menu, and if none is made the cell is selected and the
        // general menu shown.
        if (inSelection(hit.indexPath) && !s->singleCellIndexPath()) {
            showEditMenu(at);
        } else if (QMenu* menu = makeCellContextMenu(hit.indexPath)) {
            menu->popup(event->globalPos());
        } else {
            selectCell(hit.indexPath, SpreadsheetSelectionChangeCause::contextMenu);
            showEditMenu(at);
        }
        break;
    case HitTarget::Kind::header:
        if (s && s->selectionType == SelectionType::columns &&
            inSelection({hit.indexPath.item, s->beginIndexPath.section})) {
            showEditMenu(selectionMenuRect());
        } else {
            selectColumn(hit.indexPath.item);
        }
        break;
    case HitTarget::Kind::leading:
        if (s && s->selectionType == SelectionType::rows &&
            inSelection({s->beginIndexPath.item, hit.indexPath.section})) {
            showEditMenu(at);
        } else {
            selectRow(hit.indexPath.section);
        }
        break;
    default:
        if (s) showEditMenu(at);
        break;
    }
    event->accept();
}

// Opens the menu for the selection from the keyboard. A single cell is scrolled into view first,
// so the rectangle the menu is placed at lies on screen; other selections, and cells without a
// menu of their own, use the general one.
void SpreadsheetView::showKeyboardContextMenu() {
    ensureLayout();
    const std::optional<SpreadsheetSelection>& s = layout_.selection();
    if (!s) return;
    if (const std::optional<SpreadsheetIndexPath> cell = s->singleCellIndexPath()) {
        const SpreadsheetIndexPath at = *cell;
        scrollToShow(at);
        if (QMenu* menu = makeCellContextMenu(at)) {
            const QRect frame = cellRect(at);
            popUpMenu(menu, QRect(viewport()->mapToGlobal(frame.topLeft()), frame.size()));
            return;
        }
    }
    showEditMenu(selectionMenuRect());
}

void SpreadsheetView::selectCurrentRowOrColumn(SelectionType type) {
    ensureLayout();
    const std::optional<SpreadsheetSelection>& s = layout_.selection();
    if (!s || dataRowCount() < 1) return;
    // The anchor is where arrow key movement starts from, so after a stretched selection the row
    // or column of the anchor is taken and not that of the far corner.
    const SpreadsheetIndexPath current = layout_.selectionAnchorForArrowKeyIndexPath().value_or(s->beginIndexPath);
    hideEditMenu();
    if (type == SelectionType::rows) {
        // Clamped because the remembered position need not lie within the current rows.
        selectRow(std::clamp<std::int64_t>(current.section, 0, dataRowCount() - 1), false);
    } else {
        selectColumn(std::clamp<std::int64_t>(current.item, 1, layout_.columnCount() - 1), false);
    }
    viewport()->update();
}

void SpreadsheetView::moveToEdgeRow(bool last) {
    const std::int64_t rows = dataRowCount();
    if (rows < 1 || dataColumnCount() < 1) return;
    hideEditMenu();
    // The column stays: the selected cell's, or the first selected one's, else the first.
    std::int64_t item = 1;
    if (layout_.selection())
        item = std::clamp<std::int64_t>(layout_.selection()->beginIndexPath.item, 1, dataColumnCount());
    // Sections count from 0, so the last of 200 rows is 199. The early return for an empty grid
    // keeps this from becoming -1.
    const SpreadsheetIndexPath target{item, last ? rows - 1 : 0};
    selectCell(target, SpreadsheetSelectionChangeCause::keyboard);
    scrollToShow(target);
    viewport()->update();
}

void SpreadsheetView::keyPressEvent(QKeyEvent* event) {
    ensureLayout();
    if (event->matches(QKeySequence::Copy)) {
        // The key counts as handled even when there is nothing to copy, so it does not travel on
        // to the parent.
        if (canPerformAction(SpreadsheetViewAction::copy)) copySelection();
        return;
    }
    if (std::optional<int> code = arrowKeyCode(event->key())) {
        hideEditMenu();
        SpreadsheetKeyboardNavigationResult result = handleArrowKeyPress(
            layout_, dataRowCount(), *code, modifierFlags(event->modifiers() & ~Qt::KeypadModifier));
        if (result.contentOffset) setContentOffset(*result.contentOffset);
        viewport()->update();
        return;
    }
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_F2:
        if (enableSelectedHighlighting_) beginEditingSelectedCell();
        return;
    case Qt::Key_Delete:
    case Qt::Key_Backspace:
        // Acts on a selection of whole rows that the source allows to be deleted; otherwise the
        // key is consumed without effect.
        if (canPerformAction(SpreadsheetViewAction::delete_)) deleteSelectedRows();
        return;
    case Qt::Key_Escape:
        hideEditMenu();
        return;
    case Qt::Key_Menu:
        showKeyboardContextMenu();
        return;
    case Qt::Key_F10:
        // Shift+F10 is the usual substitute for the menu key. The keypad flag is masked out here
        // and below so that it does not spoil the exact comparison.
        if ((event->modifiers() & ~Qt::KeypadModifier) == Qt::ShiftModifier) {
            showKeyboardContextMenu();
            return;
        }
        QAbstractScrollArea::keyPressEvent(event);
        return;
    case Qt::Key_Space: {
        const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
        if (modifiers == Qt::ShiftModifier) {
            selectCurrentRowOrColumn(SelectionType::rows);
            return;
        }
        if (modifiers == Qt::ControlModifier) {
            selectCurrentRowOrColumn(SelectionType::columns);
            return;
        }
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    case Qt::Key_Home:
    case Qt::Key_End:
        // Only Ctrl+Home and Ctrl+End move to the first and last row. Other combinations go to the
        // base class.
        if ((event->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier) {
            moveToEdgeRow(event->key() == Qt::Key_End);
            return;
        }
        QAbstractScrollArea::keyPressEvent(event);
        return;
    default:
        QAbstractScrollArea::keyPressEvent(event);
    }
}

bool SpreadsheetView::event(QEvent* event) {
    if (event->type() == QEvent::ShortcutOverride) {
        // Copy belongs to the grid while it has focus, not to the window's shared shortcut.
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->matches(QKeySequence::Copy) || key->key() == Qt::Key_Delete || key->key() == Qt::Key_Backspace) {
            // Accepting the override makes Qt deliver the key as an ordinary key press, which
            // keyPressEvent then handles.
            event->accept();
            return true;
        }
    }
    if (event->type() == QEvent::FontChange) {
        // Column widths depend on the fonts, so the fonts are renewed before the layout measures
        // again.
        measureFonts();
        invalidateLayout();
    }
    return QAbstractScrollArea::event(event);
}

bool SpreadsheetView::eventFilter(QObject* watched, QEvent* event) {
    // The field's events matter only while a cell is being edited; at other times they pass
    // through untouched.
    if (watched == textField_ && editingIndexPath_) {
        if (event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                // The delegate decides whether Return closes the edit. Without one, or when it
                // declines, the field stays open, and the key is consumed in either case.
                const bool accepted = delegate_ && delegate_->cellShouldReturn(*this, *cell_, *textField_);
                if (accepted) endEditing(true);
                return true;
            }
            if (key->key() == Qt::Key_Escape) {
                // Escape passes false, where the other ways out of the edit in this filter pass
                // true.
                endEditing(false);
                return true;
            }
            // With Ctrl, Alt or Meta held, Tab is left to the field and the window, which may use
            // it for shortcuts.
            const bool noCommandKeys = !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
            if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) && noCommandKeys) {
                // Tab and Shift+Tab keep what was typed and edit the next or previous cell of the
                // row; the focus never leaves the grid for the bar.
                const bool backward = key->key() == Qt::Key_Backtab || (key->modifiers() & Qt::ShiftModifier);
                moveEditingAlongRow(backward ? -1 : 1);
                return true;
            }
        } else if (event->type() == QEvent::FocusOut) {
            // The field's own context menu takes focus for a moment; that is not the end of the edit.
            if (static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason) endEditing(true);
        }
    }
    return QAbstractScrollArea::eventFilter(watched, event);
}

}  // namespace cobblemere
