/*
 * Gives buttons and combo boxes that show a chosen value, and grouped buttons that act as radio
 * buttons, their own accessible interfaces. The public functions put a dynamic property on a
 * widget; when Qt asks for the widget's interface, valueControlFactory reads that property and
 * picks the class to make. The interfaces keep no copy of the state: they read it from the widget
 * when asked, and pressing goes through click() or showPopup(). For a group, RadioGroupKeys works
 * beside them as an event filter that handles the arrow keys and the Tab stop.
 */
#include "platform/ui/AccessibleValueControl.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAccessibleWidget>
#include <QButtonGroup>
#include <QComboBox>
#include <QKeyEvent>
#include <QLayout>
#include <algorithm>

#include "platform/LocalizedString.h"
#include "platform/ui/AccessibleFactory.h"

namespace cobblemere {

namespace {

// Marks that adoptInterface sets on a widget and valueControlFactory reads back when it chooses an
// interface.
constexpr const char* valueControlProperty = "cmReadsChoiceAsValue";
constexpr const char* radioButtonProperty = "cmReadsAsRadioButton";

// A group's buttons in the order they are laid out.
QList<QAbstractButton*> membersInOrder(const QButtonGroup* group) {
    // The group's own order need not match the layout, so positions come from indexOf: buttons
    // added as C, A, B but laid out as A, B, C are returned as A, B, C. When no two buttons share
    // a parent with a layout, all compare as equal and the stable sort keeps the group's order.
    QList<QAbstractButton*> members = group->buttons();
    std::stable_sort(members.begin(), members.end(), [](QAbstractButton* a, QAbstractButton* b) {
        QLayout* layout = a->parentWidget() ? a->parentWidget()->layout() : nullptr;
        return layout && a->parentWidget() == b->parentWidget() && layout->indexOf(a) < layout->indexOf(b);
    });
    return members;
}

// A button a reader can press (when enabled), in the role it is read in.
class PressableButtonAccessible : public QAccessibleWidget {
public:
    PressableButtonAccessible(QAbstractButton* button, QAccessible::Role role) : QAccessibleWidget(button, role) {}

    QStringList actionNames() const override {
        return button()->isEnabled() ? QStringList{pressAction()} + QAccessibleWidget::actionNames()
                                     : QAccessibleWidget::actionNames();
    }
    void doAction(const QString& action) override {
        // Enabled is checked again here because the button may have been disabled since the reader
        // fetched the action names.
        if (action == pressAction() && button()->isEnabled()) {
            button()->click();
            return;
        }
        QAccessibleWidget::doAction(action);
    }

protected:
    // The cast holds because the constructor accepts nothing but a QAbstractButton.
    QAbstractButton* button() const { return static_cast<QAbstractButton*>(widget()); }
};

class ValueButtonAccessible : public PressableButtonAccessible {
public:
    explicit ValueButtonAccessible(QAbstractButton* button) : PressableButtonAccessible(button, QAccessible::Button) {}

    QString text(QAccessible::Text t) const override {
        // The ampersand only marks the mnemonic, so "&Week" is read as "Week".
        if (t == QAccessible::Value) return button()->text().remove('&');
        return QAccessibleWidget::text(t);
    }

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.pressed = button()->isDown();
        return s;
    }
};

class RadioButtonAccessible : public PressableButtonAccessible {
public:
    explicit RadioButtonAccessible(QAbstractButton* button)
        : PressableButtonAccessible(button, QAccessible::RadioButton) {}

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name && button()->accessibleName().isEmpty()) return button()->text().remove('&');
        // A description set on the button wins over the computed place. The second of five buttons
        // has index 1, which gives "2 of 5"; hidden and disabled members count too.
        if (t == QAccessible::Description && button()->accessibleDescription().isEmpty() && button()->group()) {
            const QList<QAbstractButton*> members = membersInOrder(button()->group());
            const std::string place = std::to_string(members.indexOf(button()) + 1);
            return QString::fromStdString(localizedFormat("%@ of %@", {place, std::to_string(members.size())}));
        }
        return QAccessibleWidget::text(t);
    }

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.checkable = true;
        s.checked = button()->isChecked();
        return s;
    }
};

// The keys of a group of radio buttons: Tab reaches the chosen one (the first when none is),
// an arrow chooses the next or previous one.
class RadioGroupKeys : public QObject {
public:
    // The group is the parent, so the filter lives as long as the group. Only buttons in the group
    // at this moment get the filter.
    explicit RadioGroupKeys(QButtonGroup* group) : QObject(group), group_(group) {
        for (QAbstractButton* member : group->buttons()) member->installEventFilter(this);
        connect(group, &QButtonGroup::buttonToggled, this, &RadioGroupKeys::placeTabStop);
        placeTabStop();
    }

    void placeTabStop() {
        const QList<QAbstractButton*> members = membersInOrder(group_);
        // value(0) gives null for an empty group, where members[0] would be out of range.
        QAbstractButton* stop = group_->checkedButton() ? group_->checkedButton() : members.value(0);
        // The other members keep ClickFocus: Tab passes them by, but a click still focuses them.
        for (QAbstractButton* member : members) member->setFocusPolicy(member == stop ? Qt::StrongFocus : Qt::ClickFocus);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) return false;
        auto* key = static_cast<QKeyEvent*>(event);
        // Arrow keys can carry the keypad modifier, so it is ignored; with Shift, Ctrl or Alt held
        // the key goes on to the button untouched.
        if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) return false;
        int step = 0;
        if (key->key() == Qt::Key_Right || key->key() == Qt::Key_Down) step = 1;
        if (key->key() == Qt::Key_Left || key->key() == Qt::Key_Up) step = -1;
        if (step == 0) return false;
        const QList<QAbstractButton*> members = membersInOrder(group_);
        // Walks from the watched button in the arrow's direction, past disabled and hidden
        // members, and does not wrap. With five members and index 2 disabled, Right on index 1
        // skips 2 and clicks 3; Right on index 4 starts at 5 and does nothing.
        for (auto i = members.indexOf(static_cast<QAbstractButton*>(watched)) + step; i >= 0 && i < members.size();
             i += step) {
            QAbstractButton* next = members[i];
            if (!next->isEnabled() || next->isHidden()) continue;
            // Clicking first lets buttonToggled move the Tab stop to this button before it takes
            // the focus.
            next->click();
            next->setFocus(step > 0 ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            break;
        }
        // The arrow is consumed even when there was nowhere to go, otherwise QAbstractButton would
        // apply its own arrow-key navigation.
        return true;
    }

private:
    QButtonGroup* group_;
};

// Its one child is the list it pops up, as for every combo box.
class ValueComboBoxAccessible : public QAccessibleWidget {
public:
    explicit ValueComboBoxAccessible(QComboBox* comboBox) : QAccessibleWidget(comboBox, QAccessible::ComboBox) {}

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value) return comboBox()->currentText();
        return QAccessibleWidget::text(t);
    }

    // childCount, child and indexOfChild must agree: index 0 is the view, and there is no other
    // child.
    int childCount() const override { return comboBox()->view() ? 1 : 0; }
    QAccessibleInterface* child(int index) const override {
        return index == 0 && comboBox()->view() ? QAccessible::queryAccessibleInterface(comboBox()->view()) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        // Compared by the underlying object, so any interface describing the view matches.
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
        // Showing the menu and pressing are the same thing for a combo box, so both names open the
        // list.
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
    // The radio mark is looked at first, so it wins when an interface is made for a button
    // carrying both marks.
    if (object && object->property(radioButtonProperty).toBool()) {
        if (auto* button = qobject_cast<QAbstractButton*>(object)) return new RadioButtonAccessible(button);
    }
    // Returning null for an unmarked object leaves it to the other factories and Qt's own
    // interfaces.
    if (!object || !object->property(valueControlProperty).toBool()) return nullptr;
    if (auto* comboBox = qobject_cast<QComboBox*>(object)) return new ValueComboBoxAccessible(comboBox);
    if (auto* button = qobject_cast<QAbstractButton*>(object)) return new ValueButtonAccessible(button);
    return nullptr;
}

// The factory and the property must be in place before the old interface is dropped: the next
// query then reaches valueControlFactory and finds the mark. In the other order Qt could make the
// plain interface again and keep it.
void adoptInterface(QWidget* widget, const char* property) {
    installAccessibleFactoryOnce<&valueControlFactory>();
    widget->setProperty(property, true);
    replaceAccessibleInterface<ValueButtonAccessible, ValueComboBoxAccessible, RadioButtonAccessible>(widget);
}

void mark(QWidget* widget, const QString& name) {
    adoptInterface(widget, valueControlProperty);
    widget->setAccessibleName(name);
}

}  // namespace

void AccessibleValueControl::nameButton(QAbstractButton* button, const QString& name) { mark(button, name); }

void AccessibleValueControl::nameComboBox(QComboBox* comboBox, const QString& name) { mark(comboBox, name); }

void AccessibleValueControl::readAsRadioButtons(QButtonGroup* group) {
    for (QAbstractButton* member : group->buttons()) adoptInterface(member, radioButtonProperty);
    // Not leaked: the constructor makes the group its parent.
    new RadioGroupKeys(group);
}

}  // namespace cobblemere
