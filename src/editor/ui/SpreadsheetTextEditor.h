#pragma once

#include <functional>
#include <optional>
#include <string>

#include "editor/ui/CMTextDocumentViewController.h"

namespace cobblemere {

class BarButtonItem;
class NavigationController;
class SQLiteValue;

// The screen of one grid value: a read-only viewer, or an editor whose Save hands back the text
// and whose "Set NULL" hands back none. Leaving with Back hands back nothing.
class SpreadsheetTextEditor : public CMTextDocumentViewController {
    Q_OBJECT
public:
    using SavePressedCallback = std::function<void(std::optional<std::string> text)>;

    explicit SpreadsheetTextEditor(QObject* parent = nullptr);

    bool readOnly() const { return readOnly_; }
    void setReadOnly(bool value) { readOnly_ = value; }
    void setSavePressedCallback(SavePressedCallback callback) { savePressedCallback_ = std::move(callback); }

    void setEditorDelegate() override;
    void savePressed();
    void setNullPressed();

    BarButtonItem* saveButton() const { return saveButton_; }
    BarButtonItem* setNullButton() const { return setNullButton_; }

    // The body font all value editors share.
    static const QFont& bodyFont();

protected:
    void viewDidLoad() override;
    void viewDidAppear() override;

public:
    // As a context-menu preview: 300 wide, as high as the text laid out 276 wide in the body font.
    QSize preferredContentSize() override;

private:
    bool readOnly_ = false;
    SavePressedCallback savePressedCallback_;
    BarButtonItem* saveButton_ = nullptr;
    BarButtonItem* setNullButton_ = nullptr;
};

// Pushes a read-only viewer of a text or NULL value (NULL shows the empty text) on the
// navigation controller; a blob, or no navigation controller, shows nothing. The viewer when one
// was pushed.
SpreadsheetTextEditor* showTextEditor(NavigationController* navigationController, const SQLiteValue& value);

// Shows a blob (NULL as empty bytes) read-only through the application's hex editor route; false
// for another value, without a navigation controller, or without the route.
bool showHexEditor(NavigationController* navigationController, const SQLiteValue& value);

}  // namespace cobblemere
