#pragma once

#include <QPixmap>
#include <QWidget>

namespace cobblemere {

// An image drawn scaled into the view with rounded corners.
class CMRoundedImageView : public QWidget {
    Q_OBJECT
public:
    explicit CMRoundedImageView(double cornerRadius = 0, QWidget* parent = nullptr);

    const QPixmap& image() const { return image_; }
    void setImage(QPixmap image);
    double cornerRadius() const { return cornerRadius_; }
    void setCornerRadius(double radius);

    QSize sizeHint() const override { return {29, 29}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap image_;
    double cornerRadius_;
};

}  // namespace cobblemere
