#pragma once

#include <QImage>
#include <QLabel>
#include <QScrollArea>

namespace cobblemere {

// Zoom rules of the image preview, as plain functions of sizes.
struct ImageZoomSize {
    double width = 0;
    double height = 0;
};
struct ImageZoomInsets {
    double vertical = 0;    // top and bottom
    double horizontal = 0;  // left and right
};
constexpr double imageMaximumZoomScale = 2.0;
// The scale that fits the whole image into the frame, never above 1 (a small image stays at its
// own size). An empty image gives 1.
double imageMinimumZoomScale(ImageZoomSize frame, ImageZoomSize image);
// Insets that centre a shown image smaller than the bounds; 0 along an axis it fills.
ImageZoomInsets imageCenteringInsets(ImageZoomSize bounds, ImageZoomSize shownImage);

// A zoomable image: fitted to the view when its size changes, zoomable up to twice its size,
// centred while smaller than the view.
class CMImageScrollView : public QScrollArea {
    Q_OBJECT
public:
    explicit CMImageScrollView(QWidget* parent = nullptr);

    void setImage(QImage image);
    const QImage& image() const { return image_; }
    QLabel* imageView() const { return imageView_; }

    double zoomScale() const { return zoomScale_; }
    double minimumZoomScale() const { return minimumZoomScale_; }
    // Clamped to the minimum and maximum.
    void setZoomScale(double scale);
    void updateZoomScales();
    ImageZoomInsets contentInsets() const { return insets_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void centerImage();
    QLabel* imageView_;
    QImage image_;
    double zoomScale_ = 1;
    double minimumZoomScale_ = 1;
    ImageZoomInsets insets_;
    QSize oldSize_;
};

}  // namespace cobblemere
