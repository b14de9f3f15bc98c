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

// Qt keeps the first interface it made for an object. When the object is marked for a factory
// after that (a screen reader listening while it was built), that one gives way, unless it is
// already one of `Accessible...`.
template <class... Accessible>
void replaceAccessibleInterface(QObject* object) {
    QAccessibleInterface* made = QAccessible::queryAccessibleInterface(object);
    if (made && !(dynamic_cast<Accessible*>(made) || ...))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
}

}  // namespace cobblemere
