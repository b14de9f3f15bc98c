/*
 * Paints a picture of a document at a given frame and opacity over an optional background picture.
 * The setters only store a value and ask for a repaint, which lets property animations drive them
 * through the Qt properties.
 */
#include "browser/ui/DocumentTransitionOverlay.h"

#include <QPainter>

namespace cobblemere {

DocumentTransitionOverlay::DocumentTransitionOverlay(QWidget* parent, QPixmap picture, QPixmap background)
    : QWidget(parent), picture_(std::move(picture)), background_(std::move(background)), frame_(parent->rect()) {
    // Clicks during the short transition go nowhere rather than to a screen that is leaving.
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    setGeometry(parent->rect());
    raise();
    // A child created after its parent became visible stays hidden until it is shown.
    show();
}

void DocumentTransitionOverlay::setPictureFrame(const QRect& frame) {
    frame_ = frame;
    update();
}

void DocumentTransitionOverlay::setPictureOpacity(qreal opacity) {
    opacity_ = opacity;
    update();
}

void DocumentTransitionOverlay::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Drawn before the opacity is set, so the background stays solid while only the document's
    // picture fades.
    if (!background_.isNull()) painter.drawPixmap(rect(), background_);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setOpacity(opacity_);
    painter.drawPixmap(frame_, picture_);
}

}  // namespace cobblemere
