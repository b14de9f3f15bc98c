#include "browser/ui/CMOpenFileTransitioningDelegate.h"

#include <QGraphicsOpacityEffect>
#include <QPointer>
#include <QPropertyAnimation>
#include <QWidget>
#include <atomic>

#include "platform/ui/ViewController.h"

namespace cobblemere {

namespace {

std::atomic<bool>& enabledFlag() {
    static std::atomic<bool> value{true};
    return value;
}

QPropertyAnimation* fade(QWidget* view, double from, double to, QEasingCurve::Type curve) {
    auto* effect = new QGraphicsOpacityEffect(view);
    effect->setOpacity(from);
    view->setGraphicsEffect(effect);
    auto* animation = new QPropertyAnimation(effect, "opacity", view);
    animation->setDuration(CMOpenFileTransitioningDelegate::durationMilliseconds);
    animation->setStartValue(from);
    animation->setEndValue(to);
    animation->setEasingCurve(curve);
    return animation;
}

}  // namespace

bool CMOpenFileTransitioningDelegate::animationsEnabled() { return enabledFlag(); }
void CMOpenFileTransitioningDelegate::setAnimationsEnabled(bool enabled) { enabledFlag() = enabled; }

void CMOpenFileTransitioningDelegate::presentOpened(ViewController& presenter, ViewController* screen, bool animated) {
    if (!screen) return;
    screen->setModalPresentationStyle(ModalPresentationStyle::fullScreen);
    presenter.present(screen, animated);
    if (!animated || !animationsEnabled()) return;
    QWidget* view = screen->view();
    QPropertyAnimation* animation = fade(view, 0.0, 1.0, QEasingCurve::OutCubic);
    QPointer<QWidget> guard(view);
    QObject::connect(animation, &QPropertyAnimation::finished, view, [guard] {
        // An opacity effect costs every paint; the finished screen draws without one.
        if (guard) guard->setGraphicsEffect(nullptr);
    });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void CMOpenFileTransitioningDelegate::animateClose(ViewController& screen, std::function<void()> dismiss) {
    if (!animationsEnabled() || !screen.isViewLoaded()) {
        if (dismiss) dismiss();
        return;
    }
    QWidget* view = screen.view();
    QPropertyAnimation* animation = fade(view, 1.0, 0.0, QEasingCurve::OutQuad);
    QPointer<ViewController> guard(&screen);
    QObject::connect(animation, &QPropertyAnimation::finished, &screen, [guard, dismiss] {
        if (guard && dismiss) dismiss();
    });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

}  // namespace cobblemere
