#include "platform/ui/UnsavedWork.h"

#include "platform/ui/ViewController.h"

namespace cobblemere {

namespace {

bool hasOwnUnsavedWork(ViewController& screen) {
    auto* holder = dynamic_cast<UnsavedWorkHolder*>(&screen);
    return holder && holder->hasOwnUnsavedWork();
}

void confirmLeavingFrom(QList<QPointer<ViewController>> screens, qsizetype index, std::function<void()> proceed,
                        std::function<void()> stay) {
    while (index < screens.size() && !screens[index]) ++index;
    if (index >= screens.size()) {
        if (proceed) proceed();
        return;
    }
    ViewController* screen = screens[index];
    confirmLeaving(
        *screen,
        [screens = std::move(screens), index, proceed, stay]() mutable {
            confirmLeavingFrom(std::move(screens), index + 1, std::move(proceed), std::move(stay));
        },
        stay);
}

}  // namespace

bool hasUnsavedWork(ViewController& screen) {
    if (hasOwnUnsavedWork(screen)) return true;
    for (ViewController* child : screen.childViewControllers()) {
        if (hasUnsavedWork(*child)) return true;
    }
    ViewController* presented = screen.presentedViewController();
    return presented && hasUnsavedWork(*presented);
}

void confirmLeaving(ViewController& screen, std::function<void()> proceed, std::function<void()> stay) {
    QList<QPointer<ViewController>> inner;
    // What is presented lies on top and is asked first; then the latest child (the top of a
    // navigation stack) before the ones under it.
    if (ViewController* presented = screen.presentedViewController()) inner.append(presented);
    const auto& children = screen.childViewControllers();
    for (auto it = children.rbegin(); it != children.rend(); ++it) inner.append(*it);
    auto* holder = dynamic_cast<UnsavedWorkHolder*>(&screen);
    if (!holder || !holder->hasOwnUnsavedWork()) {
        confirmLeavingInTurn(std::move(inner), std::move(proceed), std::move(stay));
        return;
    }
    holder->confirmLeavingOwnWork([inner = std::move(inner), proceed, stay](bool mayLeave) mutable {
        if (mayLeave) {
            confirmLeavingInTurn(std::move(inner), std::move(proceed), std::move(stay));
        } else if (stay) {
            stay();
        }
    });
}

void confirmLeavingInTurn(QList<QPointer<ViewController>> screens, std::function<void()> proceed,
                          std::function<void()> stay) {
    // Screens without unsaved work are passed over without a word.
    QList<QPointer<ViewController>> asking;
    for (const auto& screen : screens) {
        if (screen && hasUnsavedWork(*screen)) asking.append(screen);
    }
    confirmLeavingFrom(std::move(asking), 0, std::move(proceed), std::move(stay));
}

}  // namespace cobblemere
