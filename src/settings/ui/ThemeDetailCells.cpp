/*
 * Provides two row widgets for editing a theme: one shows a colour and reports clicks, the other
 * edits the name. Both are filled from outside, through setItem and setName, and report back
 * without changing the theme themselves. The colour row combines style sheets for title and swatch
 * with a background painted by hand.
 */
#include "settings/ui/ThemeDetailCells.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QTextBoundaryFinder>

#include "foundation/ui/TextAppearanceQt.h"
#include "platform/LocalizedString.h"
#include "settings/ThemeList.h"

namespace cobblemere {

ThemeDetailColorCellContentView::ThemeDetailColorCellContentView(QWidget* parent)
    : QWidget(parent), title_(new QLabel(this)), swatch_(new QWidget(this)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 4, 12, 4);
    layout->addWidget(title_, 1);
    swatch_->setFixedSize(60, 24);
    swatch_->setAttribute(Qt::WA_StyledBackground);
    layout->addWidget(swatch_, 0, Qt::AlignVCenter);
    setCursor(Qt::PointingHandCursor);
}

void ThemeDetailColorCellContentView::setItem(const ThemeDetailCellItem& item) {
    // hasItem_ lets the first item through even if it equals the default-constructed item_.
    if (hasItem_ && item == item_) return;
    hasItem_ = true;
    item_ = item;
    ++applyCount_;
    title_->setText(QString::fromStdString(item.title));
    setAccessibleName(title_->text());
    // Style sheets, not palettes: the table's own style sheet would override a palette.
    if (item.isSettingBackgroundItem) {
        // Undoes the theme font and colour an earlier item may have left on the label.
        title_->setFont(font());
        title_->setStyleSheet(QString());
    } else {
        title_->setFont(toQFont(item.font));
        // HexArgb puts alpha first, so half-transparent red becomes #80ff0000 and keeps its
        // transparency.
        title_->setStyleSheet(QStringLiteral("color: %1;").arg(toQColor(item.color).name(QColor::HexArgb)));
    }
    swatch_->setStyleSheet(QStringLiteral("background-color: %1; border: 1px solid palette(mid); border-radius: 4px;")
                               .arg(toQColor(item.color).name(QColor::HexArgb)));
    update();
}

void ThemeDetailColorCellContentView::paintEvent(QPaintEvent* event) {
    if (hasItem_ && !item_.isSettingBackgroundItem) {
        QPainter painter(this);
        painter.fillRect(rect(), toQColor(item_.backgroundColor));
    }
    QWidget::paintEvent(event);
}

void ThemeDetailColorCellContentView::mouseReleaseEvent(QMouseEvent* event) {
    QWidget::mouseReleaseEvent(event);
    // Releasing outside the row, after dragging away, does not count as a click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) emit clicked();
}

ThemeDetailNameCellContentView::ThemeDetailNameCellContentView(QWidget* parent)
    : QWidget(parent),
      title_(new QLabel(QString::fromStdString(localizedString("Name")), this)),
      field_(new QLineEdit(this)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 4, 12, 4);
    layout->addWidget(title_, 1);
    field_->setMinimumWidth(160);
    field_->setAccessibleName(QString::fromStdString(localizedString("Theme Name")));
    layout->addWidget(field_);
    connect(field_, &QLineEdit::editingFinished, this, &ThemeDetailNameCellContentView::commitName);
}

void ThemeDetailNameCellContentView::setName(const std::string& name) {
    name_ = name;
    // Equal text is not set again, because setText would move the cursor to the end.
    if (field_->text().toStdString() != name) field_->setText(QString::fromStdString(name));
}

QString ThemeDetailNameCellContentView::leadingCharacters(const QString& text, int count) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int taken = 0;
    while (taken < count && finder.toNextBoundary() != -1) ++taken;
    // Counting graphemes keeps a letter and its combining accent together. For "abcd" and 2 the
    // finder stops at position 2, giving "ab"; for "ab" and 3 it runs out after 2 and the whole
    // text is returned.
    return taken < count ? text : text.left(finder.position());
}

void ThemeDetailNameCellContentView::commitName() {
    const QString cut = leadingCharacters(field_->text(), static_cast<int>(ThemeList::maximumNameLength));
    const std::string name = cut.toStdString();
    if (!ThemeList::isAcceptableName(name)) {
        field_->setText(QString::fromStdString(name_));
        return;
    }
    // The field may still hold more than the name: extra characters typed after a name of maximum
    // length are cut off again, so the text is reset.
    if (name == name_) {
        field_->setText(QString::fromStdString(name_));
        return;
    }
    // name_ keeps the old name until the owner calls setName with the new one.
    if (themeNameDidChange) themeNameDidChange(name);
}

}  // namespace cobblemere
