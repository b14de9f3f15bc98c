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
    // What is presented lies on top and is asked first (its answer may leave work with the
    // screen under it: an applied filter); then the screen itself, when its turn comes; then
    // the latest child (the top of a navigation stack) before the ones under it.
    QPointer<ViewController> self(&screen);
    auto ownThenChildren = [self, proceed, stay]() mutable {
        if (!self) {
            if (proceed) proceed();
            return;
        }
        QList<QPointer<ViewController>> children;
        const auto& list = self->childViewControllers();
        for (auto it = list.rbegin(); it != list.rend(); ++it) children.append(*it);
        auto* holder = dynamic_cast<UnsavedWorkHolder*>(self.data());
        if (!holder || !holder->hasOwnUnsavedWork()) {
            confirmLeavingInTurn(std::move(children), std::move(proceed), std::move(stay));
            return;
        }
        holder->confirmLeavingOwnWork([children = std::move(children), proceed, stay](bool mayLeave) mutable {
            if (mayLeave) {
                confirmLeavingInTurn(std::move(children), std::move(proceed), std::move(stay));
            } else if (stay) {
                stay();
            }
        });
    };
    if (ViewController* presented = screen.presentedViewController()) {
        confirmLeavingInTurn({QPointer<ViewController>(presented)}, std::move(ownThenChildren), std::move(stay));
        return;
    }
    ownThenChildren();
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
