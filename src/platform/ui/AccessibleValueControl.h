#pragma once

#include <QString>

class QAbstractButton;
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
};

}  // namespace cobblemere
