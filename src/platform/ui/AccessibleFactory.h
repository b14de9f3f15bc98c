#pragma once

#include <QAccessible>
#include <QObject>
#include <mutex>

namespace cobblemere {

// Adds `factory` to the ones Qt asks for an object's accessible interface, once however often
// it is called (Qt would ask a factory installed twice twice).
template <QAccessible::InterfaceFactory factory>
void installAccessibleFactoryOnce() {
    static std::once_flag installed;
    std::call_once(installed, [] { QAccessible::installFactory(factory); });
}

// The factory giving every View (a QObject class with Q_OBJECT) the interface Accessible(View*).
template <class View, class Accessible>
QAccessibleInterface* accessibleFactoryFor(const QString&, QObject* object) {
    if (auto* view = qobject_cast<View*>(object)) return new Accessible(view);
    return nullptr;
}

// Every View made from now on is described to assistive technology by Accessible.
template <class View, class Accessible>
void installAccessibleFor() {
    installAccessibleFactoryOnce<&accessibleFactoryFor<View, Accessible>>();
}

}  // namespace cobblemere
