#pragma once

#include <QFont>
#include <QFrame>
#include <QRect>
#include <QSize>
#include <QStyledItemDelegate>
#include <optional>
#include <string>

#include "editor/ui/AutoCompletionPopupProtocol.h"

class QListView;

namespace cobblemere {

// What the completion list needs of the text view it floats in. Positions are the document's
// UTF-16 positions; rectangles are in the coordinates of the visible text area.
class AutoCompletionPopViewDataSource {
public:
    virtual ~AutoCompletionPopViewDataSource() = default;
    virtual int documentLength() const = 0;
    virtual QRect caretRectAt(int position) const = 0;
    // The rectangle of the first line of the range.
    virtual QRect firstRectForRange(int start, int length) const = 0;
    // Size of the visible text area.
    virtual QSize visibleTextSize() const = 0;
    // Replaces the range with the text as an ordinary edit.
    virtual void replaceRange(int start, int length, const std::string& text) = 0;
};

// A row of the list: the suggestion in the list's font, light grey when highlighted.
class AutoCompletionPopupViewCell : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int rowHeight = 28;
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// The bordered completion list that floats under (or above) the word being typed while a
// hardware keyboard is in use. Up to five rows of 28 px show; the rest scroll. The near word's
// location and length are document positions of the data source.
class AutoCompletionPopView : public QFrame, public AutoCompletionPopupProtocol {
    Q_OBJECT
public:
    explicit AutoCompletionPopView(QWidget* parent = nullptr);
    ~AutoCompletionPopView() override;

    AutoCompletionPopViewDataSource* dataSource() const { return dataSource_; }
    void setDataSource(AutoCompletionPopViewDataSource* source) { dataSource_ = source; }
    const std::optional<QFont>& rowFont() const { return font_; }
    void setRowFont(const QFont& font);
    int maxWordsCountWhenNotZero() const { return maxWordsCountWhenNotZero_; }
    QListView* tableView() const { return tableView_; }

    // Highlighted row, -1 when none.
    int selectedIndex() const;
    // Highlights row `index` held within the list (a negative index gives the first row).
    void selectRow(int index);
    // Replaces the typed word with the highlighted suggestion and hides the list; does nothing
    // when no row is highlighted.
    void insertSelectedWord();
    // A click on a row: the first highlights it, a second on the same row inserts it.
    void didSelectRow(int row);

    // Recomputes the suggestions for the near word and places the list.
    void refresh() override;
    void placeUnderCaret();

private:
    std::optional<std::pair<int, int>> nearWordRange() const;
    std::optional<QRect> nearWordRect() const;

    std::optional<QFont> font_;
    int maxWordsCountWhenNotZero_ = 0;
    QListView* tableView_ = nullptr;
    AutoCompletionPopViewDataSource* dataSource_ = nullptr;
    int previousSelectedRow_ = -1;
};

}  // namespace cobblemere
