#pragma once

#include <QString>

class QAbstractButton;
class QButtonGroup;
class QComboBox;

namespace cobblemere {

// Controls that show a value the user picks (a field, an operator, a range): a screen reader
// announces them by what they set, with the shown choice as their value.
class AccessibleValueControl {
public:
    // A button whose text is the value; pressing it offers the choices.
    static void nameButton(QAbstractButton* button, const QString& name);
    // A pop-up list: on Linux desktops its name would otherwise be its current text.
    static void nameComboBox(QComboBox* comboBox, const QString& name);
    // Checkable buttons of which one is chosen (a segmented control's segments): each reads as a
    // radio button with its place among them ("2 of 5"); as in a group of radio buttons the
    // chosen one is the group's one Tab stop, and the arrow keys choose the next or previous one.
    // Call once the group has all its buttons.
    static void readAsRadioButtons(QButtonGroup* group);
};

}  // namespace cobblemere
