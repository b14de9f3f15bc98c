/*
 * Keeps one SQLite value and the look of a line edit in step. A new value goes through setElement,
 * and showElement then derives text, placeholder and colour from the stored element. User edits,
 * typed or made with Set NULL, store the value before the delegate is told, so the delegate
 * already reads the new element. Edit menu actions are answered here or handed to nextResponder.
 */
#include "grid/ui/DataInputTextField.h"

#include <QContextMenuEvent>
#include <QMenu>

#include "platform/LocalizedString.h"

namespace cobblemere {

DataInputTextField::DataInputTextField(QWidget* parent) : QLineEdit(parent) {
    showElement();
    // textEdited fires for user edits only. textChanged would also fire for the clear call in
    // showElement and turn a NULL just shown into the empty text.
    connect(this, &QLineEdit::textEdited, this, &DataInputTextField::textDidChange);
}

void DataInputTextField::setElement(SQLiteValue element) {
    element_ = std::move(element);
    showElement();
}

void DataInputTextField::showElement() {
    QPalette colours = palette();
    switch (element_.kind()) {
    case SQLiteValue::Kind::text: {
        // An equal text is left alone so the cursor stays where the user is typing.
        const QString value = QString::fromStdString(element_.textValue());
        if (text() != value) setText(value);
        setPlaceholderText(QString());
        colours.setColor(QPalette::Text, palette().color(QPalette::WindowText));
        break;
    }
    case SQLiteValue::Kind::null:
        if (!text().isEmpty()) clear();
        setPlaceholderText(QString::fromStdString(localizedString("(NULL)")));
        colours.setColor(QPalette::Text, QColor(Qt::lightGray));
        break;
    case SQLiteValue::Kind::blob:
        if (!text().isEmpty()) clear();
        setPlaceholderText(QString::fromStdString(element_.displayText()));
        colours.setColor(QPalette::Text, palette().color(QPalette::WindowText));
        break;
    }
    setPalette(colours);
}

void DataInputTextField::textDidChange(const QString& text) {
    // Typed content is always a text value, digits included; an emptied field is the empty text.
    setElement(SQLiteValue::text(text.toStdString()));
    if (delegate) delegate->didChangeElement(*this);
}

void DataInputTextField::setNullMenuItemPressed() {
    // A repeated Set NULL stops here, so the delegate hears only of real changes.
    if (element_.isNull()) return;
    setElement(SQLiteValue::null());
    if (delegate) delegate->didChangeElement(*this);
}

void DataInputTextField::editAsHexMenuItemPressed() {
    if (delegate) delegate->editAsHex(*this);
}

bool DataInputTextField::canPerformEditAction(EditMenuAction action) const {
    switch (action) {
    case EditMenuAction::setNullMenuItemPressed:
        return enableSetNullMenuItem;
    case EditMenuAction::editAsHexMenuItemPressed:
        // Without a delegate the action is not offered. The cast is there because the delegate
        // takes a mutable field.
        return delegate != nullptr && delegate->canEditAsHex(const_cast<DataInputTextField&>(*this));
    default:
        return nextResponder != nullptr && nextResponder->canPerformEditAction(action);
    }
}

void DataInputTextField::performEditAction(EditMenuAction action) {
    switch (action) {
    case EditMenuAction::setNullMenuItemPressed:
        if (enableSetNullMenuItem) setNullMenuItemPressed();
        break;
    case EditMenuAction::editAsHexMenuItemPressed:
        editAsHexMenuItemPressed();
        break;
    default:
        // Asked again because an action can arrive without canPerformEditAction having been called
        // first.
        if (nextResponder && nextResponder->canPerformEditAction(action)) nextResponder->performEditAction(action);
        break;
    }
}

void DataInputTextField::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = createStandardContextMenu();
    // popup returns at once, so the menu cannot be deleted here and has to delete itself when it
    // closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addSeparator();
    EditMenu::addItems(menu, this);
    menu->popup(event->globalPos());
}

}  // namespace cobblemere
