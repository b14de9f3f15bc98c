#include "browser/ui/CMOpenFileTransitioningDelegate.h"

#include <QLayout>
#include <QParallelAnimationGroup>
#include <QPointer>
#include <QPropertyAnimation>
#include <QWidget>
#include <atomic>

#include "browser/ui/DocumentTransitionOverlay.h"
#include "platform/ui/ReducedMotion.h"
#include "platform/ui/ViewController.h"

namespace cobblemere {

namespace {

std::atomic<bool>& enabledFlag() {
    static std::atomic<bool> value{true};
    return value;
}

// The frame a presented view fills: its container's content area (the window's screen stack).
QRect fullFrame(QWidget* view) {
    QWidget* container = view->parentWidget();
    return container ? container->contentsRect() : view->geometry();
}

// The overlay's picture from one frame to another and from one opacity to another, at once, with
// one easing; the overlay goes when it ends.
void run(DocumentTransitionOverlay* overlay, QRect fromFrame, QRect toFrame, double fromOpacity, double toOpacity,
         const QEasingCurve& curve) {
    overlay->setPictureFrame(fromFrame);
    overlay->setPictureOpacity(fromOpacity);
    auto* group = new QParallelAnimationGroup(overlay);
    auto* fade = new QPropertyAnimation(overlay, "pictureOpacity", group);
    fade->setStartValue(fromOpacity);
    fade->setEndValue(toOpacity);
    auto* size = new QPropertyAnimation(overlay, "pictureFrame", group);
    size->setStartValue(fromFrame);
    size->setEndValue(toFrame);
    for (QPropertyAnimation* animation : {fade, size}) {
        animation->setDuration(CMOpenFileTransitioningDelegate::durationMilliseconds);
        animation->setEasingCurve(curve);
        group->addAnimation(animation);
    }
    QObject::connect(group, &QAbstractAnimation::finished, overlay, [overlay] {
        overlay->hide();
        overlay->deleteLater();
    });
    group->start();
}

// The part of a picture of `window` that `widget` covers.
QPixmap pictureOf(const QPixmap& window, QWidget* windowWidget, QWidget* widget) {
    if (window.isNull()) return {};
    const qreal ratio = window.devicePixelRatio();
    const QPoint at = widget->mapTo(windowWidget, QPoint(0, 0));
    QPixmap part = window.copy(QRect(qRound(at.x() * ratio), qRound(at.y() * ratio), qRound(widget->width() * ratio),
                                     qRound(widget->height() * ratio)));
    part.setDevicePixelRatio(ratio);
    return part;
}

}  // namespace

bool CMOpenFileTransitioningDelegate::animationsEnabled() { return enabledFlag(); }
void CMOpenFileTransitioningDelegate::setAnimationsEnabled(bool enabled) { enabledFlag() = enabled; }

bool CMOpenFileTransitioningDelegate::animates(const QWidget* view) {
    return animationsEnabled() && !desktopPrefersReducedMotion(view);
}

QRect CMOpenFileTransitioningDelegate::centreSquare(const QRect& frame) {
    QRect square(0, 0, squareSide, squareSide);
    square.moveCenter(frame.center());
    return square;
}

void CMOpenFileTransitioningDelegate::presentOpened(ViewController& presenter, ViewController* screen, bool animated) {
    if (!screen) return;
    screen->setModalPresentationStyle(ModalPresentationStyle::fullScreen);
    const bool animate = animated && animates(screen->view());
    // What the window shows now stays drawn beneath the growing document.
    QWidget* window = presenter.isViewLoaded() ? presenter.view()->window() : nullptr;
    const QPixmap before = animate && window ? window->grab() : QPixmap();
    presenter.present(screen, animated);
    QWidget* view = screen->view();
    QWidget* container = view->isWindow() ? nullptr : view->parentWidget();
    if (!animate || !container) return;
    // The document is laid out once, at its full size, and shown growing as a picture of itself.
    const QRect frame = fullFrame(view);
    view->setGeometry(frame);
    if (view->layout()) view->layout()->activate();
    auto* overlay = new DocumentTransitionOverlay(container, view->grab(),
                                                  window == container->window() ? pictureOf(before, window, container)
                                                                                : QPixmap());
    // A spring that settles with a slight overshoot.
    QEasingCurve spring(QEasingCurve::OutBack);
    spring.setOvershoot(0.8);
    run(overlay, centreSquare(frame), frame, 0.0, 1.0, spring);
}

void CMOpenFileTransitioningDelegate::animateClose(ViewController& screen, std::function<void()> dismiss) {
    QWidget* view = screen.isViewLoaded() ? screen.view() : nullptr;
    QWidget* container = view && !view->isWindow() ? view->parentWidget() : nullptr;
    if (!container || !animates(view)) {
        if (dismiss) dismiss();
        return;
    }
    // The screen closes at once, so the browser beneath draws itself again, and a picture of the
    // screen shrinks away over it.
    const QRect frame = view->geometry();
    auto* overlay = new DocumentTransitionOverlay(container, view->grab());
    overlay->setPictureFrame(frame);
    QPointer<ViewController> guard(&screen);
    if (dismiss) dismiss();
    if (guard && guard->presentingViewController()) {
        // The screen stayed (its closing was refused): nothing shrinks.
        delete overlay;
        return;
    }
    run(overlay, frame, centreSquare(frame), 1.0, 0.0, QEasingCurve::OutQuad);
}

}  // namespace cobblemere
