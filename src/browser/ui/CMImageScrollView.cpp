/*
 * Shows an image in a label inside a scroll area and scales it by resizing that label. A new image
 * or a changed viewport size goes through updateZoomScales, which works out the fitting scale and
 * applies it; the Ctrl wheel changes the scale directly. Both end in setZoomScale, which clamps
 * the value, resizes the label and refreshes the insets.
 */
#include "browser/ui/CMImageScrollView.h"

#include <QResizeEvent>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace cobblemere {

double imageMinimumZoomScale(ImageZoomSize frame, ImageZoomSize image) {
    if (image.width <= 0 || image.height <= 0) return 1;
    // A 1600 x 600 image in a 400 x 300 frame gives min(0.5, 0.25, 1.0) = 0.25, and a 100 x 50
    // image gives 1.
    return std::min({frame.height / image.height, frame.width / image.width, 1.0});
}

ImageZoomInsets imageCenteringInsets(ImageZoomSize bounds, ImageZoomSize shownImage) {
    ImageZoomInsets insets;
    // A 400 x 150 image in 400 x 300 bounds gets 75 above and below and 0 at the sides.
    if (shownImage.height < bounds.height) insets.vertical = (bounds.height - shownImage.height) / 2;
    if (shownImage.width < bounds.width) insets.horizontal = (bounds.width - shownImage.width) / 2;
    return insets;
}

CMImageScrollView::CMImageScrollView(QWidget* parent) : QScrollArea(parent), imageView_(new QLabel) {
    imageView_->setScaledContents(true);
    setWidget(imageView_);
    // The label's size carries the zoom, so the scroll area must not resize it to the viewport.
    setWidgetResizable(false);
    setAlignment(Qt::AlignCenter);
}

void CMImageScrollView::setImage(QImage image) {
    image_ = std::move(image);
    imageView_->setPixmap(QPixmap::fromImage(image_));
    updateZoomScales();
}

void CMImageScrollView::updateZoomScales() {
    if (image_.isNull()) return;
    const auto frame = viewport()->size();
    minimumZoomScale_ = imageMinimumZoomScale({double(frame.width()), double(frame.height())},
                                              {double(image_.width()), double(image_.height())});
    setZoomScale(minimumZoomScale_);
}

void CMImageScrollView::setZoomScale(double scale) {
    // std::clamp needs its lower bound not to exceed its upper one, which the inner max
    // guarantees.
    zoomScale_ = std::clamp(scale, minimumZoomScale_, std::max(minimumZoomScale_, imageMaximumZoomScale));
    if (!image_.isNull())
        imageView_->resize(int(std::lround(image_.width() * zoomScale_)),
                           int(std::lround(image_.height() * zoomScale_)));
    centerImage();
}

void CMImageScrollView::centerImage() {
    const auto bounds = viewport()->size();
    insets_ = imageCenteringInsets({double(bounds.width()), double(bounds.height())},
                                   {double(imageView_->width()), double(imageView_->height())});
}

void CMImageScrollView::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    if (event->size() != oldSize_) updateZoomScales();
    oldSize_ = event->size();
}

void CMImageScrollView::wheelEvent(QWheelEvent* event) {
    if (event->modifiers() & Qt::ControlModifier) {
        // The two factors are inverses (1.25 * 0.8 = 1), so one step in and one step out return to
        // the same scale unless a limit was hit.
        setZoomScale(zoomScale_ * (event->angleDelta().y() > 0 ? 1.25 : 0.8));
        event->accept();
        return;
    }
    QScrollArea::wheelEvent(event);
}

}  // namespace cobblemere
