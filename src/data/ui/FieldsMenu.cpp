/*
 * Fills the popover table with the column names before the base class loads it, and passes a
 * picked row on as its column name.
 */
#include "data/ui/FieldsMenu.h"

namespace cobblemere {

FieldsMenu::FieldsMenu(QObject* parent) : CMPopoverTableViewController(parent) {
    didSelectedItem = [this](const std::string&, std::size_t index) {
        if (index >= fields.size()) return;
        selectedField = fields[index];
        if (didSelectField) didSelectField(selectedField);
    };
}

void FieldsMenu::viewDidLoad() {
    setItems(fields);
    setSelectedItem(selectedField);
    CMPopoverTableViewController::viewDidLoad();
}

}  // namespace cobblemere
