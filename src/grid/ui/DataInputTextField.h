#pragma once

#include <QLineEdit>

#include "database/SQLiteValue.h"
#include "foundation/ui/EditMenu.h"

namespace cobblemere {

class DataInputTextField;

// Hears value changes made by the user in a DataInputTextField.
class DataInputTextFieldDelegate {
public:
    virtual ~DataInputTextFieldDelegate() = default;
    // The element changed through the user (typing or Set NULL).
    virtual void didChangeElement(DataInputTextField& textField) = 0;
    virtual bool canEditAsHex(DataInputTextField& textField) = 0;
    virtual void editAsHex(DataInputTextField& textField) = 0;
};

// A one-line field that shows and edits one value, keeping NULL and blobs apart from text: NULL
// shows a grey "(NULL)" placeholder, a blob its size, and typing makes a text value.
class DataInputTextField : public QLineEdit, public EditMenuResponder {
    Q_OBJECT
public:
    explicit DataInputTextField(QWidget* parent = nullptr);

    const SQLiteValue& element() const { return element_; }
    // Shows the value; an assignment by the owner never notifies the delegate.
    void setElement(SQLiteValue element);

    bool enableSetNullMenuItem = true;
    // Held, not owned.
    DataInputTextFieldDelegate* delegate = nullptr;
    // Asked for the shared edit actions this field does not answer itself (the cell it edits).
    EditMenuResponder* nextResponder = nullptr;

    // Set NULL: nothing when the element is already NULL.
    void setNullMenuItemPressed();
    void editAsHexMenuItemPressed();

    bool canPerformEditAction(EditMenuAction action) const override;
    void performEditAction(EditMenuAction action) override;

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void showElement();
    void textDidChange(const QString& text);

    SQLiteValue element_;
};

}  // namespace cobblemere
