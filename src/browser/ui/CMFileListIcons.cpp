/*
 * Paints the file list's icons at run time, choosing a drawing routine by name. The public
 * functions build on one another: dimmedIcon() starts from iconWithText(), which falls back to
 * icon() when there is no text and otherwise paints a badge over a fresh drawing. Each has its own
 * static cache that lasts as long as the process. The caches have no locking and the work uses
 * QPixmap, so calls belong on the GUI thread.
 */
#include "browser/ui/CMFileListIcons.h"

#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace cobblemere {

namespace {

// Side of the square canvas in pixels. The drawing routines use absolute coordinates made for 32,
// so another value would crop the pictures or leave a margin, not scale them.
constexpr int kSide = 32;

// Draws a cylinder from back to front. The ellipses are centred on the body's edges: the body
// spans y 8 to 25, the lid 5 to 11 and the base 22 to 28. The lid comes last so that it covers the
// body's top edge.
void drawDatabase(QPainter& p) {
    const QColor body(0x3b, 0x7d, 0xd8);
    p.setPen(QPen(body.darker(130), 1.5));
    p.setBrush(body);
    QPainterPath path;
    path.addRect(7, 8, 18, 17);
    p.drawPath(path);
    p.drawEllipse(QRectF(7, 22, 18, 6));
    p.setBrush(body.lighter(140));
    p.drawEllipse(QRectF(7, 5, 18, 6));
    p.setPen(QPen(body.lighter(170), 1.2));
    // QPainter counts angles in sixteenths of a degree, anticlockwise from three o'clock, so
    // starting at 180 and spanning 180 gives the lower half of each ellipse.
    p.drawArc(QRectF(7, 11, 18, 6), 180 * 16, 180 * 16);
    p.drawArc(QRectF(7, 17, 18, 6), 180 * 16, 180 * 16);
}

void drawFolder(QPainter& p) {
    const QColor body(0x5a, 0xa9, 0xe6);
    p.setPen(QPen(body.darker(130), 1.2));
    p.setBrush(body.darker(110));
    // The tab reaches down to y 13 and the body starts at 10, so the body must be drawn second to
    // hide the overlap.
    p.drawRoundedRect(QRectF(3, 7, 12, 6), 2, 2);
    p.setBrush(body);
    p.drawRoundedRect(QRectF(3, 10, 26, 16), 2, 2);
}

void drawPage(QPainter& p, const QColor& accent) {
    p.setPen(QPen(QColor(0x80, 0x80, 0x88), 1.2));
    p.setBrush(Qt::white);
    QPainterPath page;
    page.moveTo(7, 3);
    page.lineTo(20, 3);
    page.lineTo(26, 9);
    page.lineTo(26, 29);
    page.lineTo(7, 29);
    page.closeSubpath();
    p.drawPath(page);
    p.setPen(QPen(accent, 1.6));
    for (int y = 12; y <= 24; y += 4) p.drawLine(10, y, 23, y);
}

void drawQuery(QPainter& p) {
    // The page goes first; the label's box ends at y 12, where the first ruled line lies.
    drawPage(p, QColor(0xe0, 0x8a, 0x1e));
    p.setPen(QPen(QColor(0xe0, 0x8a, 0x1e).darker(120), 1));
    QFont font = p.font();
    font.setPixelSize(8);
    font.setBold(true);
    p.setFont(font);
    p.drawText(QRectF(7, 3, 13, 9), Qt::AlignCenter, QStringLiteral("SQL"));
}

void drawCSV(QPainter& p) {
    p.setPen(QPen(QColor(0x80, 0x80, 0x88), 1.2));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(6, 4, 20, 24));
    p.setPen(QPen(QColor(0x2e, 0x9e, 0x4f), 1.2));
    for (int y = 10; y < 28; y += 6) p.drawLine(6, y, 26, y);
    p.drawLine(13, 4, 13, 28);
    p.drawLine(19, 4, 19, 28);
}

void drawFilter(QPainter& p) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x8e, 0x5b, 0xd6));
    QPainterPath funnel;
    funnel.moveTo(4, 6);
    funnel.lineTo(28, 6);
    funnel.lineTo(18, 17);
    funnel.lineTo(18, 27);
    funnel.lineTo(14, 24);
    funnel.lineTo(14, 17);
    funnel.closeSubpath();
    p.drawPath(funnel);
}

void drawCloud(QPainter& p) {
    // Without outlines the overlapping shapes merge into one silhouette.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x4a, 0x90, 0xe2));
    p.drawEllipse(QRectF(5, 13, 12, 11));
    p.drawEllipse(QRectF(11, 8, 14, 14));
    p.drawEllipse(QRectF(18, 13, 10, 11));
    p.drawRect(QRectF(10, 18, 14, 6));
}

void drawDevice(QPainter& p) {
    p.setPen(QPen(QColor(0x60, 0x60, 0x68), 2));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(10, 3, 12, 26), 2, 2);
    p.drawPoint(16, 25);
}

void drawLink(QPainter& p) {
    p.setPen(QPen(QColor(0x60, 0x60, 0x68), 2.5));
    p.setBrush(Qt::NoBrush);
    p.drawLine(8, 24, 22, 10);
    p.drawLine(14, 10, 22, 10);
    p.drawLine(22, 10, 22, 18);
}

void drawDocument(QPainter& p) { drawPage(p, QColor(0xa0, 0xa0, 0xa8)); }

QPixmap render(const std::string& name) {
    QPixmap pixmap(kSide, kSide);
    // A new QPixmap has undefined contents, so it is cleared before painting.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    if (name == "Database_19x26")
        drawDatabase(p);
    else if (name == "Folder_27x23")
        drawFolder(p);
    else if (name == "Query_24x21")
        drawQuery(p);
    else if (name == "CSV_24x33")
        drawCSV(p);
    else if (name == "DataFilter_Fill")
        drawFilter(p);
    else if (name == "Cloud")
        drawCloud(p);
    else if (name == "iDevice")
        drawDevice(p);
    else if (name == "FileLinkIndicator")
        drawLink(p);
    else if (name == "Document")
        drawDocument(p);
    else
        return {};
    return pixmap;
}

}  // namespace

QIcon CMFileListIcons::icon(const std::string& name) {
    static QHash<QString, QIcon> cache;
    const QString key = QString::fromStdString(name);
    if (auto it = cache.constFind(key); it != cache.constEnd()) return *it;
    const QPixmap pixmap = render(name);
    QIcon result = pixmap.isNull() ? QIcon() : QIcon(pixmap);
    // The null icon of an unknown name is cached too, so later requests skip render().
    cache.insert(key, result);
    return result;
}

QIcon CMFileListIcons::iconWithText(const std::string& name, const std::string& text) {
    if (text.empty()) return icon(name);
    static QHash<QString, QIcon> cache;
    // The newline separates the two parts, so different splits of the same letters get different
    // keys.
    const QString key = QString::fromStdString(name + "\n" + text);
    if (auto it = cache.constFind(key); it != cache.constEnd()) return *it;
    // Rendered anew because the badge is painted straight onto it. An unknown name returns without
    // being cached here.
    QPixmap pixmap = render(name);
    if (pixmap.isNull()) return {};
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const QRectF badge(1, 19, 30, 11);
    p.setBrush(QColor(255, 255, 255, 220));
    p.drawRoundedRect(badge, 3, 3);
    QFont font = p.font();
    font.setPixelSize(9);
    font.setBold(true);
    p.setFont(font);
    p.setPen(QColor(0x30, 0x30, 0x38));
    // A word wider than the badge ("journal") is narrowed to fit, so it reads whole instead of
    // losing its first and last letters over the icon's edges.
    const QString label = QString::fromStdString(text);
    const QRectF room = badge.adjusted(1.5, 0, -1.5, 0);
    const double advance = QFontMetricsF(font).horizontalAdvance(label);
    // The room is 30 - 3 = 27 wide. A label 36 wide gives 27 / 36 = 0.75, and the text rectangle
    // becomes 27 / 0.75 = 36 wide before scaling, which lands as 27 on the icon. Shorter labels
    // keep a factor of 1.
    const double squeeze = advance > room.width() ? room.width() / advance : 1.0;
    // Moves the origin to the badge's middle so the narrowing is even on both sides; y is left
    // alone, so room.y() still holds.
    p.translate(room.center().x(), 0);
    p.scale(squeeze, 1.0);
    p.drawText(QRectF(-room.width() / (2 * squeeze), room.y(), room.width() / squeeze, room.height()), Qt::AlignCenter,
               label);
    p.end();
    QIcon result(pixmap);
    cache.insert(key, result);
    return result;
}

QIcon CMFileListIcons::dimmedIcon(const std::string& name, const std::string& text) {
    static QHash<QString, QIcon> cache;
    const QString key = QString::fromStdString(name + "\n" + text);
    if (auto it = cache.constFind(key); it != cache.constEnd()) return *it;
    const QIcon normal = iconWithText(name, text);
    // The greyed pixmap becomes the new icon's normal image, so it looks dimmed even where the
    // view paints the row as enabled.
    QIcon result = normal.isNull() ? QIcon() : QIcon(normal.pixmap(kSide, kSide, QIcon::Disabled));
    cache.insert(key, result);
    return result;
}

}  // namespace cobblemere
