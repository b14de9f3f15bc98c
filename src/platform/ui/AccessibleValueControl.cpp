#include "platform/ui/AccessibleValueControl.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAccessibleWidget>
#include <QComboBox>

#include "platform/ui/AccessibleFactory.h"

namespace cobblemere {

namespace {

constexpr const char* valueControlProperty = "cmReadsChoiceAsValue";

class ValueButtonAccessible : public QAccessibleWidget {
public:
    explicit ValueButtonAccessible(QAbstractButton* button) : QAccessibleWidget(button, QAccessible::Button) {}

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value) return button()->text().remove('&');
        return QAccessibleWidget::text(t);
    }

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.pressed = button()->isDown();
        return s;
    }

    QStringList actionNames() const override {
        return button()->isEnabled() ? QStringList{pressAction()} + QAccessibleWidget::actionNames()
                                     : QAccessibleWidget::actionNames();
    }
    void doAction(const QString& action) override {
        if (action == pressAction() && button()->isEnabled()) {
            button()->click();
            return;
        }
        QAccessibleWidget::doAction(action);
    }

private:
    QAbstractButton* button() const { return static_cast<QAbstractButton*>(widget()); }
};

// Its one child is the list it pops up, as for every combo box.
class ValueComboBoxAccessible : public QAccessibleWidget {
public:
    explicit ValueComboBoxAccessible(QComboBox* comboBox) : QAccessibleWidget(comboBox, QAccessible::ComboBox) {}

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value) return comboBox()->currentText();
        return QAccessibleWidget::text(t);
    }

    int childCount() const override { return comboBox()->view() ? 1 : 0; }
    QAccessibleInterface* child(int index) const override {
        return index == 0 && comboBox()->view() ? QAccessible::queryAccessibleInterface(comboBox()->view()) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        return child && child->object() == comboBox()->view() ? 0 : -1;
    }

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.expandable = true;
        s.expanded = comboBox()->view() && comboBox()->view()->isVisible();
        return s;
    }

    QStringList actionNames() const override {
        return comboBox()->isEnabled() ? QStringList{showMenuAction(), pressAction()} + QAccessibleWidget::actionNames()
                                       : QAccessibleWidget::actionNames();
    }
    void doAction(const QString& action) override {
        if ((action == showMenuAction() || action == pressAction()) && comboBox()->isEnabled()) {
            comboBox()->showPopup();
            return;
        }
        QAccessibleWidget::doAction(action);
    }

private:
    QComboBox* comboBox() const { return static_cast<QComboBox*>(widget()); }
};

QAccessibleInterface* valueControlFactory(const QString&, QObject* object) {
    if (!object || !object->property(valueControlProperty).toBool()) return nullptr;
    if (auto* comboBox = qobject_cast<QComboBox*>(object)) return new ValueComboBoxAccessible(comboBox);
    if (auto* button = qobject_cast<QAbstractButton*>(object)) return new ValueButtonAccessible(button);
    return nullptr;
}

void mark(QWidget* widget, const QString& name) {
    installAccessibleFactoryOnce<&valueControlFactory>();
    widget->setProperty(valueControlProperty, true);
    widget->setAccessibleName(name);
}

}  // namespace

void AccessibleValueControl::nameButton(QAbstractButton* button, const QString& name) { mark(button, name); }

void AccessibleValueControl::nameComboBox(QComboBox* comboBox, const QString& name) { mark(comboBox, name); }

}  // namespace cobblemere
