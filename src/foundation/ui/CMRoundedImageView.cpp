/*
 * Paints a pixmap stretched to the widget's full rectangle, without keeping its aspect ratio,
 * through a rounded clip; each setter stores its value and schedules the repaint that shows it.
 */
#include "foundation/ui/CMRoundedImageView.h"

#include <QPainter>
#include <QPainterPath>

namespace cobblemere {

CMRoundedImageView::CMRoundedImageView(double cornerRadius, QWidget* parent)
    : QWidget(parent), cornerRadius_(cornerRadius) {}

void CMRoundedImageView::setImage(QPixmap image) {
    image_ = std::move(image);
    update();
}

void CMRoundedImageView::setCornerRadius(double radius) {
    cornerRadius_ = radius;
    update();
}

void CMRoundedImageView::paintEvent(QPaintEvent*) {
    // A null pixmap paints nothing, not even the rounded shape.
    if (image_.isNull()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), cornerRadius_, cornerRadius_);
    painter.setClipPath(clip);
    painter.drawPixmap(rect(), image_);
}

}  // namespace cobblemere
