#pragma once

#include <QAbstractScrollArea>
#include <QFont>
#include <QMenu>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "database/SQLiteValue.h"
#include "foundation/ui/EditMenu.h"
#include "grid/SortDescriptor.h"
#include "grid/SpreadsheetLayout.h"
#include "grid/SpreadsheetSelectionDrag.h"
#include "grid/ui/SpreadsheetViewDataSource.h"
#include "grid/ui/SpreadsheetViewDelegate.h"

namespace cobblemere {

class DataInputTextField;
class SpreadsheetCell;

// The commands the grid answers for its selection: the system's Copy and Delete and the shared
// edit-menu commands.
enum class SpreadsheetViewAction {
    copy,
    delete_,
    dummyCopy,
    sortColumnAscPressed,
    sortColumnDescPressed,
    removeSortColumnPressed,
    openShareSheet,
};

// The grid every screen of rows embeds: a header row pinned to the top, a leading column of row
// handles, measured columns, a selection with lines and drag handles, one input field over the
// cell being edited, and the edit menu for the selection. Only the visible cells are painted,
// so the cost of a frame does not depend on the number of rows.
//
// Index paths inside the grid have the row as section and the leading column as item 0 (data
// column c is item c + 1); everything said to the data source and delegate is in data
// coordinates.
class SpreadsheetView : public QAbstractScrollArea,
                        public EditMenuResponder,
                        private SpreadsheetLayoutDataSource,
                        private SpreadsheetLayoutDelegate {
    Q_OBJECT
public:
    // Comma-separated text of a block of values (rows of fields); the screen may set its own.
    using SelectionTextMaker = std::function<std::string(const std::vector<std::vector<SQLiteValue>>& rows)>;
    // Shows a message to the user (a copy that is too large, a failed save).
    using MessageHandler = std::function<void(const std::string& message)>;

    explicit SpreadsheetView(QWidget* parent = nullptr);
    ~SpreadsheetView() override;

    // Held, not owned: the hosting screen outlives the grid or clears them first.
    SpreadsheetViewDataSource* dataSource() const { return dataSource_; }
    void setDataSource(SpreadsheetViewDataSource* dataSource);
    SpreadsheetViewDelegate* delegate() const { return delegate_; }
    void setDelegate(SpreadsheetViewDelegate* delegate);

    // Selecting a single cell marks it as the only selected one and lets its field edit.
    bool enableSelectedHighlighting() const { return enableSelectedHighlighting_; }
    void setEnableSelectedHighlighting(bool enable);
    const std::optional<SpreadsheetIndexPath>& editingIndexPath() const { return editingIndexPath_; }

    const std::optional<SortDescriptor>& sortDescriptor() const { return sortDescriptor_; }
    // Refreshes the header icons, then tells the delegate the previous descriptor.
    void setSortDescriptor(std::optional<SortDescriptor> descriptor);

    // Extra scrolling room after the content; the bottom and right insets count (the table
    // screen keeps room at the bottom).
    GridInsets contentInset() const { return contentInset_; }
    void setContentInset(GridInsets inset);

    void setSelectionTextMaker(SelectionTextMaker maker);
    void setMessageHandler(MessageHandler handler);

    // The selection in data coordinates.
    std::optional<SpreadsheetSelection> selection() const;

    // Clears the selection (cause touch) and redraws; true measures the columns again.
    void reloadData(bool resetLayoutCache);
    void invalidateLayout();
    // Redraws one data cell after the screen changed its value.
    void configureDataCell(const SpreadsheetIndexPath& indexPath);
    // After a row was added: brings it into view, selects and edits its first cell.
    void reloadDataAndScroll(std::int64_t row);

    // Selection operations, in grid index paths.
    void selectCell(const SpreadsheetIndexPath& indexPath, SpreadsheetSelectionChangeCause cause);
    // A click on a header selects and shows the edit menu; the keyboard selects only.
    void selectColumn(std::int64_t item, bool showMenu = true);
    void selectRow(std::int64_t section, bool showMenu = true);
    // Shift-click: extends from the keyboard anchor to the index path, keeping the kind.
    void extendSelection(const SpreadsheetIndexPath& indexPath, SpreadsheetSelection::SelectionType type);

    void endCellEditing();
    // The single selected cell's field starts editing; false when it cannot (blob, several lines).
    bool beginEditingSelectedCell();
    // Ends an edit: commit keeps what was typed; otherwise the cell is put back as it was when
    // the edit began (see SpreadsheetViewDelegate::cellDidCancelEditing).
    void endEditing(bool commit);
    // The screen wrote the open field's cell meanwhile: the field shows what is stored now, and
    // that is what Escape puts back (the delegate hears of it as of a field just opened).
    void rebaseEditing();

    bool canPerformAction(SpreadsheetViewAction action) const;
    void performAction(SpreadsheetViewAction action);
    bool isSortedColumnSelected() const;

    // The selection as comma-separated text; the empty text without a selection. Absent, with
    // the reason in error, when it is too large for the clipboard.
    std::optional<std::string> selectionText(std::string& error) const;
    void copySelection();
    void shareSelection();
    void deleteSelectedRows();
    void sortSelectedColumn(bool ascending);
    void removeSort();

    // The edit menu for the selection, shown at a rectangle of the view (the whole view when
    // none is given).
    void showEditMenu(std::optional<QRect> rect = std::nullopt);
    void hideEditMenu();
    bool isEditMenuVisible() const;
    QMenu* editMenu() const { return editMenu_; }
    // Where the edit menu points: the header of a single selected column, else just above the
    // first selected row's visible part, never into the header.
    QRect selectionMenuRect() const;

    // The context menu of a data cell, or none when the screen refuses it. The caller shows it.
    QMenu* makeCellContextMenu(const SpreadsheetIndexPath& indexPath);

    // Scrolling, in content points; clamped to the content.
    GridPoint contentOffset() const { return layout_.contentOffset(); }
    void setContentOffset(GridPoint offset);

    // Frames in viewport coordinates, for hit testing and tests.
    QRect cellRect(const SpreadsheetIndexPath& indexPath) const;
    QRect headerRect(std::int64_t item) const;
    // Empty when the handle is not shown.
    QRect dragHandleRect(SpreadsheetDecorationKind handle) const;

    SpreadsheetLayout& layout() { return layout_; }
    const SpreadsheetLayout& layout() const { return layout_; }
    DataInputTextField* textField() const { return textField_; }
    SpreadsheetCell& activeCell() { return *cell_; }

    // Edit-menu answers for the shared commands.
    bool canPerformEditAction(EditMenuAction action) const override;
    void performEditAction(EditMenuAction action) override;

    // What the data cell asks of the grid.
    void cellDidChangeElement(SpreadsheetCell& cell, DataInputTextField& textField);
    void cellEditAsHex(SpreadsheetCell& cell, DataInputTextField& textField);
    void cellOpenTextEditor(const SQLiteValue& value);
    void cellOpenHexEditor(const SQLiteValue& value);
    void cellShare(SpreadsheetCell& cell);
    void copyCell(SpreadsheetCell& cell);
    // The cell's frame in global coordinates, where its share sheet is anchored.
    QPoint cellGlobalPosition(const SpreadsheetCell& cell) const;
    void showMessage(const std::string& message);

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    // Layout data source.
    std::int64_t numberOfItemColumns() override;
    std::int64_t numberOfSections() override;
    std::string titleForColumn(std::int64_t item) override;
    std::optional<std::string> cellText(const SpreadsheetIndexPath& indexPath) override;
    double cellAccessoryWidth(const SpreadsheetIndexPath& indexPath) override;
    // Layout delegate.
    void selectionDidChange(const std::optional<SpreadsheetSelection>& previous,
                            const std::optional<SpreadsheetSelection>& current,
                            SpreadsheetSelectionChangeCause cause) override;
    void selectionDragDidBegin(SpreadsheetDecorationKind handle) override;
    void toggleEditMenu() override;
    void selectionDragDidEnd() override;

    std::int64_t dataRowCount() const;
    std::int64_t dataColumnCount() const;
    SQLiteValue valueAt(const SpreadsheetIndexPath& indexPath) const;
    std::optional<SpreadsheetSelection> singleColumnSelection() const;
    std::string sortKeyForItem(std::int64_t item);
    void configureCell(const SpreadsheetIndexPath& indexPath);
    void ensureLayout();
    void updateScrollBars();
    void placeTextField();
    void scrollToShow(const SpreadsheetIndexPath& indexPath);
    // The Menu key or Shift+F10: the menu a right-click opens on the current cell, or the edit
    // menu of a selected row or column.
    void showKeyboardContextMenu();
    // Shift+Space / Ctrl+Space: the row or column of the current cell, as a click on its header.
    void selectCurrentRowOrColumn(SpreadsheetSelection::SelectionType type);
    // Ctrl+Home / Ctrl+End: selects the first or last row's cell in the selected column.
    void moveToEdgeRow(bool last);
    // Tab / Shift+Tab while a cell edits: the typed value stays and the next (1) or previous
    // (-1) cell of the row edits; past the row's end the grid keeps the focus.
    void moveEditingAlongRow(int step);
    void dragTimerFired();
    void userWillScroll();
    void measureFonts();

    struct HitTarget {
        enum class Kind { none, header, leading, cell, handle } kind = Kind::none;
        SpreadsheetIndexPath indexPath;
        SpreadsheetDecorationKind handle = SpreadsheetDecorationKind::selectionDragButton1;
    };
    HitTarget hitTest(const QPoint& point) const;

    SpreadsheetLayout layout_;
    SpreadsheetViewDataSource* dataSource_ = nullptr;
    SpreadsheetViewDelegate* delegate_ = nullptr;
    bool enableSelectedHighlighting_ = false;
    std::optional<SpreadsheetIndexPath> editingIndexPath_;
    std::optional<SQLiteValue> valueBeforeEdit_;
    std::optional<SortDescriptor> sortDescriptor_;
    GridInsets contentInset_;
    SelectionTextMaker selectionTextMaker_;
    MessageHandler messageHandler_;

    DataInputTextField* textField_ = nullptr;
    std::unique_ptr<SpreadsheetCell> cell_;
    QPointer<QMenu> editMenu_;

    QFont titleFont_;
    QFont cellFont_;

    SpreadsheetSelectionDragSession dragSession_;
    QTimer dragTimer_;
    std::optional<SpreadsheetDecorationKind> pressedHandle_;
    QPoint pressPoint_;
    QPoint lastDragPoint_;
    bool syncingScrollBars_ = false;
};

}  // namespace cobblemere
