#pragma once

#include <QIcon>
#include <QWidget>
#include <compare>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QTreeWidget;
class QTreeWidgetItem;

namespace cobblemere {

class TableView;
class TableViewDragDelegate;
class TableViewDropDelegate;

struct IndexPath {
    int section = 0;
    int row = 0;
    auto operator<=>(const IndexPath&) const = default;
};

struct TableViewCell {
    enum class Accessory { none, disclosureIndicator, checkmark };
    std::string text;
    std::string detailText;
    QIcon image;
    Accessory accessory = Accessory::none;
    bool selectable = true;
};

// A command offered in a row's context menu (the desktop form of swipe actions).
struct ContextAction {
    std::string title;
    std::function<void()> handler;
    bool destructive = false;
};

class TableViewDataSource {
public:
    virtual ~TableViewDataSource() = default;
    virtual int numberOfSections(TableView&) { return 1; }
    virtual int numberOfRows(TableView&, int section) = 0;
    virtual TableViewCell cellForRow(TableView&, IndexPath indexPath) = 0;
    virtual std::string titleForHeader(TableView&, int) { return {}; }
    virtual std::string titleForFooter(TableView&, int) { return {}; }
    // Editing: the data source changes its model; the table then reloads.
    virtual bool canEditRow(TableView&, IndexPath) { return false; }
    virtual void commitDelete(TableView&, IndexPath) {}
    virtual bool canMoveRow(TableView&, IndexPath) { return false; }
    virtual void moveRow(TableView&, IndexPath, IndexPath) {}
};

class TableViewDelegate {
public:
    virtual ~TableViewDelegate() = default;
    // Called for the user's selection changes, not for selectRow()/deselectRow().
    virtual void didSelectRow(TableView&, IndexPath) {}
    virtual void didDeselectRow(TableView&, IndexPath) {}
    // Return or a double click on a row.
    virtual void didActivateRow(TableView&, IndexPath) {}
    virtual std::vector<ContextAction> contextActions(TableView&, IndexPath) { return {}; }
};

// Rows grouped in sections with optional header and footer texts. Index paths always refer to
// the data source's rows, also while a filter hides some of them.
class TableView : public QWidget {
    Q_OBJECT
public:
    explicit TableView(QWidget* parent = nullptr);

    void setDataSource(TableViewDataSource* dataSource) { dataSource_ = dataSource; }
    void setDelegate(TableViewDelegate* delegate) { delegate_ = delegate; }
    // Dragging rows out and dropping onto the table while not editing (TableViewDragDrop.h).
    void setDragDelegate(TableViewDragDelegate* delegate);
    void setDropDelegate(TableViewDropDelegate* delegate);
    TableViewDragDelegate* dragDelegate() const { return dragDelegate_; }
    TableViewDropDelegate* dropDelegate() const { return dropDelegate_; }
    void reloadData();

    int numberOfSections() const { return static_cast<int>(rowCounts_.size()); }
    int numberOfRows(int section) const;
    TableViewCell cell(IndexPath indexPath) const;

    // Selection.
    bool allowsSelection() const { return allowsSelection_; }
    void setAllowsSelection(bool allows);
    bool allowsMultipleSelection() const { return allowsMultiple_; }
    void setAllowsMultipleSelection(bool allows);
    std::optional<IndexPath> indexPathForSelectedRow() const;
    std::vector<IndexPath> indexPathsForSelectedRows() const;  // in table order
    void selectRow(IndexPath indexPath, bool scrollToRow = true);
    void deselectRow(IndexPath indexPath);
    void deselectAll();

    // Editing mode: Delete removes the selected rows, the context menu offers Delete, Move Up and
    // Move Down, and rows can be dragged to reorder.
    bool isEditing() const { return editing_; }
    void setEditing(bool editing);
    // The user-level operations behind those commands; each asks the data source first and
    // returns false when nothing was done.
    bool deleteRows(std::vector<IndexPath> indexPaths);
    bool moveRow(IndexPath from, IndexPath to);

    // Hides rows whose text and detail text do not contain the filter (ignoring case).
    void setFilterText(const std::string& text);
    const std::string& filterText() const { return filter_; }
    bool isRowHidden(IndexPath indexPath) const;
    std::vector<IndexPath> visibleIndexPaths() const;

    // The commands of a row's context menu: the delegate's, then the editing ones.
    std::vector<ContextAction> contextMenuActions(IndexPath indexPath);

    // The width that shows every row's text and detail whole (headers and footers too).
    int contentWidth() const;
    // Shows a widget of the screen's own over a whole row, whose texts stay for search and cell()
    // but are not drawn; the table owns it until the row goes (the next reloadData). False when
    // there is no such row.
    bool setCellWidget(IndexPath indexPath, QWidget* widget);
    // The widget a row shows, or null.
    QWidget* cellWidget(IndexPath indexPath) const;

    QTreeWidget* treeWidget() const { return tree_; }
    QTreeWidgetItem* item(IndexPath indexPath) const;
    std::optional<IndexPath> indexPath(const QTreeWidgetItem* item) const;

signals:
    void selectionChanged();

private:
    void applyFilter();
    void applySelectionMode();
    void onSelectionChanged();
    void showContextMenu(const QPoint& position);
    void setSelectedSilently(const std::vector<IndexPath>& paths);
    void applyDragDropMode();

    friend class TableViewList;

    QTreeWidget* tree_;
    TableViewDataSource* dataSource_ = nullptr;
    TableViewDelegate* delegate_ = nullptr;
    TableViewDragDelegate* dragDelegate_ = nullptr;
    TableViewDropDelegate* dropDelegate_ = nullptr;
    std::vector<int> rowCounts_;
    std::vector<std::vector<QTreeWidgetItem*>> rowItems_;
    std::vector<QTreeWidgetItem*> headers_;
    std::vector<QTreeWidgetItem*> footers_;
    std::vector<IndexPath> lastSelection_;
    std::string filter_;
    bool allowsSelection_ = true;
    bool allowsMultiple_ = false;
    bool editing_ = false;
    bool silent_ = false;
};

}  // namespace cobblemere
