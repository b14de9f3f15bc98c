#include "browser/ui/CMOpenFileTransitioningDelegate.h"

#include <QGraphicsOpacityEffect>
#include <QLayout>
#include <QParallelAnimationGroup>
#include <QPointer>
#include <QPropertyAnimation>
#include <QWidget>
#include <atomic>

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

// The view's geometry from one frame to another and its opacity from one value to another, at
// once, with one easing.
QParallelAnimationGroup* transition(QWidget* view, QRect fromFrame, QRect toFrame, double fromOpacity, double toOpacity,
                                    const QEasingCurve& curve) {
    auto* effect = new QGraphicsOpacityEffect(view);
    effect->setOpacity(fromOpacity);
    view->setGraphicsEffect(effect);
    view->setGeometry(fromFrame);
    auto* group = new QParallelAnimationGroup(view);
    auto* fade = new QPropertyAnimation(effect, "opacity", group);
    fade->setStartValue(fromOpacity);
    fade->setEndValue(toOpacity);
    auto* size = new QPropertyAnimation(view, "geometry", group);
    size->setStartValue(fromFrame);
    size->setEndValue(toFrame);
    for (QPropertyAnimation* animation : {fade, size}) {
        animation->setDuration(CMOpenFileTransitioningDelegate::durationMilliseconds);
        animation->setEasingCurve(curve);
        group->addAnimation(animation);
    }
    return group;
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
    presenter.present(screen, animated);
    QWidget* view = screen->view();
    if (!animated || !animates(view)) return;
    const QRect frame = fullFrame(view);
    // A spring that settles with a slight overshoot.
    QEasingCurve spring(QEasingCurve::OutBack);
    spring.setOvershoot(0.8);
    QParallelAnimationGroup* group = transition(view, centreSquare(frame), frame, 0.0, 1.0, spring);
    QPointer<QWidget> guard(view);
    QObject::connect(group, &QAbstractAnimation::finished, view, [guard] {
        if (!guard) return;
        // An opacity effect costs every paint; the finished screen draws without one, and its
        // container lays it out again (the window may have changed size meanwhile).
        guard->setGraphicsEffect(nullptr);
        guard->setGeometry(fullFrame(guard));
        if (QWidget* container = guard->parentWidget(); container && container->layout())
            container->layout()->invalidate();
    });
    group->start(QAbstractAnimation::DeleteWhenStopped);
}

void CMOpenFileTransitioningDelegate::animateClose(ViewController& screen, std::function<void()> dismiss) {
    if (!screen.isViewLoaded() || !animates(screen.view())) {
        if (dismiss) dismiss();
        return;
    }
    QWidget* view = screen.view();
    const QRect frame = view->geometry();
    QParallelAnimationGroup* group = transition(view, frame, centreSquare(frame), 1.0, 0.0, QEasingCurve::OutQuad);
    QPointer<ViewController> guard(&screen);
    QObject::connect(group, &QAbstractAnimation::finished, &screen, [guard, dismiss] {
        if (guard && dismiss) dismiss();
    });
    group->start(QAbstractAnimation::DeleteWhenStopped);
}

}  // namespace cobblemere
