#include "transfer/ui/DataExportButtonCell.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <algorithm>

namespace cobblemere {

DataExportButtonCell::DataExportButtonCell(const std::string& title, QWidget* parent)
    : QWidget(parent), label_(new QPushButton(this)) {
    label_->setFlat(true);
    label_->setCursor(Qt::PointingHandCursor);
    label_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The accent colour marks the row as an action; disabled it greys like any button.
    label_->setStyleSheet(
        QStringLiteral("QPushButton { color: palette(link); padding: 6px; }"
                       "QPushButton:disabled { color: palette(mid); }"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 2, 8, 2);
    layout->addWidget(label_);
    setFocusProxy(label_);
    // The row takes the keyboard as its button does, so that a form can place the row (with its
    // button) in its Tab order as one control.
    setFocusPolicy(label_->focusPolicy());
    // Return activates the row like Space; a sheet's default button stays the sheet's own.
    label_->setAutoDefault(false);
    label_->installEventFilter(this);
    connect(label_, &QPushButton::clicked, this, &DataExportButtonCell::pressed);
    setTitle(title);
}

bool DataExportButtonCell::eventFilter(QObject* watched, QEvent* event) {
    if (watched == label_ && event->type() == QEvent::KeyPress && label_->isEnabled()) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            label_->animateClick();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

QRect DataExportButtonCell::titleRect() const {
    const QRect button = label_->geometry();
    const int width = std::min(button.width(), label_->fontMetrics().horizontalAdvance(label_->text()) + 12);
    // Across the whole row's height: a menu hung from it sits just under the row.
    return {button.center().x() - width / 2, 0, width, height()};
}

std::string DataExportButtonCell::title() const { return label_->text().toStdString(); }

void DataExportButtonCell::setTitle(const std::string& title) {
    label_->setText(QString::fromStdString(title));
    label_->setAccessibleName(QString::fromStdString(title));
}

}  // namespace cobblemere
