#pragma once

#include <QPixmap>
#include <QRect>
#include <QWidget>

namespace cobblemere {

// What the window shows while a document grows out of or shrinks into the browser: a picture of
// the document, scaled into a moving frame and faded, over a picture of what lies beneath it (or,
// without one, over the widgets beneath, which keep drawing themselves). The document itself is
// never laid out at the in-between sizes.
class DocumentTransitionOverlay : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QRect pictureFrame READ pictureFrame WRITE setPictureFrame)
    Q_PROPERTY(qreal pictureOpacity READ pictureOpacity WRITE setPictureOpacity)

public:
    // Covers `parent` whole, above its other children.
    DocumentTransitionOverlay(QWidget* parent, QPixmap picture, QPixmap background = {});

    QRect pictureFrame() const { return frame_; }
    void setPictureFrame(const QRect& frame);
    qreal pictureOpacity() const { return opacity_; }
    void setPictureOpacity(qreal opacity);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap picture_;
    QPixmap background_;
    QRect frame_;
    qreal opacity_ = 1.0;
};

}  // namespace cobblemere
