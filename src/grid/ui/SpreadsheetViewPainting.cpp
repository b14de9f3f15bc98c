/*
 * Draws the visible part of the spreadsheet grid onto the viewport. A repaint first calls
 * ensureLayout, then asks the layout for the elements in its visible rectangle, orders them by
 * zIndex and paints each one by its category: cell, header or decoration. The layout supplies the
 * frames and the selection, the data source supplies titles, edit marks and arrow flags, and the
 * delegate decides whether a sort mark may show. Item 0 of a row or of the header is a plain grey
 * box, so the data column is the item number minus one.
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
#include "platform/LocalizedString.h"
#include "platform/ui/Appearance.h"
#include "platform/ui/Clipboard.h"
#include "platform/ui/ShareSheet.h"
#include "foundation/ByteCountText.h"
#include "grid/ui/SpreadsheetViewSupport.h"

namespace cobblemere {

using namespace spreadsheetview;

// MARK: - Painting

void SpreadsheetView::paintEvent(QPaintEvent*) {
    ensureLayout();
    QPainter painter(viewport());
    const GridColours colours = coloursFor(palette());
    painter.fillRect(viewport()->rect(), colours.background);

    std::vector<SpreadsheetLayoutAttributes> elements =
        layout_.layoutAttributesForElementsInRect(layout_.visibleRect());
    // Later elements paint over earlier ones, so the order runs from low to high zIndex. The
    // stable sort keeps the layout's own order among elements of equal zIndex.
    std::stable_sort(elements.begin(), elements.end(),
                     [](const auto& a, const auto& b) { return a.zIndex < b.zIndex; });

    const std::int64_t rows = dataRowCount();
    const GridPoint offset = contentOffset();
    const bool sorting = delegate_ && delegate_->allowsSorting(*this);
    std::optional<SpreadsheetIndexPath> onlySelected;
    // Stays empty when highlighting is off or nothing is selected, and an empty optional equals no
    // index path, so the comparison in the cell branch needs no further check.
    if (enableSelectedHighlighting_ && layout_.selection()) onlySelected = layout_.selection()->singleCellIndexPath();
    const QFontMetricsF cellMetrics(cellFont_);
    const QFontMetricsF titleMetrics(titleFont_);
    const QPen borderPen(colours.border, 0.5);
    constexpr double textInset = SpreadsheetLayout::columnMargin + 8;

    for (const SpreadsheetLayoutAttributes& element : elements) {
        // Layout frames are in content coordinates while the painter works in viewport
        // coordinates. With a scroll offset of 420, a frame at x 500 is drawn at x 80.
        const QRectF r(element.frame.x - offset.x, element.frame.y - offset.y, element.frame.width,
                       element.frame.height);
        const SpreadsheetIndexPath& ip = element.indexPath;
        switch (element.category) {
        case SpreadsheetElementCategory::cell: {
            if (ip.section >= rows) break;  // the one section of an empty grid
            if (ip.item == 0) {
                painter.fillRect(r, colours.gray5);
                painter.setPen(borderPen);
                painter.drawRect(r);
                break;
            }
            const std::int64_t column = ip.item - 1;
            // The edit mark is a background, so it has to be filled before the border, the
            // selection frame and the text, or it would cover them.
            if (dataSource_->isCellEdited(*this, column, ip.section)) painter.fillRect(r, colours.gray3);
            painter.setPen(borderPen);
            painter.drawRect(r);
            if (onlySelected == ip) {
                painter.setPen(QPen(colours.selection, 1));
                // Drawn one point inside the cell, so the grey border around it stays visible.
                painter.drawRect(r.adjusted(1, 1, -1, -1));
            }
            // Leaves after the background, border and selection frame are painted; only the arrow
            // and the text are skipped for the cell being edited.
            if (editingIndexPath_ == ip) break;  // the input field shows it
            QRectF textRect = r.adjusted(textInset, 0, -textInset, 0);
            if (dataSource_->showsRightArrowIcon(*this, column, ip.section)) {
                const QPointF tip(r.right() - 8, r.center().y());
                painter.setPen(QPen(colours.border, 1.5));
                // Two strokes meeting at the tip, 8 points in from the right edge, form the arrow.
                // The text rectangle then gives up cellArrowWidth, so long text is elided before
                // it reaches the arrow.
                painter.drawPolyline(QPolygonF({tip + QPointF(-5, -5), tip, tip + QPointF(-5, 5)}));
                textRect.setRight(textRect.right() - SpreadsheetLayout::cellArrowWidth);
            }
            const SQLiteValue value = valueAt(ip);
            const QString text = shownValueText(value);
            // NULL and blob cells show a substitute text, and the grey colour sets it apart from a
            // real string with the same characters.
            const QColor colour = value.isNull() || value.isBlob() ? colours.nullText : colours.label;
            painter.setFont(cellFont_);
            painter.setPen(colour);
            painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                             cellMetrics.elidedText(text, Qt::ElideRight, textRect.width()));
            break;
        }
        case SpreadsheetElementCategory::header: {
            painter.fillRect(r, colours.gray5);
            painter.setPen(borderPen);
            painter.drawRect(r);
            if (ip.item == 0 || !dataSource_) break;
            QRectF textRect = r.adjusted(textInset, 0, -textInset, 0);
            // The mark needs both the delegate's permission and a descriptor whose key equals this
            // column's key; a descriptor without a key marks no column.
            if (sorting && sortDescriptor_ && sortDescriptor_->key &&
                *sortDescriptor_->key == sortKeyForItem(ip.item)) {
                const QPointF c(r.right() - 10, r.center().y());
                // Pointing up for ascending, down for descending.
                const double d = sortDescriptor_->ascending ? 1 : -1;
                QPainterPath triangle;
                // Viewport y grows downward. Ascending gives d = 1, so the base lies 3 points
                // below the centre and the apex 4 above it; descending gives d = -1 and mirrors
                // the shape.
                triangle.moveTo(c + QPointF(-5, 3 * d));
                triangle.lineTo(c + QPointF(5, 3 * d));
                triangle.lineTo(c + QPointF(0, -4 * d));
                triangle.closeSubpath();
                painter.fillPath(triangle, colours.label);
                textRect.setRight(textRect.right() - 14);
            }
            painter.setFont(titleFont_);
            painter.setPen(colours.label);
            painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                             titleMetrics.elidedText(qText(dataSource_->columnTitle(*this, ip.item - 1)),
                                                     Qt::ElideRight, textRect.width()));
            break;
        }
        case SpreadsheetElementCategory::decoration: {
            if (element.hidden || element.frame.isZero() || !element.decorationKind) break;
            // Decorations other than drag buttons are plain rectangles in the selection colour and
            // fill their whole frame.
            if (!isSelectionDragButton(*element.decorationKind)) {
                painter.fillRect(r, colours.selection);
                break;
            }
            painter.setRenderHint(QPainter::Antialiasing, true);
            painter.setPen(QPen(colours.background, 2));
            painter.setBrush(colours.selection);
            // The circle has a fixed radius of 6 around the frame's centre, whatever the frame's
            // size, while a press is accepted within kHandleHitRadius, which is larger.
            painter.drawEllipse(r.center(), 6, 6);
            // The brush must be cleared again: drawRect fills with the current brush, so any cell
            // or header painted after a handle would be flooded with the selection colour.
            // Antialiasing is likewise switched off for the thin borders.
            painter.setBrush(Qt::NoBrush);
            painter.setRenderHint(QPainter::Antialiasing, false);
            break;
        }
        }
    }
}

}  // namespace cobblemere
